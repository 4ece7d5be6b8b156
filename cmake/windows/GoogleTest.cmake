# The Windows build's GoogleTest module: CMake's own, except that each test program is one
# CTest test. Under Wine every start of a program costs about a second (the runtime and Qt
# load each time), so a program runs once with all its tests, which it reports one by one in
# its output, instead of once per test.
include(${CMAKE_ROOT}/Modules/GoogleTest.cmake)

# A whole program may take longer than one of its tests was given.
set(TARNWICK_WINE_PROGRAM_TIMEOUT_S 120)

function(gtest_discover_tests target)
  cmake_parse_arguments(arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES"
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;TEST_LIST;DISCOVERY_TIMEOUT;XML_OUTPUT_DIR;DISCOVERY_MODE"
    "EXTRA_ARGS;PROPERTIES;TEST_FILTER" ${ARGN})
  set(name "${arg_TEST_PREFIX}${target}")
  set(filter "")
  if(arg_TEST_FILTER)
    set(filter "--gtest_filter=${arg_TEST_FILTER}")
  endif()
  add_test(NAME ${name} COMMAND ${target} ${filter} ${arg_EXTRA_ARGS})
  if(arg_WORKING_DIRECTORY)
    set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  endif()
  if(arg_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${TARNWICK_WINE_PROGRAM_TIMEOUT_S})
endfunction()
