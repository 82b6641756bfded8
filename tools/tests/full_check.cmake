# Runs NUMTEXT on INPUT with its answers going to /dev/full: it must say so in one line on
# standard error and exit with 1, not report success.
execute_process(COMMAND ${NUMTEXT} INPUT_FILE ${INPUT} OUTPUT_FILE /dev/full
                ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "numtext exited with ${status} writing to a full device; stderr:\n${errors}")
endif()
if(NOT errors MATCHES "^numtext: writing the answers: [^\n]+\n$")
  message(FATAL_ERROR "expected one line about the failed writing on stderr, got:\n${errors}")
endif()
