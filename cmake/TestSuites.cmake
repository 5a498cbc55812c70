# tovarin_discover_suites(<target> [LABELS <label>...] [ENVIRONMENT <VAR=value>...]): one CTest entry per
# test suite of a GoogleTest program, a suite of many tests in parts (cmake/TestSuitesAdd.cmake), listed
# from the program when CTest runs. A process per test cost a third of a second of start-up each under
# the sanitizers (their runtimes, the program's globals, the leak check at exit): over two thousand
# tests, minutes of a two-core machine. The tests of a suite share its fixture, and they already share
# one process when a developer runs the program.
function(tovarin_discover_suites target)
  cmake_parse_arguments(arg "" "" "LABELS;ENVIRONMENT" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT "set(TOVARIN_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(TOVARIN_SUITES_TARGET [==[${target}]==])
set(TOVARIN_SUITES_SETTINGS [==[${include_file}]==])
set(TOVARIN_SUITES_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
set(TOVARIN_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(TOVARIN_SUITES_LABELS [==[${arg_LABELS}]==])
set(TOVARIN_SUITES_ENVIRONMENT [==[${arg_ENVIRONMENT}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/TestSuitesAdd.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
