# Installs the build into a scratch root the way a user does and checks that the program's
# files land where the desktop looks for them, and that they name each other correctly:
#   cmake -DBUILD_DIR=build -DROOT=scratch -DAPP_ID=id -DEXPECT_EXECUTABLE=ON|OFF
#     "-DPROGRAMS=longhand;numtext" -P check_install.cmake
# The prefix is ROOT/usr, so the whole root can also go through appstreamcli validate-tree.
set(prefix ${ROOT}/usr)
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(failures "")
set(desktop ${prefix}/share/applications/${APP_ID}.desktop)
set(icon ${prefix}/share/icons/hicolor/scalable/apps/${APP_ID}.svg)
set(metainfo ${prefix}/share/metainfo/${APP_ID}.metainfo.xml)
foreach(path IN ITEMS ${desktop} ${icon} ${metainfo} ${prefix}/share/man/man1/longhand.1.gz
                      ${prefix}/share/doc/longhand/copyright)
  if(NOT EXISTS ${path})
    string(APPEND failures "\n  missing: ${path}")
  endif()
endforeach()

if(NOT EXPECT_EXECUTABLE)
  message("The longhand executable is not part of this build; its place is not checked.")
endif()
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND test -f ${prefix}/bin/${program} -a -x ${prefix}/bin/${program}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(APPEND failures "\n  missing or not executable: ${prefix}/bin/${program}")
  endif()
  if(NOT EXISTS ${prefix}/share/man/man1/${program}.1.gz)
    string(APPEND failures "\n  no manual page: ${prefix}/share/man/man1/${program}.1.gz")
  endif()
endforeach()

# The launcher must start the installed program and show the installed icon, and the
# metadata must point at the launcher; a mismatch leaves the program without icon or entry.
if(EXISTS ${desktop})
  file(STRINGS ${desktop} exec REGEX "^Exec=")
  file(STRINGS ${desktop} icon_name REGEX "^Icon=")
  if(NOT exec STREQUAL "Exec=longhand")
    string(APPEND failures "\n  the launcher runs '${exec}'")
  endif()
  if(NOT icon_name STREQUAL "Icon=${APP_ID}")
    string(APPEND failures "\n  the launcher shows '${icon_name}'")
  endif()
endif()
if(EXISTS ${metainfo})
  file(READ ${metainfo} xml)
  string(FIND "${xml}" "<id>${APP_ID}</id>" id_at)
  string(FIND "${xml}" "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>" launch_at)
  if(id_at EQUAL -1 OR launch_at EQUAL -1)
    string(APPEND failures "\n  the metadata is not ${APP_ID} launching ${APP_ID}.desktop")
  endif()
endif()

# The validator of installed trees checks the metadata together with the launcher it names.
find_program(appstreamcli appstreamcli)
if(appstreamcli)
  execute_process(COMMAND ${appstreamcli} validate-tree --no-net --strict ${ROOT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message("appstreamcli validate-tree:\n${out}")
  if(NOT rc EQUAL 0)
    string(APPEND failures "\n  appstreamcli validate-tree failed")
  endif()
else()
  message("appstreamcli is not installed; the installed tree is not validated.")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "The installed tree is wrong:${failures}")
endif()
