# Builds the Debian package into a scratch folder and checks its control fields and contents,
# the hardening of its programs and what lintian says of it:
#   cmake -DCPACK=cpack -DCONFIG=build/CPackConfig.cmake -DOUT=scratch -DAPP_ID=id
#     -DVERSION=text -DEXPECT_EXECUTABLE=ON|OFF "-DPROGRAMS=longhand;numtext"
#     -DEXPECT_HARDENED=ON|OFF -P check_deb.cmake
# Prints "SKIPPED: ..." off Debian (no dpkg-deb) or without dpkg-shlibdeps. Without readelf
# or lintian those checks are left out, with a message.
foreach(tool IN ITEMS dpkg-deb dpkg-shlibdeps)
  find_program(have_${tool} ${tool})
  if(NOT have_${tool})
    message("SKIPPED: ${tool} is not installed (scripts/install-deps installs it)")
    return()
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (${rc}):\n${out}")
endif()
file(GLOB debs ${OUT}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${OUT}, found: ${debs}\n${out}")
endif()

execute_process(COMMAND ${have_dpkg-deb} --info ${debs} OUTPUT_VARIABLE info)
execute_process(COMMAND ${have_dpkg-deb} --contents ${debs} OUTPUT_VARIABLE contents)
message("${info}\n${contents}")

set(failures "")
function(expect_match text pattern what)
  if(NOT text MATCHES "${pattern}")
    set(failures "${failures}\n  ${what}" PARENT_SCOPE)
  endif()
endfunction()

expect_match("${info}" "\n Package: longhand\n" "package name is not longhand")
string(REPLACE "." "\\." version_re "${VERSION}")
expect_match("${info}" "\n Version: ${version_re}\n" "version is not ${VERSION}")
expect_match("${info}" "\n Section: math\n" "section is not math")
expect_match("${info}" "\n Recommends: fonts-liberation2, libqt6svg6\n" "does not recommend the fonts and the SVG plug-in")
expect_match("${info}" "\n Maintainer: [^\n]+<[^\n]+@[^\n]+>\n" "maintainer has no address")
expect_match("${info}" "\n Description: [^\n]+\n  [^\n]+" "description has no long text")

foreach(program IN LISTS PROGRAMS)
  expect_match("${contents}" "(^|\n)-rwxr-xr-x [^\n]* \\./usr/bin/${program}\n"
               "does not hold an executable /usr/bin/${program}")
  expect_match("${contents}" " \\./usr/share/man/man1/${program}\\.1\\.gz\n"
               "does not hold the manual page of ${program}")
endforeach()
foreach(path IN ITEMS usr/share/applications/${APP_ID}.desktop
                      usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg
                      usr/share/metainfo/${APP_ID}.metainfo.xml usr/share/man/man1/longhand.1.gz
                      usr/share/doc/longhand/copyright usr/share/doc/longhand/changelog.gz)
  string(REPLACE "." "\\." path_re "${path}")
  expect_match("${contents}" " \\./${path_re}\n" "does not hold /${path}")
endforeach()
# Nothing beyond the program's own files: no headers, libraries or tools of other folders.
string(REGEX MATCHALL " \\./usr/[^\n]*[^/]\n" files "${contents}")
foreach(file IN LISTS files)
  string(STRIP "${file}" file)
  if(NOT file MATCHES "^\\./usr/(bin/(longhand|numtext)|share/(applications|icons|metainfo|man|doc)/)")
    string(APPEND failures "\n  holds a file it should not: ${file}")
  endif()
endforeach()

if(EXPECT_EXECUTABLE)
  # The libraries come from dpkg-shlibdeps; without them the package installs but cannot run.
  foreach(lib IN ITEMS libqt6widgets6 libqt6core6 libc6 libstdc++6)
    string(REPLACE "+" "\\+" lib_re "${lib}")
    expect_match("${info}" "\n Depends: [^\n]*${lib_re}[ ,(\n]" "does not depend on ${lib}")
  endforeach()
endif()

# Debian's hardening, as the programs in the package have it: position-independent, the
# relocations read-only and bound at start-up, the stack protector and fortified calls.
find_program(readelf readelf)
if(EXPECT_HARDENED AND readelf)
  set(root ${OUT}/root)
  execute_process(COMMAND ${have_dpkg-deb} -x ${debs} ${root})
  foreach(program IN LISTS PROGRAMS)
    set(file ${root}/usr/bin/${program})
    execute_process(COMMAND ${readelf} -W -h -l -d --dyn-syms ${file} OUTPUT_VARIABLE elf)
    expect_match("${elf}" "Type: +DYN " "${program} is not position-independent")
    expect_match("${elf}" "Flags:[^\n]* PIE" "${program} is not marked PIE")
    expect_match("${elf}" "GNU_RELRO" "${program} has no read-only relocations (RELRO)")
    expect_match("${elf}" "\\(FLAGS\\) +BIND_NOW" "${program} is not bound at start-up (BIND_NOW)")
    expect_match("${elf}" " __stack_chk_fail@" "${program} has no stack protector")
    expect_match("${elf}" " __[a-z]+_chk@" "${program} calls no fortified functions")
  endforeach()
elseif(EXPECT_HARDENED)
  message("readelf is not installed; the hardening is not checked.")
endif()

# lintian: no errors and no warnings.
find_program(lintian lintian)
if(lintian)
  execute_process(COMMAND ${lintian} --tag-display-limit 0 ${debs} OUTPUT_VARIABLE tags
                  ERROR_VARIABLE tags)
  message("lintian:\n${tags}")
  string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" bad "${tags}")
  if(bad)
    string(REPLACE ";" "" bad "${bad}")
    string(APPEND failures "\n  lintian reports errors or warnings:${bad}")
  endif()
else()
  message("lintian is not installed (scripts/install-deps installs it); not run.")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "The package is wrong:${failures}")
endif()
