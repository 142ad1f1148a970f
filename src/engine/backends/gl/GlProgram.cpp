/*
 * Compiles a vertex and a fragment shader and links them into a program that the caller then owns.
 * Each failure returns 0 with the driver's log in the error text, after deleting the GL objects
 * made so far.
 */
#include "engine/backends/gl/GlProgram.h"

namespace engine::gl {

namespace {

GLuint Compile(GLenum type, const char* source, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        // Longer logs are cut to fit, terminator included.
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader does not compile: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here and go when the program does, so no later
    // path has to free them.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shaders do not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace engine::gl
