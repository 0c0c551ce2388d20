// The page's floor: an empty emscripten program that makes a WebGL context, uploads one window-sized texture and draws
// it once.
#include <GLES2/gl2.h>
#include <emscripten/html5.h>
#include <vector>

namespace {

// The game's client area, so that the benchmark's probe sees a whole window's upload.
constexpr int Width = 652;
constexpr int Height = 735;

// The null length array makes GL read the source up to its terminating zero.
GLuint Shader(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

} // namespace

int main()
{
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#screen", &attributes);
    // A failed creation gives a handle of 0 or less, which ends the program before any GL call;
    // those below need a current context.
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS)
        return 1;
    const GLuint program = glCreateProgram();
    glAttachShader(program,
        Shader(GL_VERTEX_SHADER,
            "attribute vec2 p; varying vec2 t; void main() {"
            " t = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }"));
    glAttachShader(program,
        Shader(GL_FRAGMENT_SHADER,
            "precision mediump float; varying vec2 t; uniform sampler2D s;"
            " void main() { gl_FragColor = texture2D(s, t); }"));
    // A binding takes effect only at the next link, so it comes before glLinkProgram; index 0 is
    // the one enabled below.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    glUseProgram(program);
    // 652 * 735 * 4 = 1916880 bytes, four per pixel.
    const std::vector<unsigned char> pixels(Width * Height * 4, 0xf0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The sampler is never set: uniforms start at 0 after linking, which is the texture unit
    // active here.
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter wants mipmaps, and only level 0 is uploaded. GLES 2 also needs
    // clamping for sizes that are not powers of two; otherwise the texture samples as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // In strip order, two triangles fill clip space; the vertex shader maps corner (-1, 1) to
    // texture coordinate (0, 1).
    const float corners[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    return 0;
}
