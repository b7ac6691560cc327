# What `cmake --install` puts under the prefix, and the layouts cpack packs (see Package.cmake).
#
# Three install components:
#   tool  the plain install (the default): bin/veskar with its template beside it, the manual
#         page and share/doc/veskar/ (README, LICENSE, docs/*.md, the example templates, the
#         schedule examples)
#   deb   Debian's layout below /, for `cpack -G DEB` only
#   zip   veskar with its template side by side, for `cpack -G ZIP` only; on Windows with a
#         plain-text README.txt of its own
include(GNUInstallDirs)

file(GLOB VESKAR_EXAMPLE_TEMPLATES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.ctl)
list(APPEND VESKAR_EXAMPLE_TEMPLATES ${PROJECT_SOURCE_DIR}/examples/VESKAR.CTL)
set(VESKAR_SAMPLE_TEMPLATE ${PROJECT_SOURCE_DIR}/examples/VESKAR.CTL)
# A cron.d line and a systemd service and timer for a nightly run over a collection: shown, never
# put in place or enabled by an install.
file(GLOB VESKAR_SCHEDULE_EXAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/schedule/*)
# The reference behind the README; installed in docs/ beside it, so the README's links hold.
file(GLOB VESKAR_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)

# The manual page of each layout names that layout's files (cmake/ManPage.cmake); Debian ships
# manual pages compressed.
set(VESKAR_MAN_PAGE ${PROJECT_BINARY_DIR}/veskar.1)
set(VESKAR_DEB_MAN_SOURCE ${PROJECT_BINARY_DIR}/deb/veskar.1)
set(veskar_man_outputs)
if(NOT WIN32)
  foreach(layout IN ITEMS install deb)
    set(page ${VESKAR_MAN_PAGE})
    if(layout STREQUAL "deb")
      set(page ${VESKAR_DEB_MAN_SOURCE})
    endif()
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/veskar.1 -DOUT=${page}
              -DLAYOUT=${layout} -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/veskar.1 ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
      VERBATIM)
    list(APPEND veskar_man_outputs ${page})
  endforeach()
endif()
find_program(VESKAR_GZIP gzip)
if(VESKAR_GZIP AND NOT WIN32)
  set(VESKAR_DEB_MAN_PAGE ${PROJECT_BINARY_DIR}/deb/veskar.1.gz)
  add_custom_command(OUTPUT ${VESKAR_DEB_MAN_PAGE}
    COMMAND ${VESKAR_GZIP} -9 -n -c ${VESKAR_DEB_MAN_SOURCE} > ${VESKAR_DEB_MAN_PAGE}
    DEPENDS ${VESKAR_DEB_MAN_SOURCE}
    VERBATIM)
  list(APPEND veskar_man_outputs ${VESKAR_DEB_MAN_PAGE})
else()
  set(VESKAR_DEB_MAN_PAGE ${VESKAR_DEB_MAN_SOURCE})
endif()
if(veskar_man_outputs)
  add_custom_target(veskar_man_page ALL DEPENDS ${veskar_man_outputs})
endif()

# Debian ships documentation compressed (gzip -9n, as dh_compress does), the README and docs/*.md
# alike, so that their names do not depend on their sizes.
set(VESKAR_DEB_README ${PROJECT_SOURCE_DIR}/README.md)
set(VESKAR_DEB_DOCS ${VESKAR_DOCS})
if(VESKAR_GZIP AND NOT WIN32)
  set(VESKAR_DEB_README ${PROJECT_BINARY_DIR}/deb/README.md.gz)
  add_custom_command(OUTPUT ${VESKAR_DEB_README}
    COMMAND ${VESKAR_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/README.md > ${VESKAR_DEB_README}
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md
    VERBATIM)
  set(VESKAR_DEB_DOCS)
  foreach(doc IN LISTS VESKAR_DOCS)
    get_filename_component(name ${doc} NAME)
    set(packed ${PROJECT_BINARY_DIR}/deb/docs/${name}.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/deb/docs
      COMMAND ${VESKAR_GZIP} -9 -n -c ${doc} > ${packed}
      DEPENDS ${doc}
      VERBATIM)
    list(APPEND VESKAR_DEB_DOCS ${packed})
  endforeach()
  add_custom_target(veskar_deb_docs ALL DEPENDS ${VESKAR_DEB_README} ${VESKAR_DEB_DOCS})
endif()

# An installed program is stripped of its symbols and of the compilers' .comment notes, as
# Debian's tools strip programs, with or without `cmake --install --strip`.
function(veskar_install_stripped destination component)
  if(CMAKE_STRIP)
    install(CODE "
      set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:veskar>\")
      if(IS_ABSOLUTE \"${destination}\")
        set(program \"\$ENV{DESTDIR}${destination}/$<TARGET_FILE_NAME:veskar>\")
      endif()
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment \"\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    " COMPONENT ${component} ${ARGN})
  endif()
endfunction()

# The plain install.
install(TARGETS veskar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
veskar_install_stripped(${CMAKE_INSTALL_BINDIR} tool)
if(NOT WIN32)
  install(FILES ${VESKAR_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
endif()
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
install(FILES ${VESKAR_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT tool)
install(FILES ${VESKAR_EXAMPLE_TEMPLATES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        COMPONENT tool)
install(FILES ${VESKAR_SCHEDULE_EXAMPLES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/schedule
        COMPONENT tool)
# The program reads its template from beside itself; a sample goes there only when there is
# none yet, so that an install or an upgrade never replaces a template the user has edited.
install(CODE "
  set(VESKAR_TEMPLATE_SOURCE \"${VESKAR_SAMPLE_TEMPLATE}\")
  set(VESKAR_TEMPLATE_DIR \"${CMAKE_INSTALL_BINDIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallTemplateOnce.cmake\")
" COMPONENT tool)

# Debian: the program in /usr/lib/veskar/ with /usr/bin/veskar a link to it. The program
# resolves its own path through that link, so it reads /usr/lib/veskar/VESKAR.CTL, a link to
# the conffile /etc/veskar/VESKAR.CTL that dpkg keeps across upgrades.
install(TARGETS veskar RUNTIME DESTINATION usr/lib/veskar COMPONENT deb EXCLUDE_FROM_ALL)
veskar_install_stripped(usr/lib/veskar deb EXCLUDE_FROM_ALL)
install(FILES ${VESKAR_SAMPLE_TEMPLATE} DESTINATION etc/veskar COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${VESKAR_DEB_MAN_PAGE} DESTINATION usr/share/man/man1
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${VESKAR_DEB_README} DESTINATION usr/share/doc/veskar
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${VESKAR_DEB_DOCS} DESTINATION usr/share/doc/veskar/docs
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${VESKAR_EXAMPLE_TEMPLATES} DESTINATION usr/share/doc/veskar/examples
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${VESKAR_SCHEDULE_EXAMPLES} DESTINATION usr/share/doc/veskar/examples/schedule
        COMPONENT deb EXCLUDE_FROM_ALL)
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${root}/usr/bin")
  file(CREATE_LINK ../lib/veskar/veskar "${root}/usr/bin/veskar" SYMBOLIC)
  file(CREATE_LINK /etc/veskar/VESKAR.CTL "${root}/usr/lib/veskar/VESKAR.CTL" SYMBOLIC)
]] COMPONENT deb EXCLUDE_FROM_ALL)

# Windows zip: unpacked anywhere, veskar.exe finds VESKAR.CTL beside it. Its README is the
# Windows one, in plain text with CR LF line ends as Notepad shows them, and so is the licence.
install(TARGETS veskar RUNTIME DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
install(FILES ${VESKAR_SAMPLE_TEMPLATE} DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
if(WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
                 ${PROJECT_BINARY_DIR}/zip/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/zip/LICENSE.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/zip/README.txt ${PROJECT_BINARY_DIR}/zip/LICENSE.txt
          DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
else()
  install(FILES README.md LICENSE DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
endif()
install(FILES ${VESKAR_EXAMPLE_TEMPLATES} DESTINATION examples COMPONENT zip EXCLUDE_FROM_ALL)
