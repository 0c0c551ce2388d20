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

# A server that offers precompressed files (nginx's gzip_static and brotli_static, Caddy's
# precompressed) sends these instead of compressing on every request; the others serve the plain ones.
file(GLOB served ${OUTPUT}/*.html ${OUTPUT}/*.js ${OUTPUT}/*.css ${OUTPUT}/*.wasm)
foreach(file IN LISTS served)
  execute_process(COMMAND ${BROTLI} --best --force --output=${file}.br ${file} COMMAND_ERROR_IS_FATAL ANY)
  # -n: no name or time inside, so that the same build gives the same bytes.
  execute_process(COMMAND ${GZIP} -9 -n --keep --force ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# Every file dated alike, whatever the build machine's clock.
file(GLOB_RECURSE made LIST_DIRECTORIES true ${OUTPUT}/*)
foreach(file IN LISTS made)
  execute_process(COMMAND touch --no-dereference --date=@${EPOCH} ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
