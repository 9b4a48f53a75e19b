#pragma once
// OpenGL ES 3.0 for the renderer's own files (the rest of the engine never includes GL).
#include <GLES3/gl3.h>

#include <stdexcept>
#include <string>

namespace sb {

// A render failure: no GL context, a shader that does not compile, an incomplete framebuffer.
class RenderError : public std::runtime_error {
public:
    explicit RenderError(const std::string& what) : std::runtime_error(what) {}
};

namespace gl {

GLuint compile(GLenum type, const char* source, const char* name);
GLuint link(const char* vertex, const char* fragment, const char* name);
// Throws RenderError naming `where` when GL reports an error.
void check(const char* where);

}  // namespace gl
}  // namespace sb
