# CPack pre-build script: removes from every ELF file of the package the sections dh_strip removes.
#
# .comment holds the compiler's version strings and .note nothing a running program reads; the
# build id lives in .note.gnu.build-id, which stays, so gdb still finds the debug information.
# The debug information itself is split off and the symbols stripped afterwards by CPack, for the
# rozdily-dbgsym package.
if(NOT CPACK_ROZDILY_OBJCOPY)
  message(FATAL_ERROR "strip-like-debian: no objcopy (CMAKE_OBJCOPY) was found when the build was configured")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_ROZDILY_OBJCOPY}" --remove-section=.comment --remove-section=.note "${file}"
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip-like-debian: objcopy failed on ${file}: ${errors}")
  endif()
endforeach()
