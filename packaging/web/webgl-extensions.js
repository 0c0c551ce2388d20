// The WebGL extensions the program's context gets: those emscripten's GL functions stand on, not every extension the browser has.
// Linked into the program's runtime (--js-library). emscripten enables, by default, every extension
// the browser offers when a context is made, asking the browser for each (about 20 ms of the page's
// start); Qt draws the page's windows with what WebGL 1 and 2 have at their core and the vertex
// arrays, instancing and draw buffers that emscripten wires its GL functions to. The postset runs once
// the GL object stands and replaces its extension set-up with one that enables only those.
mergeInto(LibraryManager.library, {
  $GL__postset: 'var GLctx;\n' +
    'GL.initExtensions = function (context) {\n' +
    '  if (!context) context = GL.currentContext;\n' +
    '  if (context.initExtensionsDone) return;\n' +
    '  context.initExtensionsDone = true;\n' +
    '  var gl = context.GLctx;\n' +
    '  __webgl_enable_ANGLE_instanced_arrays(gl);\n' +
    '  __webgl_enable_OES_vertex_array_object(gl);\n' +
    '  __webgl_enable_WEBGL_draw_buffers(gl);\n' +
    '  __webgl_enable_WEBGL_draw_instanced_base_vertex_base_instance(gl);\n' +
    '  __webgl_enable_WEBGL_multi_draw_instanced_base_vertex_base_instance(gl);\n' +
    '  __webgl_enable_WEBGL_multi_draw(gl);\n' +
    '};\n',
});
