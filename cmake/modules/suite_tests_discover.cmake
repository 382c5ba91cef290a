# Run by ctest as it starts (see suite_tests.cmake): lists the suites of one test program and
# adds one test per suite. A program that is not built yet, or that cannot list its tests, shows
# up as one failing test that says why, rather than as no tests at all.
if(NOT EXISTS "${SUITE_EXECUTABLE}")
  add_test("${SUITE_EXECUTABLE}_NOT_BUILT${SUITE_SUFFIX}" "${SUITE_EXECUTABLE}")
  return()
endif()
execute_process(
  COMMAND "${SUITE_EXECUTABLE}" --gtest_list_tests "--gtest_filter=${SUITE_FILTER}"
  WORKING_DIRECTORY "${SUITE_DIRECTORY}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 60)
get_filename_component(program "${SUITE_EXECUTABLE}" NAME)
if(NOT status EQUAL 0)
  add_test("${program}_CANNOT_LIST${SUITE_SUFFIX}" "${SUITE_EXECUTABLE}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line ${lines})
  # Suite lines start at the margin and end with a dot, perhaps followed by a type comment.
  if(line MATCHES "^([A-Za-z_0-9/]+)\\.")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
foreach(suite ${suites})
  # The suite's tests; a negative program filter still leaves out what it names.
  set(filter "${suite}.*")
  if(SUITE_FILTER MATCHES "^-(.*)")
    set(filter "${suite}.*:-${CMAKE_MATCH_1}")
  endif()
  set(name "${suite}${SUITE_SUFFIX}")
  add_test("${name}" "${SUITE_EXECUTABLE}" "--gtest_filter=${filter}" --gtest_brief=1)
  set_tests_properties("${name}" PROPERTIES
    LABELS "${SUITE_LABEL}"
    TIMEOUT "${SUITE_TIMEOUT}"
    WORKING_DIRECTORY "${SUITE_DIRECTORY}"
    ENVIRONMENT "${SUITE_ENVIRONMENT}")
endforeach()
