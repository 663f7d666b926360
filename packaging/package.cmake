# `make deb`: the installed program as one Debian package, built by CPack from
# the tree `make build` made (cpack -G DEB in the build folder). CPack rather
# than debhelper: the install rules are already CMake's, and a debian/ folder
# would rebuild the whole tree in a second build folder of its own.
include(GNUInstallDirs)

set(maintainer "Cubbyhold developers <dev@cubbyhold.app>")
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME}")
set(staged "${PROJECT_BINARY_DIR}/packaging")

# The changelog's entry and the man page carry the version and its day.
execute_process(COMMAND date -u -R -d "${CUBBYHOLD_RELEASE_DATE}"
  OUTPUT_VARIABLE CUBBYHOLD_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CUBBYHOLD_MAINTAINER "${maintainer}")
configure_file(packaging/changelog.in "${staged}/changelog" @ONLY)
configure_file(data/stowage.1 "${staged}/stowage.1" @ONLY)
# Debian wants both compressed, without a timestamp.
foreach(name IN ITEMS changelog stowage.1)
  add_custom_command(OUTPUT "${staged}/${name}.gz"
    COMMAND gzip -9nkf "${staged}/${name}"
    DEPENDS "${staged}/${name}" VERBATIM)
endforeach()
add_custom_target(package_docs ALL DEPENDS "${staged}/changelog.gz" "${staged}/stowage.1.gz")

install(FILES "${staged}/stowage.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES packaging/copyright "${staged}/changelog.gz" DESTINATION "${doc_dir}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "household inventory behind a master password")
set(CPACK_PACKAGE_DESCRIPTION
  "Cubbyhold keeps a household inventory: each thing owned with its name,
category, storage location, quantity, purchase date and price, warranty end
date, notes and a status such as in use, idle or lent out. A dashboard shows
totals and how the things spread over categories and locations; the list can
be searched, filtered and exported to JSON.

A master password guards the inventory, which stays on this computer in one
SQLite database. The interface is in Chinese.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The page's Chinese face, with real bold weights; the desktop's own font comes first.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, fonts-wqy-microhei")
# The module WebKit loads into the page's process is the program's own, not a
# library others link against.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
