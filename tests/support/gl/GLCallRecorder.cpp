/*
 * Intercepts every call the runtime makes through its GL function table so that tests can see
 * which GL functions ran, in what order and with what arguments. The constructor saves the whole
 * table, then swaps each non-empty slot for an Entry<Member>::call that records into the active
 * recorder and forwards to the saved pointer; the destructor puts the saved table back. The one
 * active recorder is held in s_active, which every installed entry reads on each call. glGetError
 * entries can instead hand back errors a test has queued with injectError, in the order they were
 * queued.
 */
#include "tests/support/gl/GLCallRecorder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/gl/GLPlatform.h"

namespace vesko::test {

namespace {

// The recorder that installed entries report to; null when none lives, which the constructor also
// uses to refuse a second recorder.
GLCallRecorder* s_active = nullptr;

// Only declared: the specialisation below matches just pointers to GLApi members of
// function-pointer type, so passing any other member fails to compile.
template <auto Member> struct Entry;

// One recording entry per table slot: records the call, then passes it to the function the
// slot held before.
template <typename R, typename... A, R (*platform::GLApi::*Member)(A...)> struct Entry<Member> {
    // The function the slot held when install last ran; static, so there is one per table slot,
    // shared by every recorder and overwritten each time a recorder is built.
    static inline R (*real)(A...) = nullptr;
    static inline const char* name = nullptr;

    // Has the exact signature of the slot it replaces, so it can sit in the table in place of the
    // real function.
    static R call(A... args)
    {
        // With no recorder active the call is passed straight through unrecorded.
        if (GLCallRecorder* recorder = GLCallRecorder::active()) {
            // Recorded before any injected error is taken, so an injected glGetError still shows
            // up in calls().
            recorder->record(name, { glCallArg(args)... });
            // glGetError is the table's only entry without arguments that returns an enum.
            if constexpr (std::is_same_v<R, GLenum> && sizeof...(A) == 0) {
                GLenum error = GL_NO_ERROR;
                // An injected error is returned without asking GL, so any error GL really has
                // pending stays there for a later glGetError.
                if (recorder->takeInjectedError(error))
                    return error;
            }
        }
        return real(args...);
    }

    // Saves the slot's current pointer and points the slot at call; must run on the live table
    // before anything calls through it.
    static void install(platform::GLApi& api, const char* glName)
    {
        // An empty slot (an entry the platform did not load) stays empty rather than pointing at a
        // wrapper with nothing to forward to.
        if (!(api.*Member))
            return;
        real = api.*Member;
        name = glName;
        api.*Member = &call;
    }
};

// How many slots installAll visited; compared with the table's size once every slot has been
// visited.
int s_installed = 0;

template <auto Member> void install(platform::GLApi& api, const char* name)
{
    // Counted even when Entry::install left an empty slot alone, because the check below is about
    // coverage of the table, not about what was loaded.
    Entry<Member>::install(api, name);
    ++s_installed;
}

// Every slot of the table, so that a new entry cannot slip past the recorder unnoticed.
void installAll(platform::GLApi& api)
{
    // Reset so that each new recorder counts from zero.
    s_installed = 0;
    using G = platform::GLApi;
    install<&G::activeTexture>(api, "glActiveTexture");
    install<&G::attachShader>(api, "glAttachShader");
    install<&G::bindAttribLocation>(api, "glBindAttribLocation");
    install<&G::bindBuffer>(api, "glBindBuffer");
    install<&G::bindFramebuffer>(api, "glBindFramebuffer");
    install<&G::bindRenderbuffer>(api, "glBindRenderbuffer");
    install<&G::bindTexture>(api, "glBindTexture");
    install<&G::blendColor>(api, "glBlendColor");
    install<&G::blendEquation>(api, "glBlendEquation");
    install<&G::blendEquationSeparate>(api, "glBlendEquationSeparate");
    install<&G::blendFunc>(api, "glBlendFunc");
    install<&G::blendFuncSeparate>(api, "glBlendFuncSeparate");
    install<&G::bufferData>(api, "glBufferData");
    install<&G::bufferSubData>(api, "glBufferSubData");
    install<&G::checkFramebufferStatus>(api, "glCheckFramebufferStatus");
    install<&G::clear>(api, "glClear");
    install<&G::clearColor>(api, "glClearColor");
    install<&G::clearDepthf>(api, "glClearDepthf");
    install<&G::clearStencil>(api, "glClearStencil");
    install<&G::colorMask>(api, "glColorMask");
    install<&G::compileShader>(api, "glCompileShader");
    install<&G::compressedTexImage2D>(api, "glCompressedTexImage2D");
    install<&G::compressedTexSubImage2D>(api, "glCompressedTexSubImage2D");
    install<&G::copyTexImage2D>(api, "glCopyTexImage2D");
    install<&G::copyTexSubImage2D>(api, "glCopyTexSubImage2D");
    install<&G::createProgram>(api, "glCreateProgram");
    install<&G::createShader>(api, "glCreateShader");
    install<&G::cullFace>(api, "glCullFace");
    install<&G::deleteBuffers>(api, "glDeleteBuffers");
    install<&G::deleteFramebuffers>(api, "glDeleteFramebuffers");
    install<&G::deleteProgram>(api, "glDeleteProgram");
    install<&G::deleteRenderbuffers>(api, "glDeleteRenderbuffers");
    install<&G::deleteShader>(api, "glDeleteShader");
    install<&G::deleteTextures>(api, "glDeleteTextures");
    install<&G::depthFunc>(api, "glDepthFunc");
    install<&G::depthMask>(api, "glDepthMask");
    install<&G::depthRangef>(api, "glDepthRangef");
    install<&G::detachShader>(api, "glDetachShader");
    install<&G::disable>(api, "glDisable");
    install<&G::disableVertexAttribArray>(api, "glDisableVertexAttribArray");
    install<&G::discardFramebufferEXT>(api, "glDiscardFramebufferEXT");
    install<&G::clipControlEXT>(api, "glClipControlEXT");
    install<&G::polygonOffsetClampEXT>(api, "glPolygonOffsetClampEXT");
    install<&G::queryCounterEXT>(api, "glQueryCounterEXT");
    install<&G::getQueryObjectui64vEXT>(api, "glGetQueryObjectui64vEXT");
    install<&G::enableiOES>(api, "glEnableiOES");
    install<&G::disableiOES>(api, "glDisableiOES");
    install<&G::blendEquationiOES>(api, "glBlendEquationiOES");
    install<&G::blendEquationSeparateiOES>(api, "glBlendEquationSeparateiOES");
    install<&G::blendFunciOES>(api, "glBlendFunciOES");
    install<&G::blendFuncSeparateiOES>(api, "glBlendFuncSeparateiOES");
    install<&G::colorMaskiOES>(api, "glColorMaskiOES");
    install<&G::drawArrays>(api, "glDrawArrays");
    install<&G::drawElements>(api, "glDrawElements");
    install<&G::enable>(api, "glEnable");
    install<&G::enableVertexAttribArray>(api, "glEnableVertexAttribArray");
    install<&G::finish>(api, "glFinish");
    install<&G::flush>(api, "glFlush");
    install<&G::framebufferRenderbuffer>(api, "glFramebufferRenderbuffer");
    install<&G::framebufferTexture2D>(api, "glFramebufferTexture2D");
    install<&G::frontFace>(api, "glFrontFace");
    install<&G::genBuffers>(api, "glGenBuffers");
    install<&G::generateMipmap>(api, "glGenerateMipmap");
    install<&G::genFramebuffers>(api, "glGenFramebuffers");
    install<&G::genRenderbuffers>(api, "glGenRenderbuffers");
    install<&G::genTextures>(api, "glGenTextures");
    install<&G::getActiveAttrib>(api, "glGetActiveAttrib");
    install<&G::getActiveUniform>(api, "glGetActiveUniform");
    install<&G::getAttribLocation>(api, "glGetAttribLocation");
    install<&G::getBooleanv>(api, "glGetBooleanv");
    install<&G::getBufferParameteriv>(api, "glGetBufferParameteriv");
    install<&G::getError>(api, "glGetError");
    install<&G::getFloatv>(api, "glGetFloatv");
    install<&G::getIntegerv>(api, "glGetIntegerv");
    install<&G::getProgramInfoLog>(api, "glGetProgramInfoLog");
    install<&G::getProgramiv>(api, "glGetProgramiv");
    install<&G::getRenderbufferParameteriv>(api, "glGetRenderbufferParameteriv");
    install<&G::getShaderInfoLog>(api, "glGetShaderInfoLog");
    install<&G::getShaderiv>(api, "glGetShaderiv");
    install<&G::getShaderPrecisionFormat>(api, "glGetShaderPrecisionFormat");
    install<&G::getString>(api, "glGetString");
    install<&G::getTexParameteriv>(api, "glGetTexParameteriv");
    install<&G::getTexParameterfv>(api, "glGetTexParameterfv");
    install<&G::getUniformLocation>(api, "glGetUniformLocation");
    install<&G::getVertexAttribPointerv>(api, "glGetVertexAttribPointerv");
    install<&G::getVertexAttribiv>(api, "glGetVertexAttribiv");
    install<&G::getVertexAttribfv>(api, "glGetVertexAttribfv");
    install<&G::getUniformfv>(api, "glGetUniformfv");
    install<&G::getUniformiv>(api, "glGetUniformiv");
    install<&G::getFramebufferAttachmentParameteriv>(api, "glGetFramebufferAttachmentParameteriv");
    install<&G::hint>(api, "glHint");
    install<&G::isBuffer>(api, "glIsBuffer");
    install<&G::isEnabled>(api, "glIsEnabled");
    install<&G::isFramebuffer>(api, "glIsFramebuffer");
    install<&G::isProgram>(api, "glIsProgram");
    install<&G::isRenderbuffer>(api, "glIsRenderbuffer");
    install<&G::isShader>(api, "glIsShader");
    install<&G::isTexture>(api, "glIsTexture");
    install<&G::lineWidth>(api, "glLineWidth");
    install<&G::linkProgram>(api, "glLinkProgram");
    install<&G::pixelStorei>(api, "glPixelStorei");
    install<&G::polygonOffset>(api, "glPolygonOffset");
    install<&G::readPixels>(api, "glReadPixels");
    install<&G::renderbufferStorage>(api, "glRenderbufferStorage");
    install<&G::sampleCoverage>(api, "glSampleCoverage");
    install<&G::scissor>(api, "glScissor");
    install<&G::shaderSource>(api, "glShaderSource");
    install<&G::stencilFunc>(api, "glStencilFunc");
    install<&G::stencilFuncSeparate>(api, "glStencilFuncSeparate");
    install<&G::stencilMask>(api, "glStencilMask");
    install<&G::stencilMaskSeparate>(api, "glStencilMaskSeparate");
    install<&G::stencilOp>(api, "glStencilOp");
    install<&G::stencilOpSeparate>(api, "glStencilOpSeparate");
    install<&G::texImage2D>(api, "glTexImage2D");
    install<&G::texParameterf>(api, "glTexParameterf");
    install<&G::texParameteri>(api, "glTexParameteri");
    install<&G::texSubImage2D>(api, "glTexSubImage2D");
    install<&G::uniform1f>(api, "glUniform1f");
    install<&G::uniform1fv>(api, "glUniform1fv");
    install<&G::uniform1i>(api, "glUniform1i");
    install<&G::uniform1iv>(api, "glUniform1iv");
    install<&G::uniform2f>(api, "glUniform2f");
    install<&G::uniform2fv>(api, "glUniform2fv");
    install<&G::uniform2i>(api, "glUniform2i");
    install<&G::uniform2iv>(api, "glUniform2iv");
    install<&G::uniform3f>(api, "glUniform3f");
    install<&G::uniform3fv>(api, "glUniform3fv");
    install<&G::uniform3i>(api, "glUniform3i");
    install<&G::uniform3iv>(api, "glUniform3iv");
    install<&G::uniform4f>(api, "glUniform4f");
    install<&G::uniform4fv>(api, "glUniform4fv");
    install<&G::uniform4i>(api, "glUniform4i");
    install<&G::uniform4iv>(api, "glUniform4iv");
    install<&G::uniformMatrix2fv>(api, "glUniformMatrix2fv");
    install<&G::uniformMatrix3fv>(api, "glUniformMatrix3fv");
    install<&G::uniformMatrix4fv>(api, "glUniformMatrix4fv");
    install<&G::useProgram>(api, "glUseProgram");
    install<&G::validateProgram>(api, "glValidateProgram");
    install<&G::vertexAttrib1f>(api, "glVertexAttrib1f");
    install<&G::vertexAttrib1fv>(api, "glVertexAttrib1fv");
    install<&G::vertexAttrib2f>(api, "glVertexAttrib2f");
    install<&G::vertexAttrib2fv>(api, "glVertexAttrib2fv");
    install<&G::vertexAttrib3f>(api, "glVertexAttrib3f");
    install<&G::vertexAttrib3fv>(api, "glVertexAttrib3fv");
    install<&G::vertexAttrib4f>(api, "glVertexAttrib4f");
    install<&G::vertexAttrib4fv>(api, "glVertexAttrib4fv");
    install<&G::vertexAttribPointer>(api, "glVertexAttribPointer");
    install<&G::viewport>(api, "glViewport");
    install<&G::beginQuery>(api, "glBeginQuery");
    install<&G::beginTransformFeedback>(api, "glBeginTransformFeedback");
    install<&G::bindBufferBase>(api, "glBindBufferBase");
    install<&G::bindBufferRange>(api, "glBindBufferRange");
    install<&G::bindSampler>(api, "glBindSampler");
    install<&G::bindTransformFeedback>(api, "glBindTransformFeedback");
    install<&G::blitFramebuffer>(api, "glBlitFramebuffer");
    install<&G::clearBufferfi>(api, "glClearBufferfi");
    install<&G::clearBufferfv>(api, "glClearBufferfv");
    install<&G::clearBufferiv>(api, "glClearBufferiv");
    install<&G::clearBufferuiv>(api, "glClearBufferuiv");
    install<&G::clientWaitSync>(api, "glClientWaitSync");
    install<&G::compressedTexImage3D>(api, "glCompressedTexImage3D");
    install<&G::compressedTexSubImage3D>(api, "glCompressedTexSubImage3D");
    install<&G::copyBufferSubData>(api, "glCopyBufferSubData");
    install<&G::copyTexSubImage3D>(api, "glCopyTexSubImage3D");
    install<&G::deleteQueries>(api, "glDeleteQueries");
    install<&G::deleteSamplers>(api, "glDeleteSamplers");
    install<&G::deleteSync>(api, "glDeleteSync");
    install<&G::deleteTransformFeedbacks>(api, "glDeleteTransformFeedbacks");
    install<&G::drawArraysInstanced>(api, "glDrawArraysInstanced");
    install<&G::drawBuffers>(api, "glDrawBuffers");
    install<&G::drawElementsInstanced>(api, "glDrawElementsInstanced");
    install<&G::drawRangeElements>(api, "glDrawRangeElements");
    install<&G::endQuery>(api, "glEndQuery");
    install<&G::endTransformFeedback>(api, "glEndTransformFeedback");
    install<&G::fenceSync>(api, "glFenceSync");
    install<&G::framebufferTextureLayer>(api, "glFramebufferTextureLayer");
    install<&G::genQueries>(api, "glGenQueries");
    install<&G::genSamplers>(api, "glGenSamplers");
    install<&G::genTransformFeedbacks>(api, "glGenTransformFeedbacks");
    install<&G::getActiveUniformBlockiv>(api, "glGetActiveUniformBlockiv");
    install<&G::getActiveUniformBlockName>(api, "glGetActiveUniformBlockName");
    install<&G::getActiveUniformsiv>(api, "glGetActiveUniformsiv");
    install<&G::getFragDataLocation>(api, "glGetFragDataLocation");
    install<&G::getInteger64v>(api, "glGetInteger64v");
    install<&G::getIntegeri_v>(api, "glGetIntegeri_v");
    install<&G::getInteger64i_v>(api, "glGetInteger64i_v");
    install<&G::getInternalformativ>(api, "glGetInternalformativ");
    install<&G::getQueryiv>(api, "glGetQueryiv");
    install<&G::getQueryObjectuiv>(api, "glGetQueryObjectuiv");
    install<&G::getSamplerParameterfv>(api, "glGetSamplerParameterfv");
    install<&G::getSamplerParameteriv>(api, "glGetSamplerParameteriv");
    install<&G::getSynciv>(api, "glGetSynciv");
    install<&G::getTransformFeedbackVarying>(api, "glGetTransformFeedbackVarying");
    install<&G::getUniformBlockIndex>(api, "glGetUniformBlockIndex");
    install<&G::getUniformIndices>(api, "glGetUniformIndices");
    install<&G::getUniformuiv>(api, "glGetUniformuiv");
    install<&G::getVertexAttribIiv>(api, "glGetVertexAttribIiv");
    install<&G::getVertexAttribIuiv>(api, "glGetVertexAttribIuiv");
    install<&G::invalidateFramebuffer>(api, "glInvalidateFramebuffer");
    install<&G::invalidateSubFramebuffer>(api, "glInvalidateSubFramebuffer");
    install<&G::isQuery>(api, "glIsQuery");
    install<&G::isSampler>(api, "glIsSampler");
    install<&G::isSync>(api, "glIsSync");
    install<&G::isTransformFeedback>(api, "glIsTransformFeedback");
    install<&G::mapBufferRange>(api, "glMapBufferRange");
    install<&G::pauseTransformFeedback>(api, "glPauseTransformFeedback");
    install<&G::readBuffer>(api, "glReadBuffer");
    install<&G::renderbufferStorageMultisample>(api, "glRenderbufferStorageMultisample");
    install<&G::resumeTransformFeedback>(api, "glResumeTransformFeedback");
    install<&G::samplerParameterf>(api, "glSamplerParameterf");
    install<&G::samplerParameteri>(api, "glSamplerParameteri");
    install<&G::texImage3D>(api, "glTexImage3D");
    install<&G::texStorage2D>(api, "glTexStorage2D");
    install<&G::texStorage3D>(api, "glTexStorage3D");
    install<&G::texSubImage3D>(api, "glTexSubImage3D");
    install<&G::transformFeedbackVaryings>(api, "glTransformFeedbackVaryings");
    install<&G::uniform1ui>(api, "glUniform1ui");
    install<&G::uniform1uiv>(api, "glUniform1uiv");
    install<&G::uniform2ui>(api, "glUniform2ui");
    install<&G::uniform2uiv>(api, "glUniform2uiv");
    install<&G::uniform3ui>(api, "glUniform3ui");
    install<&G::uniform3uiv>(api, "glUniform3uiv");
    install<&G::uniform4ui>(api, "glUniform4ui");
    install<&G::uniform4uiv>(api, "glUniform4uiv");
    install<&G::uniformBlockBinding>(api, "glUniformBlockBinding");
    install<&G::uniformMatrix2x3fv>(api, "glUniformMatrix2x3fv");
    install<&G::uniformMatrix2x4fv>(api, "glUniformMatrix2x4fv");
    install<&G::uniformMatrix3x2fv>(api, "glUniformMatrix3x2fv");
    install<&G::uniformMatrix3x4fv>(api, "glUniformMatrix3x4fv");
    install<&G::uniformMatrix4x2fv>(api, "glUniformMatrix4x2fv");
    install<&G::uniformMatrix4x3fv>(api, "glUniformMatrix4x3fv");
    install<&G::unmapBuffer>(api, "glUnmapBuffer");
    install<&G::vertexAttribDivisor>(api, "glVertexAttribDivisor");
    install<&G::vertexAttribI4i>(api, "glVertexAttribI4i");
    install<&G::vertexAttribI4ui>(api, "glVertexAttribI4ui");
    install<&G::vertexAttribIPointer>(api, "glVertexAttribIPointer");
    install<&G::waitSync>(api, "glWaitSync");
    // Treats the table as an array of same-sized function pointers; if one slot is added to it
    // without an install line here, s_installed comes out one short of slots, and the message is
    // printed before aborting.
    constexpr size_t slots = sizeof(platform::GLApi) / sizeof(void (*)());
    if (static_cast<size_t>(s_installed) != slots) {
        std::fprintf(
            stderr, "GLCallRecorder: %d of the %zu GL table entries are recorded\n", s_installed, slots);
        std::abort();
    }
}

} // namespace

// Prints each argument with "%.9g", up to nine significant digits. For example,
// glCall("glBindBuffer", GL_ARRAY_BUFFER, 3) prints as "glBindBuffer(34962, 3)".
std::string GLCall::text() const
{
    std::string out = name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%.9g", args[i]);
        // The separator goes only before the second and later arguments, so a call without
        // arguments prints as "name()".
        out += i ? ", " : "";
        out += number;
    }
    return out + ")";
}

// googletest looks for PrintTo to show a GLCall in failure messages, so mismatched expectations
// appear as readable call text.
void PrintTo(const GLCall& call, std::ostream* out)
{
    *out << call.text();
}

GLCallRecorder::GLCallRecorder()
{
    // A second recorder would save the first one's wrapped table and overwrite the shared Entry
    // state, so it is stopped outright.
    if (s_active) {
        std::fprintf(stderr, "GLCallRecorder: only one recorder at a time\n");
        std::abort();
    }
    // Bringing the display up first means that entries it loads are already in the table before it
    // is saved and wrapped; entries filled in later would bypass the recorder.
    platform::glDisplay();
    // The copy is taken before installAll, so it holds the unwrapped pointers that the destructor
    // restores.
    m_saved = platform::glApi;
    installAll(platform::glApi);
    // Set last, so calls made while the table is being wrapped are not recorded.
    s_active = this;
}

GLCallRecorder::~GLCallRecorder()
{
    // Restoring the whole table removes every wrapper at once; clearing s_active afterwards makes
    // any wrapper still called elsewhere just forward the call.
    platform::glApi = m_saved;
    s_active = nullptr;
}

// Just the names, in call order, for comparing a sequence without its arguments.
std::vector<std::string> GLCallRecorder::names() const
{
    std::vector<std::string> out;
    out.reserve(m_calls.size());
    for (const GLCall& call : m_calls)
        out.push_back(call.name);
    return out;
}

// Keeps the calls in their recorded order; an unknown name gives an empty vector.
std::vector<GLCall> GLCallRecorder::callsNamed(std::string_view name) const
{
    std::vector<GLCall> out;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(out),
        [&](const GLCall& call) { return call.name == name; });
    return out;
}

// Counts by exact name, so "glUniform1f" and "glUniform1fv" are counted apart.
size_t GLCallRecorder::count(std::string_view name) const
{
    return std::count_if(
        m_calls.begin(), m_calls.end(), [&](const GLCall& call) { return call.name == name; });
}

GLCallRecorder* GLCallRecorder::active()
{
    return s_active;
}

// The name from the entry is copied into the GLCall's std::string; the argument vector is moved
// in.
void GLCallRecorder::record(const char* name, std::vector<double> args)
{
    m_calls.push_back(GLCall { name, std::move(args) });
}

// Errors are handed out first in, first out, one per glGetError call. Returns false and leaves
// error untouched when none are queued, which sends that call on to GL.
bool GLCallRecorder::takeInjectedError(GLenum& error)
{
    if (m_injectedErrors.empty())
        return false;
    error = m_injectedErrors.front();
    m_injectedErrors.pop_front();
    return true;
}

} // namespace vesko::test
