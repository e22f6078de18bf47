# Runs at test time (ctest includes it through a test binary's include
# file): lists the binary's GoogleTest suites and writes one CTest test per
# suite, which runs the suite's tests in one process. A process per test
# costs a sanitizer start-up each (a quarter of a second for the larger
# binaries), which over two thousand tests was a third of the CI run.
#
# Inputs: BIN (the test binary), OUT (the file of add_test lines to write),
# NAME (the binary's target name), PER_TEST_TIMEOUT (seconds a test).
# The written file sets <NAME>_TESTS (the suite names, for the properties
# script that follows) and <NAME>_SIZE_<suite> (the suite's test count).

function(orvex_write_suites BIN OUT NAME PER_TEST_TIMEOUT)
  execute_process(COMMAND "${BIN}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 0)
    # A test that fails with the reason keeps the run from passing silently.
    string(REPLACE "]==]" "] ==]" errors "${errors}")
    file(WRITE "${OUT}"
      "add_test([==[${NAME}_NOT_LISTED]==] \"${CMAKE_COMMAND}\" -E echo [==[${BIN} --gtest_list_tests failed (${rc}): ${errors}]==])\n"
      "set_tests_properties([==[${NAME}_NOT_LISTED]==] PROPERTIES FAIL_REGULAR_EXPRESSION \"failed\")\n"
      "set(${NAME}_TESTS \"\")\n")
    return()
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        set(suite "")
      endif()
    elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        if(NOT DEFINED count_${suite})
          list(APPEND suites "${suite}")
          set(count_${suite} 0)
        endif()
        math(EXPR count_${suite} "${count_${suite}} + 1")
      endif()
    endif()
  endforeach()
  set(content "")
  foreach(s IN LISTS suites)
    set(n ${count_${s}})
    # The suite's limit is its tests' limits together, within 30 minutes.
    math(EXPR timeout "${PER_TEST_TIMEOUT} * ${n}")
    if(timeout GREATER 1800)
      set(timeout 1800)
    endif()
    if(timeout LESS PER_TEST_TIMEOUT)
      set(timeout ${PER_TEST_TIMEOUT})
    endif()
    # A suite whose every test skipped is reported as skipped, not passed:
    # GoogleTest's closing line counts exactly the suite's tests as skipped
    # then (none passed, none failed). Skips within a suite that otherwise
    # ran are listed by tools/test/skip-summary.sh.
    if(n EQUAL 1)
      set(skip_line "1 test, listed below")
    else()
      set(skip_line "${n} tests, listed below")
    endif()
    string(APPEND content
      "add_test([==[${s}]==] \"${BIN}\" [==[--gtest_filter=${s}.*]==])\n"
      "set_tests_properties([==[${s}]==] PROPERTIES TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] ${skip_line}]==])\n"
      "set([==[${NAME}_SIZE_${s}]==] ${n})\n")
  endforeach()
  string(APPEND content "set(${NAME}_TESTS [==[${suites}]==])\n")
  file(WRITE "${OUT}" "${content}")
endfunction()
