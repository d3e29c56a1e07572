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

# zs_add_test(<name> <dir> LIBS <libs>...): one GoogleTest executable from the
# sources of a test folder, registered with CTest test by test.
function(zs_add_test name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  zs_glob_sources(srcs ${dir})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zs_testsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST)
endfunction()
