# Fails when the program holds a symbol of namespace blit_reference (the
# test-only reference model of the blit kernels). Run with -DPROGRAM=<file>.
execute_process(COMMAND nm -C ${PROGRAM} RESULT_VARIABLE result OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PROGRAM}: ${errors}")
endif()
# nm saw the program's own symbols (the graphics library's among them).
if(NOT symbols MATCHES "DetectSse2")
  message(FATAL_ERROR "${PROGRAM} shows none of its symbols; is it stripped?")
endif()
string(REGEX MATCHALL "[^\n]*blit_reference::[^\n]*" found "${symbols}")
if(found)
  list(LENGTH found n)
  list(GET found 0 first)
  message(FATAL_ERROR "${PROGRAM} holds ${n} symbols of blit_reference, e.g. ${first}")
endif()
message(STATUS "no symbol of blit_reference in ${PROGRAM}")
