# Runs a validator on one file:  cmake -DTOOL=name [-DTOOL_ARGS="a b"] -DFILE=path
#   [-DFAIL_ON_OUTPUT=ON] -P run_validator.cmake
# Fails when the tool fails, or with FAIL_ON_OUTPUT when it reports anything at all (for tools
# that print warnings but still succeed). Prints "SKIPPED: ..." when the tool is missing.
find_program(_tool ${TOOL})
if(NOT _tool)
  message("SKIPPED: ${TOOL} is not installed (scripts/install-deps installs it)")
  return()
endif()
separate_arguments(_args UNIX_COMMAND "${TOOL_ARGS}")
execute_process(COMMAND ${_tool} ${_args} ${FILE} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out
                ERROR_VARIABLE _out)
message("${TOOL} ${TOOL_ARGS} ${FILE}\n${_out}")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed (${_rc})")
endif()
string(STRIP "${_out}" _out)
if(FAIL_ON_OUTPUT AND NOT _out STREQUAL "")
  message(FATAL_ERROR "${TOOL} reported problems")
endif()
