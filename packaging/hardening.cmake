# Debian's hardening flags for the programs the package holds (LONGHAND_PACKAGED_PROGRAMS) and
# every static library of this project they link: the stack protector, fortified C library
# calls, format checks, a read-only relocation table bound at start-up (RELRO, BIND_NOW) and
# a position-independent executable, as dpkg-buildflags gives them with hardening=+all.
# Only the hardening flags are taken: optimisation and debug flags stay the build type's, so
# the programs the tests run are built as before, with these checks added. The sanitizer
# build has them off, as the sanitizers bring their own checks.
option(LONGHAND_HARDENING "Build the packaged programs with Debian's hardening flags" ON)
if(NOT LONGHAND_HARDENING OR LONGHAND_SANITIZE)
  return()
endif()

find_program(LONGHAND_DPKG_BUILDFLAGS dpkg-buildflags)
function(_longhand_buildflags kind out)
  if(LONGHAND_DPKG_BUILDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${LONGHAND_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  elseif(kind STREQUAL "CXXFLAGS")  # off Debian: what Debian 12 gives
    set(flags "-fstack-protector-strong -Wformat -Werror=format-security")
  elseif(kind STREQUAL "CPPFLAGS")
    set(flags "-D_FORTIFY_SOURCE=2")
  else()
    set(flags "-Wl,-z,relro -Wl,-z,now")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g|O)|^-f(file|debug|macro)-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
_longhand_buildflags(CXXFLAGS _cxxflags)
_longhand_buildflags(CPPFLAGS _cppflags)
_longhand_buildflags(LDFLAGS _ldflags)
message(STATUS "Hardening the packaged programs: ${_cxxflags} ${_cppflags} ${_ldflags}")

include(CheckPIESupported)
check_pie_supported()

# The project's own static and object libraries a target links, and theirs, once each.
function(_longhand_own_libraries target out)
  set(seen ${${out}})
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    return()
  endif()
  foreach(lib IN LISTS links)
    if(NOT TARGET ${lib} OR lib IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${lib} IMPORTED)
    get_target_property(type ${lib} TYPE)
    if(imported OR NOT type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
      continue()
    endif()
    list(APPEND seen ${lib})
    _longhand_own_libraries(${lib} seen)
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

set(_hardened "")
foreach(program IN LISTS LONGHAND_PACKAGED_PROGRAMS)
  list(APPEND _hardened ${program})
  _longhand_own_libraries(${program} _hardened)
endforeach()
list(REMOVE_DUPLICATES _hardened)
foreach(target IN LISTS _hardened)
  target_compile_options(${target} PRIVATE ${_cxxflags} ${_cppflags})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endforeach()
foreach(program IN LISTS LONGHAND_PACKAGED_PROGRAMS)
  target_link_options(${program} PRIVATE ${_ldflags})
endforeach()
