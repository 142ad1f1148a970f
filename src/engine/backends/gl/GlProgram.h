#pragma once
// A GLES 3 program from its two shaders' sources: 0, with the compiler's or
// the linker's words in `error`, when either does not build.
#include <GLES3/gl3.h>

#include <string>

namespace engine::gl {

GLuint BuildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

}  // namespace engine::gl
