# Pipes INPUT through NUMTEXT, then checks the exit status against STATUS and the answers
# against EXPECTED, byte for byte.
execute_process(COMMAND ${NUMTEXT} INPUT_FILE ${INPUT} OUTPUT_FILE ${ACTUAL}
                ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "numtext exited with ${status}, expected ${STATUS}; stderr:\n${errors}")
endif()
if(STATUS STREQUAL "2" AND NOT errors MATCHES "unknown operation")
  message(FATAL_ERROR "no report of the unknown operation on stderr:\n${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ACTUAL} ${EXPECTED}
                RESULT_VARIABLE differ)
if(differ)
  file(READ ${ACTUAL} got)
  message(FATAL_ERROR "answers differ from ${EXPECTED}; got:\n${got}")
endif()
