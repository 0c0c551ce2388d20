// The WebGL extensions the program's context gets: those emscripten's GL functions stand on, not every extension the browser has.
// Linked into the program's runtime (--js-library). emscripten enables, by default, every extension
// the browser offers when a context is made, asking the browser for each (about 20 ms of the page's
// start); Qt draws the page's windows with what WebGL 1 and 2 have at their core and the vertex
// arrays, instancing and draw buffers that emscripten wires its GL functions to (those of them the
// program's WebGL versions link). The postset runs once the GL object stands and replaces its
// extension set-up with one that enables only those.
mergeInto(LibraryManager.library, {
  $GL__postset: 'var GLctx;\n' +
    'GL.initExtensions = function (context) {\n' +
    '  if (!context) context = GL.currentContext;\n' +
    '  if (context.initExtensionsDone) return;\n' +
    '  context.initExtensionsDone = true;\n' +
    '  var gl = context.GLctx;\n' +
    '  [typeof __webgl_enable_ANGLE_instanced_arrays != "undefined" && __webgl_enable_ANGLE_instanced_arrays,\n' +
    '   typeof __webgl_enable_OES_vertex_array_object != "undefined" && __webgl_enable_OES_vertex_array_object,\n' +
    '   typeof __webgl_enable_WEBGL_draw_buffers != "undefined" && __webgl_enable_WEBGL_draw_buffers,\n' +
    '   typeof __webgl_enable_WEBGL_draw_instanced_base_vertex_base_instance != "undefined" &&\n' +
    '     __webgl_enable_WEBGL_draw_instanced_base_vertex_base_instance,\n' +
    '   typeof __webgl_enable_WEBGL_multi_draw_instanced_base_vertex_base_instance != "undefined" &&\n' +
    '     __webgl_enable_WEBGL_multi_draw_instanced_base_vertex_base_instance,\n' +
    '   typeof __webgl_enable_WEBGL_multi_draw != "undefined" && __webgl_enable_WEBGL_multi_draw,\n' +
    '  ].forEach(function (enable) { if (enable) enable(gl); });\n' +
    '};\n',
});
