# Makes the page's folder afresh: the page, the program, their brotli and gzip copies, the icon, the licences.
# Run by the build with OUTPUT, PROGRAM_DIR, PAGE_FILES, ICON, BROTLI, GZIP, EPOCH and LICENCES
# (source=name pairs, into LICENSES/).
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
file(COPY ${PAGE_FILES} ${PROGRAM_DIR}/rozdily.js ${PROGRAM_DIR}/rozdily.wasm DESTINATION ${OUTPUT})
file(COPY_FILE ${ICON} ${OUTPUT}/favicon.ico)
file(MAKE_DIRECTORY ${OUTPUT}/LICENSES)
foreach(pair IN LISTS LICENCES)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  file(COPY_FILE ${source} ${OUTPUT}/LICENSES/${name})
endforeach()

set(FOLDER ${OUTPUT})
include(${CMAKE_CURRENT_LIST_DIR}/compress-page.cmake)

# Every file dated alike, whatever the build machine's clock.
file(GLOB_RECURSE made LIST_DIRECTORIES true ${OUTPUT}/*)
foreach(file IN LISTS made)
  execute_process(COMMAND touch --no-dereference --date=@${EPOCH} ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
