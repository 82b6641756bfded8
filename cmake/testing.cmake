# longhand_add_test(NAME SOURCES file... LIBS target... [QT])
# One GoogleTest executable, linked with the project's flags and its libraries, its tests
# found by ctest when they run (so building needs no display). QT gives it the test main that
# owns the QApplication (tests/support) and Qt Test; without it, GoogleTest's own main.
#
# A test compiles only its own sources (those in a tests/ folder) and links the code under
# test from that code's library, built as the program has it: the tests run the optimised code
# the program runs. The test code itself is built for a quick build:
# - In an optimised build the QT tests compile at -O0 and the others at -O1. The QT tests'
#   time goes into Qt and the code under test; the others carry reference implementations
#   (the literal steps, the GMP comparisons) that must run at speed.
# - They share a precompiled header of GoogleTest and the standard library, with Qt for the
#   QT tests: two headers for the whole build, each compiled once, by the first test of its
#   kind, and reused by the others, whose compile flags must therefore be the same (a test's
#   LIBS may add definitions, never change one the first test has). Test sources must still
#   include what they use: the header only makes parsing it cheap.

set(LONGHAND_TEST_PCH_HEADERS
  <gtest/gtest.h> <algorithm> <cstdint> <functional> <memory> <string> <vector>)
set(LONGHAND_QT_TEST_PCH_HEADERS ${LONGHAND_TEST_PCH_HEADERS}
  <QApplication> <QImage> <QSignalSpy> <QTest> <QTimer> <QWidget>)
set(LONGHAND_TEST_OPTIMIZATION $<$<NOT:$<CONFIG:Debug>>:-O1>)
set(LONGHAND_QT_TEST_OPTIMIZATION $<$<NOT:$<CONFIG:Debug>>:-O0>)

# Tests link with lld where it is installed (scripts/install-deps installs it): some twenty
# test programs, each with Qt or GoogleTest, link in a third of the time. The programs that
# are packaged keep the system's linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld LONGHAND_HAVE_LLD)

if(LONGHAND_BUILD_TESTS)
  # Found here, for the whole tree, so the change below holds in every folder: Qt Test defines
  # QT_TESTCASE_BUILDDIR and QT_TESTCASE_SOURCEDIR as each target's own folders, for
  # QFINDTESTDATA's search and QTEST_MAIN, which these tests do not use (GoogleTest runs them);
  # with them no two test targets could share a precompiled header.
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
endif()

function(longhand_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "QT" "" "SOURCES;LIBS")
  if(NOT LONGHAND_BUILD_TESTS)
    return()
  endif()
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
    if(NOT path MATCHES "(^|/)tests/")
      message(FATAL_ERROR "${name}: ${path} is not test code; link the library that holds it")
    endif()
  endforeach()

  add_executable(${name} ${arg_SOURCES})
  set_target_properties(${name} PROPERTIES LONGHAND_TEST ON)
  if(arg_QT)
    target_link_libraries(${name} PRIVATE longhand_test_support Qt6::Test)
    set(kind QT_)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    set(kind "")
  endif()
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest longhand_warnings
                        longhand_options)
  if(LONGHAND_HAVE_LLD)
    target_link_options(${name} PRIVATE -fuse-ld=lld)
  endif()

  # One code model for every test (-fPIC, as Qt asks of the code that links it), so that one
  # precompiled header fits them all; g++ says so when it cannot use one and parses instead.
  target_compile_options(${name} PRIVATE ${LONGHAND_${kind}TEST_OPTIMIZATION} -fPIC
                         -Winvalid-pch)
  # g++ before 13 drops the headers' own #pragma GCC diagnostic when it reads them from a
  # precompiled header; libstdc++ silences these three around its character copies that way,
  # and without that std::string code in a test draws false alarms. (Real out-of-bounds
  # accesses in test code still stop the sanitizer build.)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                           -Wno-stringop-overread)
  endif()
  get_property(pch_host GLOBAL PROPERTY LONGHAND_${kind}TEST_PCH_HOST)
  if(pch_host)
    set_target_properties(${name} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${pch_host})
  else()
    target_precompile_headers(${name} PRIVATE ${LONGHAND_${kind}TEST_PCH_HEADERS})
    set_property(GLOBAL PROPERTY LONGHAND_${kind}TEST_PCH_HOST ${name})
  endif()

  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

# longhand_share_program_pch(dir...)
# The program's Qt Widgets code shares one precompiled header of the Qt headers it includes
# most: the libraries and programs of the given folders (outside tests/) that link Qt6::Widgets,
# themselves or through the project's libraries. Qt's headers are most of each such file's
# compile (two thirds of it in the sanitizer build). The header is built once, by the lowest of
# these libraries, and reused by every other one compiled with the same flags (in the normal
# build the hardened libraries the program links; the fakes and the benchmarks differ and parse
# on their own). As with the tests' header, sources must still include what they use;
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds every file on its own and shows a missing one.
set(LONGHAND_PROGRAM_PCH_HEADERS
  <algorithm> <cstdint> <functional> <memory> <string> <vector>
  <QAccessible> <QApplication> <QClipboard> <QFontMetrics> <QKeyEvent> <QMenu> <QMimeData>
  <QMouseEvent> <QPainter> <QPointer> <QString> <QStyle> <QTimer> <QWidget>)

# The Qt libraries whose compile definitions reach target's compile, sorted: those it links,
# those the project's libraries it links pass on (their public links), and the Qt libraries
# these bring.
function(_longhand_qt_seen target out)
  set(seen "")
  set(visited "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST visited)
      continue()
    endif()
    list(APPEND visited ${current})
    get_target_property(type ${current} TYPE)
    if(current STREQUAL target AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} LINK_LIBRARIES)
    else()
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    endif()
    foreach(lib IN LISTS links)
      if(lib MATCHES "^Qt6::" AND TARGET ${lib})
        list(APPEND seen ${lib})
        list(APPEND queue ${lib})
      elseif(TARGET ${lib})
        get_target_property(imported ${lib} IMPORTED)
        if(NOT imported)
          list(APPEND queue ${lib})
        endif()
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES seen)
  list(SORT seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(longhand_share_program_pch)
  set(host "")
  foreach(dir IN LISTS ARGN)
    if(dir MATCHES "(^|/)tests(/|$)")  # test support, built with Qt Test's definitions
      continue()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(test_pch ${target} PRECOMPILE_HEADERS)
      get_target_property(test_reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
      # Test programs have their own header (longhand_add_test).
      if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR test_pch OR test_reuse)
        continue()
      endif()
      _longhand_qt_seen(${target} qt)
      if(NOT "Qt6::Widgets" IN_LIST qt)
        continue()
      endif()
      # What makes two targets' compile flags differ here: the Qt libraries they see, their own
      # options and definitions (the hardening), and position-independent executables.
      get_target_property(options ${target} COMPILE_OPTIONS)
      get_target_property(definitions ${target} COMPILE_DEFINITIONS)
      get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
      if(pic AND type STREQUAL "EXECUTABLE")
        set(pic pie)
      endif()
      set(flags "${qt}|${options}|${definitions}|${pic}")
      if(host AND NOT flags STREQUAL host_flags)
        continue()
      endif()
      # g++ says so when it cannot use the header and parses instead (clang stops).
      target_compile_options(${target} PRIVATE -Winvalid-pch)
      if(NOT host)
        target_precompile_headers(${target} PRIVATE ${LONGHAND_PROGRAM_PCH_HEADERS})
        set(host ${target})
        set(host_flags "${flags}")
      else()
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${host})
      endif()
    endforeach()
  endforeach()
endfunction()
