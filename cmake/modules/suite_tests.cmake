# Registers a GoogleTest program with CTest as one test per test suite, so that the tests of a
# suite share one process (the store, the window and the audio are built once per process, not
# once per test). The suites are listed when ctest starts, from the built program.
#
#   skirmora_suite_tests(TARGET <target> LABEL <label> [FILTER <gtest filter>] [SUFFIX <text>]
#                        [TIMEOUT <seconds>] [WORKING_DIRECTORY <dir>] [ENVIRONMENT <var=value>...])
function(skirmora_suite_tests)
  cmake_parse_arguments(ARG "" "TARGET;LABEL;FILTER;SUFFIX;TIMEOUT;WORKING_DIRECTORY" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_FILTER)
    set(ARG_FILTER "*")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(stem ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}${ARG_SUFFIX})
  set(include_file ${stem}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(SUITE_EXECUTABLE [==[$<TARGET_FILE:${ARG_TARGET}>]==])
set(SUITE_FILTER [==[${ARG_FILTER}]==])
set(SUITE_SUFFIX [==[${ARG_SUFFIX}]==])
set(SUITE_LABEL [==[${ARG_LABEL}]==])
set(SUITE_TIMEOUT [==[${ARG_TIMEOUT}]==])
set(SUITE_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==])
set(SUITE_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
set(SUITE_OUTPUT [==[${stem}_tests.cmake]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/modules/suite_tests_discover.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
