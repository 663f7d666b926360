# Installs the desktop files into a fresh prefix and checks them where they
# land: the metainfo beside the desktop entry, each accepted by the validator
# the desktop's own tools use, when that validator is on the machine.
#   cmake -DBUILD_DIR=... -DPREFIX=... [-DAPPSTREAMCLI=...] [-DDESKTOP_FILE_VALIDATE=...] -P desktop_files.cmake
set(id app.cubbyhold.Cubbyhold)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component desktop_files --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(desktop_entry "${PREFIX}/share/applications/${id}.desktop")
set(metainfo "${PREFIX}/share/metainfo/${id}.metainfo.xml")
foreach(file IN ITEMS "${desktop_entry}" "${metainfo}" "${PREFIX}/share/icons/hicolor/scalable/apps/${id}.svg")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

if(APPSTREAMCLI)
  # validate-tree also finds the desktop entry the metainfo launches.
  execute_process(COMMAND "${APPSTREAMCLI}" validate-tree --strict --no-net "${PREFIX}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree:\n${output}")
  endif()
else()
  message(STATUS "appstreamcli not found: the metainfo is not validated")
endif()

if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop_entry}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(reported "${output}")
  # SingleMainWindow came with version 1.5 of the desktop entry format;
  # validators that know only 1.4 (desktop-file-utils before 0.27) call it an
  # unknown key. Nothing else may be reported, not even a hint.
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" --help OUTPUT_VARIABLE help)
  if(help MATCHES "Desktop Entry [a-z]+ ([0-9]+\\.[0-9]+)" AND CMAKE_MATCH_1 VERSION_LESS 1.5)
    string(REGEX REPLACE "[^\n]*: error: file contains key \"SingleMainWindow\" in group \"Desktop Entry\"[^\n]*\n?" ""
           output "${output}")
  endif()
  # A failure with nothing to show for it is a failure too.
  if(NOT output STREQUAL "" OR (NOT status EQUAL 0 AND output STREQUAL reported))
    message(FATAL_ERROR "desktop-file-validate (status ${status}):\n${reported}")
  endif()
else()
  message(STATUS "desktop-file-validate not found: the desktop entry is not validated")
endif()
