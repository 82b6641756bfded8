# Compiler flags as INTERFACE targets, linked PRIVATE by every target of the project.
add_library(longhand_warnings INTERFACE)
target_compile_options(longhand_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow          # a local hiding a member or outer name is a classic digit-loop bug
  -Wconversion      # narrowing between limb, size and character types must be spelled out
  -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
  -Wdouble-promotion -Wimplicit-fallthrough)
# Not -Wnull-dereference: g++ 12 reports false positives inside std::vector at -O2 and above.
if(LONGHAND_WERROR)
  target_compile_options(longhand_warnings INTERFACE -Werror)
endif()

# The fuzz targets link libFuzzer; the code under test is only instrumented for coverage, so
# the fuzzer sees its branches. Clang only.
option(LONGHAND_FUZZ "Link the fuzz targets with libFuzzer (clang)" OFF)
if(LONGHAND_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "LONGHAND_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
endif()

add_library(longhand_options INTERFACE)
if(LONGHAND_TEST_CUTOFFS)
  target_compile_definitions(longhand_options INTERFACE LONGHAND_TEST_CUTOFFS=1)
endif()
if(LONGHAND_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # File and line in sanitizer reports, at little build cost.
  target_compile_options(longhand_options INTERFACE ${_san}
    $<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>)
  target_link_options(longhand_options INTERFACE ${_san})
  # g++ announces AddressSanitizer with __SANITIZE_ADDRESS__; clang does so only from version
  # 17 on. Defined here, code that asks (e.g. to skip a test the sanitizer cannot run) works
  # with both compilers.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 17)
    target_compile_definitions(longhand_options INTERFACE __SANITIZE_ADDRESS__=1)
  endif()
endif()
if(LONGHAND_FUZZ)
  # Test programs (LONGHAND_TEST, set by longhand_add_test) are never fuzzed: their own code
  # goes without the coverage counters, which only slow its compile and its runs.
  target_compile_options(longhand_options INTERFACE
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:LONGHAND_TEST>>>:-fsanitize=fuzzer-no-link>)
endif()
