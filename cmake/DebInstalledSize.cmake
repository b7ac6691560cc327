# Run by cpack once it has made the Debian package (CPACK_POST_BUILD_SCRIPTS): gives the
# package the Installed-Size that dpkg-gencontrol would, each regular file and link counted in
# KiB rounded up and 1 KiB for each directory. cpack counts a link as the file it leads to and a
# directory as 4 KiB, which makes veskar's package, with /usr/bin/veskar a link to the program,
# look twice its size. The package is unpacked and packed again with dpkg-deb, its files as
# they were.
cmake_minimum_required(VERSION 3.25)
find_program(VESKAR_DPKG_DEB dpkg-deb)
if(NOT VESKAR_DPKG_DEB)
  message(WARNING "dpkg-deb not found: Installed-Size stays as cpack counted it")
  return()
endif()

function(veskar_kib bytes out)
  math(EXPR kib "(${bytes} + 1023) / 1024")
  set(${out} ${kib} PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${VESKAR_DPKG_DEB}" --raw-extract "${deb}" "${tree}"
                  COMMAND_ERROR_IS_FATAL ANY)

  set(total 0)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${tree}/*")
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "${tree}/DEBIAN" at)
    if(at EQUAL 0)
      continue()
    endif()
    if(IS_SYMLINK "${entry}")
      file(READ_SYMLINK "${entry}" target)
      string(LENGTH "${target}" bytes)
      veskar_kib(${bytes} kib)
    elseif(IS_DIRECTORY "${entry}")
      set(kib 1)
    else()
      file(SIZE "${entry}" bytes)
      veskar_kib(${bytes} kib)
    endif()
    math(EXPR total "${total} + ${kib}")
  endforeach()

  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${total}\n" control
                       "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND "${VESKAR_DPKG_DEB}" --root-owner-group -Zgzip --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "Installed-Size: ${total} KiB")
endforeach()
