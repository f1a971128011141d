# Lists the test suites of a GoogleTest executable and writes one ctest test per suite.
#
# A suite runs in one process: every start of the sanitized test executable costs most of a
# second of CPU (the sanitizers register its globals and map their shadow), which across a
# thousand single-test processes was a third of the test stage on a two-core machine. Each
# suite writes a GoogleTest XML report into XML_DIR, where scripts/test finds the tests that
# skipped themselves.
#
# Variables: TEST_EXECUTABLE, CTEST_FILE, XML_DIR, WORKING_DIR, TEST_ENVIRONMENT.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${listing}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(script "# Written by cmake/gtest_suites.cmake; do not edit.\n")
set(count 0)
foreach(line IN LISTS lines)
  # A suite line has no indentation and ends with a dot, perhaps followed by a comment on
  # its type parameter; test lines are indented.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(REPLACE "/" "_" report "${suite}")
    string(APPEND script
      "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==]"
      " [==[--gtest_output=xml:${XML_DIR}/${report}.xml]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
      " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suites:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
