/*
 * Compiles and links shader programs and turns GL failures into RenderError. link() builds on
 * compile(), and on each failure path the GL objects made so far are deleted before the exception
 * leaves.
 */
#include "engine/render/gl.h"

#include <cstdio>
#include <vector>

namespace sb::gl {

GLuint compile(GLenum type, const char* source, const char* name) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // At least one zeroed byte, so the message is a valid empty string even when the driver
        // gives no log.
        std::vector<char> log(static_cast<std::size_t>(len > 0 ? len : 1));
        glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
        glDeleteShader(s);
        throw RenderError(std::string("shader '") + name + "' does not compile: " + log.data());
    }
    return s;
}

GLuint link(const char* vertex, const char* fragment, const char* name) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, name);
    GLuint fs = 0;
    try {
        fs = compile(GL_FRAGMENT_SHADER, fragment, name);
    } catch (...) {
        // compile() has already deleted its own failed shader; the vertex shader would leak
        // without this.
        glDeleteShader(vs);
        throw;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked here and go away with the program, so the caller has just
    // one object to delete.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(static_cast<std::size_t>(len > 0 ? len : 1));
        glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
        glDeleteProgram(p);
        throw RenderError(std::string("shader '") + name + "' does not link: " + log.data());
    }
    return p;
}

void check(const char* where) {
    GLenum e = glGetError();
    if (e != GL_NO_ERROR) {
        // Drain the rest so the next check starts clean.
        while (glGetError() != GL_NO_ERROR) {
        }
        // Formats the first error as four hex digits: GL_INVALID_OPERATION reads 0x0502.
        throw RenderError(std::string(where) + ": GL error 0x" + [&] {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04x", e);
            return std::string(buf);
        }());
    }
}

}  // namespace sb::gl
