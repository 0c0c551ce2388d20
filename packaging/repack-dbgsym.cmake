# CPack post-build script: rebuilds the rozdily-dbgsym package as debhelper would have made it.
#
# CPack (3.25) writes the debug package's md5sums with the absolute paths of its own staging
# tree, so debsums and dpkg --verify find no file of it; it leaves the debug files executable;
# and it gives the package no /usr/share/doc entry, where Debian's debug packages carry a link
# to the main package's documentation (changelog, copyright). The package is unpacked, put
# right, and packed again with dpkg-deb. It also gets the Source field of Debian's debug packages,
# which says that it comes from the same source as the package whose documentation it links to.
find_program(ROZDILY_DPKG_DEB dpkg-deb)
if(NOT ROZDILY_DPKG_DEB)
  message(FATAL_ERROR "repack-dbgsym: dpkg-deb not found")
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "/([^/]+)-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(main_package "${CMAKE_MATCH_1}")
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${ROZDILY_DPKG_DEB}" --raw-extract "${package}" "${tree}"
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "repack-dbgsym: dpkg-deb could not unpack ${package}: ${errors}")
  endif()

  file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/usr/lib/debug/*")
  set(md5sums "")
  foreach(file IN LISTS debug_files)
    file(CHMOD "${tree}/${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${tree}/${file}" sum)
    string(APPEND md5sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")

  file(READ "${tree}/DEBIAN/control" control)
  if(NOT control MATCHES "(^|\n)Source:")
    string(REGEX REPLACE "(^|\n)(Package: [^\n]+\n)" "\\1\\2Source: ${main_package}\n" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
  endif()

  file(MAKE_DIRECTORY "${tree}/usr/share/doc")
  file(CREATE_LINK "${main_package}" "${tree}/usr/share/doc/${main_package}-dbgsym" SYMBOLIC)

  execute_process(COMMAND "${ROZDILY_DPKG_DEB}" --root-owner-group --build "${tree}" "${package}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "repack-dbgsym: dpkg-deb could not pack ${package}: ${errors}")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
