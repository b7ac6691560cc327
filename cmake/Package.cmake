# cpack: `cpack -G DEB` makes the Debian package, `cpack -G ZIP` the Windows zip. Each packs
# its own install component (Install.cmake); CPackProjectConfig.cmake picks it per generator.
set(VESKAR_PACKAGE_MAINTAINER "veskar authors <veskar@users.noreply.github.com>"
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

# What Debian wants beside the files: the licence in its machine-readable copyright format
# (made from LICENSE), the changelog (packaging/deb/changelog, whose version is the
# project's), and the reason for the one lintian tag that does not apply.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE veskar_license)
if(NOT veskar_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
endif()
set(veskar_copyright_holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" veskar_license_text)
string(REPLACE "\n\n" "\n.\n" veskar_license_text "${veskar_license_text}")
string(REPLACE "\n" "\n " veskar_license_text "${veskar_license_text}")
file(WRITE ${PROJECT_BINARY_DIR}/deb/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: veskar\n"
  "Upstream-Contact: ${VESKAR_PACKAGE_MAINTAINER}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${veskar_copyright_holder}\n"
  "License: Expat\n"
  " ${veskar_license_text}\n")
install(FILES ${PROJECT_BINARY_DIR}/deb/copyright DESTINATION usr/share/doc/veskar
        COMPONENT deb EXCLUDE_FROM_ALL)
if(VESKAR_GZIP AND NOT WIN32)
  set(veskar_changelog ${PROJECT_BINARY_DIR}/deb/changelog.gz)
  add_custom_command(OUTPUT ${veskar_changelog}
    COMMAND ${VESKAR_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/deb/changelog
            > ${veskar_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/deb/changelog
    VERBATIM)
  add_custom_target(veskar_deb_changelog ALL DEPENDS ${veskar_changelog})
  install(FILES ${veskar_changelog} DESTINATION usr/share/doc/veskar
          COMPONENT deb EXCLUDE_FROM_ALL)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/lintian-overrides
        DESTINATION usr/share/lintian/overrides RENAME veskar COMPONENT deb EXCLUDE_FROM_ALL)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
