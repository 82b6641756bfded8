# Compiler flags as INTERFACE targets, linked PRIVATE by every target of the project.
add_library(longhand_warnings INTERFACE)
target_compile_options(longhand_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow          # a local hiding a member or outer name is a classic digit-loop bug
  -Wconversion      # narrowing between limb, size and character types must be spelled out
  -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
  -Wnull-dereference -Wdouble-promotion -Wimplicit-fallthrough)
if(LONGHAND_WERROR)
  target_compile_options(longhand_warnings INTERFACE -Werror)
endif()

add_library(longhand_options INTERFACE)
if(LONGHAND_TEST_CUTOFFS)
  target_compile_definitions(longhand_options INTERFACE LONGHAND_TEST_CUTOFFS=1)
endif()
if(LONGHAND_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(longhand_options INTERFACE ${_san})
  target_link_options(longhand_options INTERFACE ${_san})
endif()
