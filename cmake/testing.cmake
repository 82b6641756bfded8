# longhand_add_test(NAME SOURCES file... LIBS target... [QT])
# One GoogleTest executable, linked with the project's flags and its libraries, its tests
# found by ctest when they run (so building needs no display). QT gives it the test main that
# owns the QApplication (tests/support) and Qt Test; without it, GoogleTest's own main.
function(longhand_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "QT" "" "SOURCES;LIBS")
  if(NOT LONGHAND_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${arg_SOURCES})
  if(arg_QT)
    find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
    target_link_libraries(${name} PRIVATE longhand_test_support Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest longhand_warnings
                        longhand_options)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()
