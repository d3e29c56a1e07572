# Small helpers shared by the CMake files of the tree.

# zs_glob_sources(<var> <dir>...): every .cpp below the given folders. Globbing
# keeps CMake files out of the way when new classes are added.
function(zs_glob_sources var)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  list(SORT all)
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# How test executables meet CTest. By default each executable is registered
# as a few shards (GoogleTest's GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX), so a
# run starts a handful of processes per executable: starting a sanitized
# executable (and, for the program's tests, Qt) costs about a second, and one
# process per test case made that start-up most of the test phase. With
# ZS_TEST_EACH_CASE=ON every test case is its own CTest test instead (ctest -R
# by test name), at the price of one process per case.
# Extra compile options of the tests' own units (the CI build passes -O0:
# the code under test keeps the build's optimisation).
set(ZS_TEST_COMPILE_OPTIONS "" CACHE STRING "Extra compile options for the test executables' own sources")

# Unity builds of the test executables: their units are compiled eight at a
# time, so the GoogleTest, standard and library headers are parsed once per
# eight test files (the CI build turns it on; most of a test unit's compile
# time at -O0 is parsing). Names local to a test file (unnamed namespaces,
# statics, fixtures) must then be unique within its test executable.
option(ZS_UNITY_TESTS "Compile the test executables as unity builds" OFF)

# Unity builds of the simulation library and the program (the CI build turns
# it on): eight units at a time parse the Qt and library headers once, which
# is most of a unit's compile time. A name local to a unit (an unnamed
# namespace's helper or constant) must then be unique within the target.
# Builds without it (the release preset) compile every unit on its own, which
# keeps their includes honest. Batches keep the units' order, and so the order
# of their initialisers; the tables the library registers at start-up are
# constant-initialised besides.
option(ZS_UNITY_LIBS "Compile the simulation library and the program as unity builds" OFF)

# Precompiled headers (the CI build turns them on beside the unity batches):
# the GoogleTest and Qt headers that every batch of a test executable or of the
# program parses again are read once per target. They take a sixth of a Qt
# test batch's compile time. A precompiled header is included before each
# unit's own includes, so like the batches it could hide a missing include:
# the include check (cmake/compilealone.py) compiles without it, and the
# builds without batches (the release preset) without either.
option(ZS_PRECOMPILED_HEADERS "Precompile the GoogleTest and Qt headers of the tests and the program" OFF)

# zs_precompile(<target> <header>...): the headers a target's units share.
function(zs_precompile name)
  if(ZS_PRECOMPILED_HEADERS)
    target_precompile_headers(${name} PRIVATE ${ARGN})
  endif()
endfunction()

# zs_unity_target(<target>): a large product target, batched under ZS_UNITY_LIBS.
function(zs_unity_target name)
  if(ZS_UNITY_LIBS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# zs_test_target_options(<target>): what every test executable shares.
function(zs_test_target_options name)
  target_compile_options(${name} PRIVATE ${ZS_TEST_COMPILE_OPTIONS})
  zs_precompile(${name} <gtest/gtest.h>)
  if(ZS_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A unity unit includes the test sources, so GCC takes a fixture in an
    # unnamed namespace for a header's type and warns of its linkage; in a
    # source file that is what an unnamed namespace is for.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

option(ZS_TEST_EACH_CASE "Register every GoogleTest case with CTest on its own" OFF)

# Every CTest test carries a time-out far below CI's limit (90 minutes for
# the whole job), so a test that hangs fails on its own, by name, and the
# rest of the run goes on. The slowest shards (the display tests') took up
# to 12 minutes on a machine shared by eight builds, so the limit leaves them
# more than twice that; a window left waiting for an answer fails its test
# within a minute (the program's tests' watchdog).
set(ZS_TEST_TIMEOUT 1800 CACHE STRING "Time-out of each CTest test in seconds")

# No test reaches the user's home. Every test executable gives itself a home
# of its own (zstest::PrivateHome, in the test mains); to prove it, CTest runs
# every test with HOME pointing at an empty stand-in of the user's home in the
# build tree and without the XDG folders of the caller, and the test
# user_home_untouched, which runs after all of them (a fixture's cleanup),
# fails when anything was written there.
set(ZS_TEST_USER_HOME ${CMAKE_BINARY_DIR}/userhome)
set(ZS_TEST_HOME_MODIFICATION "HOME=set:${ZS_TEST_USER_HOME}")
foreach(_xdg XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR)
  list(APPEND ZS_TEST_HOME_MODIFICATION "${_xdg}=unset:")
endforeach()

# zs_test_keeps_out_of_home(<test>...): the stand-in home and its check for
# tests registered without zs_register_tests.
function(zs_test_keeps_out_of_home)
  foreach(t IN LISTS ARGN)
    set_tests_properties(${t} PROPERTIES ENVIRONMENT_MODIFICATION "${ZS_TEST_HOME_MODIFICATION}"
      FIXTURES_REQUIRED userhome)
  endforeach()
endfunction()

# Every test executable runs under this launcher (the target's
# CROSSCOMPILING_EMULATOR, so CTest puts it before the executable also for
# tests found by discovery). It tells LeakSanitizer's own crash at exit from
# a failure of the tests; see the script. A target that needs a launcher of
# its own puts that one after this: "${ZS_TEST_LAUNCHER};<its own>".
set(ZS_TEST_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/lsan-tracer-retry.sh)

# zs_register_tests(<target> [SHARDS n] [TIMEOUT s] [LABELS l...] [ENVIRONMENT e...])
function(zs_register_tests name)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${ZS_TEST_LAUNCHER})
  cmake_parse_arguments(ARG "" "SHARDS;TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 4)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${ZS_TEST_TIMEOUT})
  endif()
  if(ZS_TEST_EACH_CASE)
    set(props TIMEOUT ${ARG_TIMEOUT})
    if(ARG_LABELS)
      list(APPEND props LABELS ${ARG_LABELS})
    endif()
    if(ARG_ENVIRONMENT)
      # One variable per executable: a list would not survive the discovery's
      # property passing.
      list(APPEND props ENVIRONMENT ${ARG_ENVIRONMENT})
    endif()
    # For the same reason only HOME is moved here, not the XDG folders.
    list(APPEND props ENVIRONMENT_MODIFICATION "HOME=set:${ZS_TEST_USER_HOME}" FIXTURES_REQUIRED userhome)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ${props})
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(i RANGE 0 ${last})
    add_test(NAME ${name}.${i} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}.${i} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i};${ARG_ENVIRONMENT}")
    if(ARG_LABELS)
      set_tests_properties(${name}.${i} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    zs_test_keeps_out_of_home(${name}.${i})
  endforeach()
endfunction()

# zs_add_test(<name> <dir> [SHARDS n] LIBS <libs>...): one GoogleTest
# executable from the sources of a test folder, registered with CTest.
function(zs_add_test name dir)
  cmake_parse_arguments(ARG "" "SHARDS" "LIBS" ${ARGN})
  zs_glob_sources(srcs ${dir})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zs_testsupport GTest::gtest GTest::gmock)
  zs_test_target_options(${name})
  zs_register_tests(${name} SHARDS ${ARG_SHARDS})
endfunction()
