# Builds the Debian package into a scratch folder and checks its control fields and contents:
#   cmake -DCPACK=cpack -DCONFIG=build/CPackConfig.cmake -DOUT=scratch -DAPP_ID=id
#     -DVERSION=text -DEXPECT_EXECUTABLE=ON|OFF -P check_deb.cmake
# Prints "SKIPPED: ..." off Debian (no dpkg-deb) or without dpkg-shlibdeps.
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
  if(NOT file MATCHES "^\\./usr/(bin/longhand|share/(applications|icons|metainfo|man|doc)/)")
    string(APPEND failures "\n  holds a file it should not: ${file}")
  endif()
endforeach()

if(EXPECT_EXECUTABLE)
  expect_match("${contents}" "(^|\n)-rwxr-xr-x [^\n]* \\./usr/bin/longhand\n"
               "does not hold an executable /usr/bin/longhand")
  # The libraries come from dpkg-shlibdeps; without them the package installs but cannot run.
  foreach(lib IN ITEMS libqt6widgets6 libqt6core6 libc6 libstdc++6)
    string(REPLACE "+" "\\+" lib_re "${lib}")
    expect_match("${info}" "\n Depends: [^\n]*${lib_re}[ ,(\n]" "does not depend on ${lib}")
  endforeach()
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "The package is wrong:${failures}")
endif()
