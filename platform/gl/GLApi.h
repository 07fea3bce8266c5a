#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace platform {

// The OpenGL ES 2 entry points the runtime calls, as one table of function pointers that
// start out as the real functions. Tests swap entries to observe the calls that were made
// and to inject glGetError results. GL itself dispatches through a table of the same kind,
// so one more indirection costs next to nothing. Every member is a function pointer; a new
// entry also goes into the test recorder's list.
struct GLApi {
    void (*activeTexture)(GLenum) = glActiveTexture;
    void (*attachShader)(GLuint, GLuint) = glAttachShader;
    void (*bindAttribLocation)(GLuint, GLuint, const GLchar*) = glBindAttribLocation;
    void (*bindBuffer)(GLenum, GLuint) = glBindBuffer;
    void (*bindFramebuffer)(GLenum, GLuint) = glBindFramebuffer;
    void (*bindRenderbuffer)(GLenum, GLuint) = glBindRenderbuffer;
    void (*bindTexture)(GLenum, GLuint) = glBindTexture;
    void (*blendFunc)(GLenum, GLenum) = glBlendFunc;
    void (*blendFuncSeparate)(GLenum, GLenum, GLenum, GLenum) = glBlendFuncSeparate;
    void (*bufferData)(GLenum, GLsizeiptr, const void*, GLenum) = glBufferData;
    GLenum (*checkFramebufferStatus)(GLenum) = glCheckFramebufferStatus;
    void (*clear)(GLbitfield) = glClear;
    void (*clearColor)(GLfloat, GLfloat, GLfloat, GLfloat) = glClearColor;
    void (*colorMask)(GLboolean, GLboolean, GLboolean, GLboolean) = glColorMask;
    void (*compileShader)(GLuint) = glCompileShader;
    void (*copyTexSubImage2D)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei)
        = glCopyTexSubImage2D;
    GLuint (*createProgram)() = glCreateProgram;
    GLuint (*createShader)(GLenum) = glCreateShader;
    void (*cullFace)(GLenum) = glCullFace;
    void (*deleteBuffers)(GLsizei, const GLuint*) = glDeleteBuffers;
    void (*deleteFramebuffers)(GLsizei, const GLuint*) = glDeleteFramebuffers;
    void (*deleteProgram)(GLuint) = glDeleteProgram;
    void (*deleteRenderbuffers)(GLsizei, const GLuint*) = glDeleteRenderbuffers;
    void (*deleteShader)(GLuint) = glDeleteShader;
    void (*deleteTextures)(GLsizei, const GLuint*) = glDeleteTextures;
    void (*disable)(GLenum) = glDisable;
    void (*disableVertexAttribArray)(GLuint) = glDisableVertexAttribArray;
    // Loaded when the EGL display comes up; null where the driver lacks
    // GL_EXT_discard_framebuffer.
    void (*discardFramebufferEXT)(GLenum, GLsizei, const GLenum*) = nullptr;
    void (*drawArrays)(GLenum, GLint, GLsizei) = glDrawArrays;
    void (*drawElements)(GLenum, GLsizei, GLenum, const void*) = glDrawElements;
    void (*enable)(GLenum) = glEnable;
    void (*enableVertexAttribArray)(GLuint) = glEnableVertexAttribArray;
    void (*finish)() = glFinish;
    void (*flush)() = glFlush;
    void (*framebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint) = glFramebufferRenderbuffer;
    void (*framebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = glFramebufferTexture2D;
    void (*frontFace)(GLenum) = glFrontFace;
    void (*genBuffers)(GLsizei, GLuint*) = glGenBuffers;
    void (*genFramebuffers)(GLsizei, GLuint*) = glGenFramebuffers;
    void (*genRenderbuffers)(GLsizei, GLuint*) = glGenRenderbuffers;
    void (*genTextures)(GLsizei, GLuint*) = glGenTextures;
    void (*generateMipmap)(GLenum) = glGenerateMipmap;
    void (*getActiveAttrib)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*) = glGetActiveAttrib;
    void (*getActiveUniform)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*)
        = glGetActiveUniform;
    GLenum (*getError)() = glGetError;
    void (*getIntegerv)(GLenum, GLint*) = glGetIntegerv;
    void (*getProgramInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*) = glGetProgramInfoLog;
    void (*getProgramiv)(GLuint, GLenum, GLint*) = glGetProgramiv;
    void (*getRenderbufferParameteriv)(GLenum, GLenum, GLint*) = glGetRenderbufferParameteriv;
    void (*getShaderInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*) = glGetShaderInfoLog;
    void (*getShaderiv)(GLuint, GLenum, GLint*) = glGetShaderiv;
    void (*getShaderPrecisionFormat)(GLenum, GLenum, GLint*, GLint*) = glGetShaderPrecisionFormat;
    const GLubyte* (*getString)(GLenum) = glGetString;
    GLint (*getUniformLocation)(GLuint, const GLchar*) = glGetUniformLocation;
    void (*linkProgram)(GLuint) = glLinkProgram;
    void (*pixelStorei)(GLenum, GLint) = glPixelStorei;
    void (*readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = glReadPixels;
    void (*renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei) = glRenderbufferStorage;
    void (*scissor)(GLint, GLint, GLsizei, GLsizei) = glScissor;
    void (*shaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*) = glShaderSource;
    void (*stencilFunc)(GLenum, GLint, GLuint) = glStencilFunc;
    void (*stencilFuncSeparate)(GLenum, GLenum, GLint, GLuint) = glStencilFuncSeparate;
    void (*stencilMask)(GLuint) = glStencilMask;
    void (*stencilMaskSeparate)(GLenum, GLuint) = glStencilMaskSeparate;
    void (*stencilOp)(GLenum, GLenum, GLenum) = glStencilOp;
    void (*stencilOpSeparate)(GLenum, GLenum, GLenum, GLenum) = glStencilOpSeparate;
    void (*texImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)
        = glTexImage2D;
    void (*texParameteri)(GLenum, GLenum, GLint) = glTexParameteri;
    void (*texSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)
        = glTexSubImage2D;
    void (*uniform1i)(GLint, GLint) = glUniform1i;
    void (*uniform2fv)(GLint, GLsizei, const GLfloat*) = glUniform2fv;
    void (*uniform4fv)(GLint, GLsizei, const GLfloat*) = glUniform4fv;
    void (*useProgram)(GLuint) = glUseProgram;
    void (*vertexAttribPointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)
        = glVertexAttribPointer;
    void (*viewport)(GLint, GLint, GLsizei, GLsizei) = glViewport;
};

// The table every runtime GL call goes through. Main thread only, like GL itself.
extern GLApi glApi;

} // namespace platform
