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
  zs_precompile(test ${name})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST)
endfunction()

# Precompiled headers. Most of a unit's parse time goes to the standard, Qt and
# GoogleTest headers, so each kind of target precompiles those once and the
# targets of one kind share one header through REUSE_FROM (their flags match:
# same build type, sanitizers and position-independence). Only system headers
# go in, never the tree's own, so editing a header of ours rebuilds no
# precompiled header. A unit still includes what it uses; configure with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to check that it compiles without.
set(ZS_PCH_STD
  <algorithm> <atomic> <cmath> <cstdint> <cstring> <functional> <limits> <map>
  <memory> <mutex> <string> <string_view> <unordered_map> <utility> <vector>)
set(ZS_PCH_QT
  <QAction> <QApplication> <QImage> <QLabel> <QMenu> <QObject> <QPointer>
  <QString> <QTimer> <QToolBar> <QToolButton> <QWidget>)
set(ZS_PCH_TEST <gtest/gtest.h> <filesystem>)

# zs_precompile(<kind> <target>...): the first target of a kind (across the
# whole tree) builds the kind's header, later ones reuse it. Kinds: lib (the
# shared libraries), test (GoogleTest executables), app (the program's
# object library), apptest (the program's test executables).
function(zs_precompile kind)
  if(kind STREQUAL "lib")
    set(headers ${ZS_PCH_STD})
  elseif(kind STREQUAL "test")
    set(headers ${ZS_PCH_STD} ${ZS_PCH_TEST})
  elseif(kind STREQUAL "app")
    set(headers ${ZS_PCH_STD} ${ZS_PCH_QT})
  elseif(kind STREQUAL "apptest")
    set(headers ${ZS_PCH_STD} ${ZS_PCH_QT} <QTest> ${ZS_PCH_TEST})
  else()
    message(FATAL_ERROR "zs_precompile: unknown kind ${kind}")
  endif()
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_property(owner GLOBAL PROPERTY ZS_PCH_OWNER_${kind})
    if(owner)
      target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
      target_precompile_headers(${target} PRIVATE ${headers})
      set_property(GLOBAL PROPERTY ZS_PCH_OWNER_${kind} ${target})
    endif()
  endforeach()
endfunction()
