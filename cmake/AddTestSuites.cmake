# Run after a test executable links (cmake -P): lists its tests and writes one ctest entry per test
# suite, running that suite's tests in one process (--gtest_filter=Suite.*).
#
# Every process of a sanitizer build pays a fixed start (registering the instrumented globals of
# the whole runtime, mapping a binary of a few hundred megabytes, the leak check at exit): about a
# second of processor time for the larger test programs. One entry per test paid it some 1,600
# times a run; one per suite pays it about 300 times, and the suites still spread over ctest's jobs.
#
# Variables: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_ENVIRONMENT, TEST_TIMEOUT, CTEST_FILE, and
# LEAK_UNCHECKED_SUITES (suites run with the leak check off; see Vesko.cmake).
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE status
                TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
foreach(line IN LISTS lines)
  # "Suite." or "Prefix/Suite/0.  # TypeParam = int" starts a suite; "  Test" lines follow it.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      set(suite "")
    else()
      set(environment "${TEST_ENVIRONMENT}")
      list(FIND LEAK_UNCHECKED_SUITES "${suite}" unchecked)
      if(NOT unchecked EQUAL -1)
        string(APPEND environment ":detect_leaks=0")
      endif()
      string(APPEND script
             "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
             "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
             " ENVIRONMENT [==[${environment}]==] TIMEOUT ${TEST_TIMEOUT})\n")
    endif()
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
