# cpack: `cpack -G DEB` makes the Debian package, `cpack -G ZIP` the Windows zip. Each packs
# its own install component (Install.cmake); CPackProjectConfig.cmake picks it per generator.
set(VESKAR_PACKAGE_MAINTAINER "veskar maintainers <veskar@localhost>"
    CACHE STRING "The Maintainer of the Debian package")

set(CPACK_PACKAGE_NAME veskar)
set(CPACK_PACKAGE_VENDOR veskar)
set(CPACK_PACKAGE_CONTACT "${VESKAR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "append a templated line to FILE_ID.DIZ and keep its date")
# Debian wants the long description in lines of under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "veskar appends a text made from a template to the FILE_ID.DIZ description"
  "file of a file area, filled in with the dates of the description file, the"
  "info file and the oldest and newest files and the number of files. Then it"
  "puts the description file's modification time back, so the addition never"
  "makes it look new. For BBS file areas, shareware and demo-scene archives"
  "and retro-computing mirrors.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in
               ${CPACK_PROJECT_CONFIG_FILE} @ONLY)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A cross build packs for its target machine (the toolchain file names its Debian architecture);
# cpack would otherwise take the build machine's.
if(VESKAR_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VESKAR_DEBIAN_ARCHITECTURE})
endif()
# The template under /etc is the sysop's to edit: dpkg keeps the edits on upgrade.
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "/etc/veskar/VESKAR.CTL\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
