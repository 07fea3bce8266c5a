/*
 * Holds one process-wide table, glApi, through which runtime code reaches OpenGL ES. In each table
 * the core members point at the linked GLES 2 and 3 functions of the same name, while the
 * extension members start null until the EGL display bring-up in GLPlatform.cpp fills them through
 * eglGetProcAddress. Calling through glApi rather than the gl* symbols lets a test replace a
 * single entry and leave the rest real. setCapability shows the pattern: it branches on a bool and
 * forwards to the table's enable or disable entry.
 */
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

namespace platform {

// The OpenGL ES entry points the runtime calls (ES 2, then the ES 3.0 ones WebGL 2 needs), as one table of
// function pointers that start out as the real functions. Tests swap entries to observe the calls that were
// made and to inject glGetError results. GL itself dispatches through a table of the same kind, so one more
// indirection costs next to nothing. Every member is a function pointer; a new entry also goes into the test
// recorder's list.
struct GLApi {
    // Each member's type has to match the GL prototype exactly. The initializer takes the
    // function's address, and C++ has no implicit conversion between function pointer types, so a
    // wrong parameter list fails to compile rather than misbehaving at run time.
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
    // Returns GL_FRAMEBUFFER_COMPLETE when the bound framebuffer can be drawn to; any other value
    // names why it cannot.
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
    // Loaded the same way; called only where GL_EXT_clip_control and GL_EXT_polygon_offset_clamp
    // are listed.
    void (*clipControlEXT)(GLenum, GLenum) = nullptr;
    void (*polygonOffsetClampEXT)(GLfloat, GLfloat, GLfloat) = nullptr;
    // GL_EXT_disjoint_timer_query's calls that OpenGL ES 3.0 lacks, loaded the same way.
    void (*queryCounterEXT)(GLuint, GLenum) = nullptr;
    // Returns the full 64-bit result of a timer query. getQueryObjectuiv among the ES 3.0 entries
    // gives only 32 bits, and nanosecond timestamps overflow those after 2^32 ns, about 4.3
    // seconds.
    void (*getQueryObjectui64vEXT)(GLuint, GLenum, GLuint64*) = nullptr;
    // GL_OES_draw_buffers_indexed's per-draw-buffer blend state and colour mask, loaded the same
    // way; called only where the extension is listed.
    void (*enableiOES)(GLenum, GLuint) = nullptr;
    // enableiOES and disableiOES take the capability first and the draw-buffer index second, while
    // the blend and mask entries below take the index first.
    void (*disableiOES)(GLenum, GLuint) = nullptr;
    void (*blendEquationiOES)(GLuint, GLenum) = nullptr;
    void (*blendEquationSeparateiOES)(GLuint, GLenum, GLenum) = nullptr;
    void (*blendFunciOES)(GLuint, GLenum, GLenum) = nullptr;
    void (*blendFuncSeparateiOES)(GLuint, GLenum, GLenum, GLenum, GLenum) = nullptr;
    void (*colorMaskiOES)(GLuint, GLboolean, GLboolean, GLboolean, GLboolean) = nullptr;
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
    // Returns -1 when the program has no active attribute of that name. getUniformLocation does
    // the same for uniforms, and GL ignores a uniform call given location -1.
    GLint (*getAttribLocation)(GLuint, const GLchar*) = glGetAttribLocation;
    void (*getBooleanv)(GLenum, GLboolean*) = glGetBooleanv;
    void (*getBufferParameteriv)(GLenum, GLenum, GLint*) = glGetBufferParameteriv;
    // Each call returns and clears one recorded error flag, so a check reads it right after the
    // call it judges, and a test that swaps this entry decides what that check sees. The
    // renderbuffer set-up in GLPlatform.cpp calls glGetError and the other GL functions directly,
    // so swapped entries do not reach it.
    GLenum (*getError)() = glGetError;
    void (*getFloatv)(GLenum, GLfloat*) = glGetFloatv;
    void (*getIntegerv)(GLenum, GLint*) = glGetIntegerv;
    void (*getProgramInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*) = glGetProgramInfoLog;
    void (*getProgramiv)(GLuint, GLenum, GLint*) = glGetProgramiv;
    void (*getRenderbufferParameteriv)(GLenum, GLenum, GLint*) = glGetRenderbufferParameteriv;
    void (*getShaderInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*) = glGetShaderInfoLog;
    void (*getShaderiv)(GLuint, GLenum, GLint*) = glGetShaderiv;
    void (*getShaderPrecisionFormat)(GLenum, GLenum, GLint*, GLint*) = glGetShaderPrecisionFormat;
    // The returned string belongs to GL and the caller must not free it; it is null for a name GL
    // does not accept.
    const GLubyte* (*getString)(GLenum) = glGetString;
    void (*getTexParameteriv)(GLenum, GLenum, GLint*) = glGetTexParameteriv;
    void (*getTexParameterfv)(GLenum, GLenum, GLfloat*) = glGetTexParameterfv;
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
    // GL_PACK_ALIGNMENT and GL_UNPACK_ALIGNMENT default to 4. With that default, a 3-pixel-wide
    // RGB row of 9 bytes is taken as 12 bytes unless the alignment is set to 1.
    void (*pixelStorei)(GLenum, GLint) = glPixelStorei;
    void (*polygonOffset)(GLfloat, GLfloat) = glPolygonOffset;
    // Fills the caller's buffer bottom row first. With GL_RGBA and GL_UNSIGNED_BYTE it writes 4
    // bytes per pixel, so a 2 by 3 read needs 24 bytes at the default pack alignment.
    void (*readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = glReadPixels;
    void (*renderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei) = glRenderbufferStorage;
    void (*sampleCoverage)(GLfloat, GLboolean) = glSampleCoverage;
    void (*scissor)(GLint, GLint, GLsizei, GLsizei) = glScissor;
    // A null length array means each source string is read up to its terminating zero.
    void (*shaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*) = glShaderSource;
    void (*stencilFunc)(GLenum, GLint, GLuint) = glStencilFunc;
    void (*stencilFuncSeparate)(GLenum, GLenum, GLint, GLuint) = glStencilFuncSeparate;
    void (*stencilMask)(GLuint) = glStencilMask;
    void (*stencilMaskSeparate)(GLenum, GLuint) = glStencilMaskSeparate;
    void (*stencilOp)(GLenum, GLenum, GLenum) = glStencilOp;
    void (*stencilOpSeparate)(GLenum, GLenum, GLenum, GLenum) = glStencilOpSeparate;
    // The internal format, passed as GLint, and the border, which must be 0 in ES, sit between the
    // size and the format. With no pixel unpack buffer bound, a null data pointer allocates
    // storage without filling it.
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

    // OpenGL ES 3.0 (WebGL 2).
    void (*beginQuery)(GLenum, GLuint) = glBeginQuery;
    void (*beginTransformFeedback)(GLenum) = glBeginTransformFeedback;
    void (*bindBufferBase)(GLenum, GLuint, GLuint) = glBindBufferBase;
    void (*bindBufferRange)(GLenum, GLuint, GLuint, GLintptr, GLsizeiptr) = glBindBufferRange;
    void (*bindSampler)(GLuint, GLuint) = glBindSampler;
    void (*bindTransformFeedback)(GLenum, GLuint) = glBindTransformFeedback;
    void (*blitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum)
        = glBlitFramebuffer;
    void (*clearBufferfi)(GLenum, GLint, GLfloat, GLint) = glClearBufferfi;
    void (*clearBufferfv)(GLenum, GLint, const GLfloat*) = glClearBufferfv;
    void (*clearBufferiv)(GLenum, GLint, const GLint*) = glClearBufferiv;
    void (*clearBufferuiv)(GLenum, GLint, const GLuint*) = glClearBufferuiv;
    // The timeout is in nanoseconds. The result says whether the fence was already signalled,
    // became signalled in time, timed out, or the wait failed with GL_WAIT_FAILED.
    GLenum (*clientWaitSync)(GLsync, GLbitfield, GLuint64) = glClientWaitSync;
    void (*compressedTexImage3D)(
        GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLsizei, const void*)
        = glCompressedTexImage3D;
    void (*compressedTexSubImage3D)(
        GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLsizei, const void*)
        = glCompressedTexSubImage3D;
    void (*copyBufferSubData)(GLenum, GLenum, GLintptr, GLintptr, GLsizeiptr) = glCopyBufferSubData;
    void (*copyTexSubImage3D)(GLenum, GLint, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei)
        = glCopyTexSubImage3D;
    void (*deleteQueries)(GLsizei, const GLuint*) = glDeleteQueries;
    void (*deleteSamplers)(GLsizei, const GLuint*) = glDeleteSamplers;
    void (*deleteSync)(GLsync) = glDeleteSync;
    void (*deleteTransformFeedbacks)(GLsizei, const GLuint*) = glDeleteTransformFeedbacks;
    void (*drawArraysInstanced)(GLenum, GLint, GLsizei, GLsizei) = glDrawArraysInstanced;
    void (*drawBuffers)(GLsizei, const GLenum*) = glDrawBuffers;
    void (*drawElementsInstanced)(GLenum, GLsizei, GLenum, const void*, GLsizei) = glDrawElementsInstanced;
    void (*drawRangeElements)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*) = glDrawRangeElements;
    void (*endQuery)(GLenum) = glEndQuery;
    void (*endTransformFeedback)() = glEndTransformFeedback;
    // Returns a GLsync handle rather than a GLuint name, which is why deleteSync, isSync and the
    // two wait entries take that pointer type.
    GLsync (*fenceSync)(GLenum, GLbitfield) = glFenceSync;
    void (*framebufferTextureLayer)(GLenum, GLenum, GLuint, GLint, GLint) = glFramebufferTextureLayer;
    void (*genQueries)(GLsizei, GLuint*) = glGenQueries;
    void (*genSamplers)(GLsizei, GLuint*) = glGenSamplers;
    void (*genTransformFeedbacks)(GLsizei, GLuint*) = glGenTransformFeedbacks;
    void (*getActiveUniformBlockiv)(GLuint, GLuint, GLenum, GLint*) = glGetActiveUniformBlockiv;
    void (*getActiveUniformBlockName)(GLuint, GLuint, GLsizei, GLsizei*, GLchar*)
        = glGetActiveUniformBlockName;
    void (*getActiveUniformsiv)(GLuint, GLsizei, const GLuint*, GLenum, GLint*) = glGetActiveUniformsiv;
    // Returns -1 when the fragment output is not found, like the attribute and uniform lookups.
    GLint (*getFragDataLocation)(GLuint, const GLchar*) = glGetFragDataLocation;
    void (*getInteger64v)(GLenum, GLint64*) = glGetInteger64v;
    void (*getIntegeri_v)(GLenum, GLuint, GLint*) = glGetIntegeri_v;
    void (*getInteger64i_v)(GLenum, GLuint, GLint64*) = glGetInteger64i_v;
    void (*getInternalformativ)(GLenum, GLenum, GLenum, GLsizei, GLint*) = glGetInternalformativ;
    void (*getQueryiv)(GLenum, GLenum, GLint*) = glGetQueryiv;
    void (*getQueryObjectuiv)(GLuint, GLenum, GLuint*) = glGetQueryObjectuiv;
    void (*getSamplerParameterfv)(GLuint, GLenum, GLfloat*) = glGetSamplerParameterfv;
    void (*getSamplerParameteriv)(GLuint, GLenum, GLint*) = glGetSamplerParameteriv;
    void (*getSynciv)(GLsync, GLenum, GLsizei, GLsizei*, GLint*) = glGetSynciv;
    void (*getTransformFeedbackVarying)(GLuint, GLuint, GLsizei, GLsizei*, GLsizei*, GLenum*, GLchar*)
        = glGetTransformFeedbackVarying;
    // Returns GL_INVALID_INDEX, not -1, when no block has that name, since the result is unsigned.
    GLuint (*getUniformBlockIndex)(GLuint, const GLchar*) = glGetUniformBlockIndex;
    void (*getUniformIndices)(GLuint, GLsizei, const GLchar* const*, GLuint*) = glGetUniformIndices;
    void (*getUniformuiv)(GLuint, GLint, GLuint*) = glGetUniformuiv;
    void (*getVertexAttribIiv)(GLuint, GLenum, GLint*) = glGetVertexAttribIiv;
    void (*getVertexAttribIuiv)(GLuint, GLenum, GLuint*) = glGetVertexAttribIuiv;
    // The ES 3.0 core call that does the work of discardFramebufferEXT. This entry always holds a
    // real function, while the extension entry may stay null.
    void (*invalidateFramebuffer)(GLenum, GLsizei, const GLenum*) = glInvalidateFramebuffer;
    void (*invalidateSubFramebuffer)(GLenum, GLsizei, const GLenum*, GLint, GLint, GLsizei, GLsizei)
        = glInvalidateSubFramebuffer;
    GLboolean (*isQuery)(GLuint) = glIsQuery;
    GLboolean (*isSampler)(GLuint) = glIsSampler;
    GLboolean (*isSync)(GLsync) = glIsSync;
    GLboolean (*isTransformFeedback)(GLuint) = glIsTransformFeedback;
    // The returned pointer stays valid only until unmapBuffer for the same target. unmapBuffer
    // returns GL_FALSE when the contents were lost while mapped, and the data must then be written
    // again.
    void* (*mapBufferRange)(GLenum, GLintptr, GLsizeiptr, GLbitfield) = glMapBufferRange;
    void (*pauseTransformFeedback)() = glPauseTransformFeedback;
    void (*readBuffer)(GLenum) = glReadBuffer;
    void (*renderbufferStorageMultisample)(GLenum, GLsizei, GLenum, GLsizei, GLsizei)
        = glRenderbufferStorageMultisample;
    void (*resumeTransformFeedback)() = glResumeTransformFeedback;
    void (*samplerParameterf)(GLuint, GLenum, GLfloat) = glSamplerParameterf;
    void (*samplerParameteri)(GLuint, GLenum, GLint) = glSamplerParameteri;
    void (*texImage3D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)
        = glTexImage3D;
    // Makes immutable storage for every level at once. A later texImage2D on that texture fails,
    // while texSubImage2D still fills it.
    void (*texStorage2D)(GLenum, GLsizei, GLenum, GLsizei, GLsizei) = glTexStorage2D;
    void (*texStorage3D)(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLsizei) = glTexStorage3D;
    void (*texSubImage3D)(
        GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLenum, const void*)
        = glTexSubImage3D;
    void (*transformFeedbackVaryings)(GLuint, GLsizei, const GLchar* const*, GLenum)
        = glTransformFeedbackVaryings;
    void (*uniform1ui)(GLint, GLuint) = glUniform1ui;
    void (*uniform1uiv)(GLint, GLsizei, const GLuint*) = glUniform1uiv;
    void (*uniform2ui)(GLint, GLuint, GLuint) = glUniform2ui;
    void (*uniform2uiv)(GLint, GLsizei, const GLuint*) = glUniform2uiv;
    void (*uniform3ui)(GLint, GLuint, GLuint, GLuint) = glUniform3ui;
    void (*uniform3uiv)(GLint, GLsizei, const GLuint*) = glUniform3uiv;
    void (*uniform4ui)(GLint, GLuint, GLuint, GLuint, GLuint) = glUniform4ui;
    void (*uniform4uiv)(GLint, GLsizei, const GLuint*) = glUniform4uiv;
    void (*uniformBlockBinding)(GLuint, GLuint, GLuint) = glUniformBlockBinding;
    void (*uniformMatrix2x3fv)(GLint, GLsizei, GLboolean, const GLfloat*) = glUniformMatrix2x3fv;
    void (*uniformMatrix2x4fv)(GLint, GLsizei, GLboolean, const GLfloat*) = glUniformMatrix2x4fv;
    void (*uniformMatrix3x2fv)(GLint, GLsizei, GLboolean, const GLfloat*) = glUniformMatrix3x2fv;
    void (*uniformMatrix3x4fv)(GLint, GLsizei, GLboolean, const GLfloat*) = glUniformMatrix3x4fv;
    void (*uniformMatrix4x2fv)(GLint, GLsizei, GLboolean, const GLfloat*) = glUniformMatrix4x2fv;
    void (*uniformMatrix4x3fv)(GLint, GLsizei, GLboolean, const GLfloat*) = glUniformMatrix4x3fv;
    GLboolean (*unmapBuffer)(GLenum) = glUnmapBuffer;
    // With divisor 0 the attribute advances once per vertex. With divisor N it advances once per N
    // instances of drawArraysInstanced or drawElementsInstanced, so 3 instances with divisor 1
    // read entries 0, 1 and 2.
    void (*vertexAttribDivisor)(GLuint, GLuint) = glVertexAttribDivisor;
    void (*vertexAttribI4i)(GLuint, GLint, GLint, GLint, GLint) = glVertexAttribI4i;
    void (*vertexAttribI4ui)(GLuint, GLuint, GLuint, GLuint, GLuint) = glVertexAttribI4ui;
    void (*vertexAttribIPointer)(GLuint, GLint, GLenum, GLsizei, const void*) = glVertexAttribIPointer;
    // Makes the GL server, not the calling thread, wait for the fence. Flags must be 0 and the
    // timeout GL_TIMEOUT_IGNORED.
    void (*waitSync)(GLsync, GLbitfield, GLuint64) = glWaitSync;
};

// The table every runtime GL call goes through. Main thread only, like GL itself.
extern GLApi glApi;

// Turns a capability on or off straight through the table, past any state mirror.
inline void setCapability(GLenum cap, bool on)
{
    // true goes to glApi.enable and false to glApi.disable, so a test that swaps those entries
    // records the capability from either call. The entry is read from the table at each call, so a
    // swap made later still takes effect.
    if (on)
        glApi.enable(cap);
    else
        glApi.disable(cap);
}

} // namespace platform
