# Run by `cmake --install`: puts the sample template beside the installed program unless a
# VESKAR.CTL (or a link of that name) is already there. Expects VESKAR_TEMPLATE_SOURCE and
# VESKAR_TEMPLATE_DIR (absolute, or relative to the install prefix).
if(IS_ABSOLUTE "${VESKAR_TEMPLATE_DIR}")
  set(dir "${VESKAR_TEMPLATE_DIR}")
else()
  set(dir "${CMAKE_INSTALL_PREFIX}/${VESKAR_TEMPLATE_DIR}")
endif()
set(installed "$ENV{DESTDIR}${dir}/VESKAR.CTL")
if(EXISTS "${installed}" OR IS_SYMLINK "${installed}")
  message(STATUS "Keeping: ${installed} (an installed template is never replaced)")
else()
  file(INSTALL DESTINATION "${dir}" TYPE FILE FILES "${VESKAR_TEMPLATE_SOURCE}")
endif()
