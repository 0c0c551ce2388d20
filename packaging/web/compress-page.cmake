# Gives a page's folder the brotli and gzip copies of what it serves, as a player downloads them.
# Run with FOLDER, BROTLI and GZIP (cmake -P), or included by a script that has set them.
# A server that offers precompressed files (nginx's gzip_static and brotli_static, Caddy's
# precompressed) sends these instead of compressing on every request; the others serve the plain ones.
file(GLOB served ${FOLDER}/*.html ${FOLDER}/*.js ${FOLDER}/*.css ${FOLDER}/*.wasm)
foreach(file IN LISTS served)
  execute_process(COMMAND ${BROTLI} --best --force --output=${file}.br ${file} COMMAND_ERROR_IS_FATAL ANY)
  # -n: no name or time inside, so that the same build gives the same bytes.
  execute_process(COMMAND ${GZIP} -9 -n --keep --force ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
