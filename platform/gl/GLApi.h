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
    void (*blendColor)(GLfloat, GLfloat, GLfloat, GLfloat) = glBlendColor;
    void (*blendEquation)(GLenum) = glBlendEquation;
    void (*blendEquationSeparate)(GLenum, GLenum) = glBlendEquationSeparate;
    void (*blendFunc)(GLenum, GLenum) = glBlendFunc;
    void (*blendFuncSeparate)(GLenum, GLenum, GLenum, GLenum) = glBlendFuncSeparate;
    void (*bufferData)(GLenum, GLsizeiptr, const void*, GLenum) = glBufferData;
    void (*bufferSubData)(GLenum, GLintptr, GLsizeiptr, const void*) = glBufferSubData;
    GLenum (*checkFramebufferStatus)(GLenum) = glCheckFramebufferStatus;
    void (*clear)(GLbitfield) = glClear;
    void (*clearColor)(GLfloat, GLfloat, GLfloat, GLfloat) = glClearColor;
    void (*clearDepthf)(GLfloat) = glClearDepthf;
    void (*clearStencil)(GLint) = glClearStencil;
    void (*colorMask)(GLboolean, GLboolean, GLboolean, GLboolean) = glColorMask;
    void (*compileShader)(GLuint) = glCompileShader;
    void (*compressedTexImage2D)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*)
        = glCompressedTexImage2D;
    void (*compressedTexSubImage2D)(
        GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei, const void*)
        = glCompressedTexSubImage2D;
    void (*copyTexImage2D)(GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei, GLint) = glCopyTexImage2D;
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
    void (*depthFunc)(GLenum) = glDepthFunc;
    void (*depthMask)(GLboolean) = glDepthMask;
    void (*depthRangef)(GLfloat, GLfloat) = glDepthRangef;
    void (*detachShader)(GLuint, GLuint) = glDetachShader;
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
    void (*generateMipmap)(GLenum) = glGenerateMipmap;
    void (*genFramebuffers)(GLsizei, GLuint*) = glGenFramebuffers;
    void (*genRenderbuffers)(GLsizei, GLuint*) = glGenRenderbuffers;
    void (*genTextures)(GLsizei, GLuint*) = glGenTextures;
    void (*getActiveAttrib)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*) = glGetActiveAttrib;
    void (*getActiveUniform)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*)
        = glGetActiveUniform;
    GLint (*getAttribLocation)(GLuint, const GLchar*) = glGetAttribLocation;
    void (*getBooleanv)(GLenum, GLboolean*) = glGetBooleanv;
    void (*getBufferParameteriv)(GLenum, GLenum, GLint*) = glGetBufferParameteriv;
    GLenum (*getError)() = glGetError;
    void (*getFloatv)(GLenum, GLfloat*) = glGetFloatv;
    void (*getIntegerv)(GLenum, GLint*) = glGetIntegerv;
    void (*getProgramInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*) = glGetProgramInfoLog;
    void (*getProgramiv)(GLuint, GLenum, GLint*) = glGetProgramiv;
    void (*getRenderbufferParameteriv)(GLenum, GLenum, GLint*) = glGetRenderbufferParameteriv;
    void (*getShaderInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*) = glGetShaderInfoLog;
    void (*getShaderiv)(GLuint, GLenum, GLint*) = glGetShaderiv;
    void (*getShaderPrecisionFormat)(GLenum, GLenum, GLint*, GLint*) = glGetShaderPrecisionFormat;
    const GLubyte* (*getString)(GLenum) = glGetString;
    void (*getTexParameteriv)(GLenum, GLenum, GLint*) = glGetTexParameteriv;
    GLint (*getUniformLocation)(GLuint, const GLchar*) = glGetUniformLocation;
    void (*getVertexAttribPointerv)(GLuint, GLenum, void**) = glGetVertexAttribPointerv;
    void (*getVertexAttribiv)(GLuint, GLenum, GLint*) = glGetVertexAttribiv;
    void (*getVertexAttribfv)(GLuint, GLenum, GLfloat*) = glGetVertexAttribfv;
    void (*getUniformfv)(GLuint, GLint, GLfloat*) = glGetUniformfv;
    void (*getUniformiv)(GLuint, GLint, GLint*) = glGetUniformiv;
    void (*getFramebufferAttachmentParameteriv)(GLenum, GLenum, GLenum, GLint*)
        = glGetFramebufferAttachmentParameteriv;
    void (*hint)(GLenum, GLenum) = glHint;
    GLboolean (*isBuffer)(GLuint) = glIsBuffer;
    GLboolean (*isEnabled)(GLenum) = glIsEnabled;
    GLboolean (*isFramebuffer)(GLuint) = glIsFramebuffer;
    GLboolean (*isProgram)(GLuint) = glIsProgram;
    GLboolean (*isRenderbuffer)(GLuint) = glIsRenderbuffer;
    GLboolean (*isShader)(GLuint) = glIsShader;
    GLboolean (*isTexture)(GLuint) = glIsTexture;
    void (*lineWidth)(GLfloat) = glLineWidth;
    void (*linkProgram)(GLuint) = glLinkProgram;
    void (*pixelStorei)(GLenum, GLint) = glPixelStorei;
    void (*polygonOffset)(GLfloat, GLfloat) = glPolygonOffset;
    void (*readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = glReadPixels;
    void (*renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei) = glRenderbufferStorage;
    void (*sampleCoverage)(GLfloat, GLboolean) = glSampleCoverage;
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
    void (*texParameterf)(GLenum, GLenum, GLfloat) = glTexParameterf;
    void (*texParameteri)(GLenum, GLenum, GLint) = glTexParameteri;
    void (*texSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)
        = glTexSubImage2D;
    void (*uniform1f)(GLint, GLfloat) = glUniform1f;
    void (*uniform1fv)(GLint, GLsizei, const GLfloat*) = glUniform1fv;
    void (*uniform1i)(GLint, GLint) = glUniform1i;
    void (*uniform1iv)(GLint, GLsizei, const GLint*) = glUniform1iv;
    void (*uniform2f)(GLint, GLfloat, GLfloat) = glUniform2f;
    void (*uniform2fv)(GLint, GLsizei, const GLfloat*) = glUniform2fv;
    void (*uniform2i)(GLint, GLint, GLint) = glUniform2i;
    void (*uniform2iv)(GLint, GLsizei, const GLint*) = glUniform2iv;
    void (*uniform3f)(GLint, GLfloat, GLfloat, GLfloat) = glUniform3f;
    void (*uniform3fv)(GLint, GLsizei, const GLfloat*) = glUniform3fv;
    void (*uniform3i)(GLint, GLint, GLint, GLint) = glUniform3i;
    void (*uniform3iv)(GLint, GLsizei, const GLint*) = glUniform3iv;
    void (*uniform4f)(GLint, GLfloat, GLfloat, GLfloat, GLfloat) = glUniform4f;
    void (*uniform4fv)(GLint, GLsizei, const GLfloat*) = glUniform4fv;
    void (*uniform4i)(GLint, GLint, GLint, GLint, GLint) = glUniform4i;
    void (*uniform4iv)(GLint, GLsizei, const GLint*) = glUniform4iv;
    void (*uniformMatrix2fv)(GLint, GLsizei, GLboolean, const GLfloat*) = glUniformMatrix2fv;
    void (*uniformMatrix3fv)(GLint, GLsizei, GLboolean, const GLfloat*) = glUniformMatrix3fv;
    void (*uniformMatrix4fv)(GLint, GLsizei, GLboolean, const GLfloat*) = glUniformMatrix4fv;
    void (*useProgram)(GLuint) = glUseProgram;
    void (*validateProgram)(GLuint) = glValidateProgram;
    void (*vertexAttrib1f)(GLuint, GLfloat) = glVertexAttrib1f;
    void (*vertexAttrib1fv)(GLuint, const GLfloat*) = glVertexAttrib1fv;
    void (*vertexAttrib2f)(GLuint, GLfloat, GLfloat) = glVertexAttrib2f;
    void (*vertexAttrib2fv)(GLuint, const GLfloat*) = glVertexAttrib2fv;
    void (*vertexAttrib3f)(GLuint, GLfloat, GLfloat, GLfloat) = glVertexAttrib3f;
    void (*vertexAttrib3fv)(GLuint, const GLfloat*) = glVertexAttrib3fv;
    void (*vertexAttrib4f)(GLuint, GLfloat, GLfloat, GLfloat, GLfloat) = glVertexAttrib4f;
    void (*vertexAttrib4fv)(GLuint, const GLfloat*) = glVertexAttrib4fv;
    void (*vertexAttribPointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)
        = glVertexAttribPointer;
    void (*viewport)(GLint, GLint, GLsizei, GLsizei) = glViewport;
};

// The table every runtime GL call goes through. Main thread only, like GL itself.
extern GLApi glApi;

// Turns a capability on or off straight through the table, past any state mirror.
inline void setCapability(GLenum cap, bool on)
{
    if (on)
        glApi.enable(cap);
    else
        glApi.disable(cap);
}

} // namespace platform
