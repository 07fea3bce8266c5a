#include "tests/support/gl/GLCallRecorder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/gl/GLPlatform.h"

namespace vesko::test {

namespace {

GLCallRecorder* s_active = nullptr;

template <auto Member> struct Entry;

// One recording entry per table slot: records the call, then passes it to the function the
// slot held before.
template <typename R, typename... A, R (*platform::GLApi::*Member)(A...)> struct Entry<Member> {
    static inline R (*real)(A...) = nullptr;
    static inline const char* name = nullptr;

    static R call(A... args)
    {
        if (GLCallRecorder* recorder = GLCallRecorder::active()) {
            recorder->record(name, { glCallArg(args)... });
            // glGetError is the table's only entry without arguments that returns an enum.
            if constexpr (std::is_same_v<R, GLenum> && sizeof...(A) == 0) {
                GLenum error = GL_NO_ERROR;
                if (recorder->takeInjectedError(error))
                    return error;
            }
        }
        return real(args...);
    }

    static void install(platform::GLApi& api, const char* glName)
    {
        if (!(api.*Member))
            return;
        real = api.*Member;
        name = glName;
        api.*Member = &call;
    }
};

int s_installed = 0;

template <auto Member> void install(platform::GLApi& api, const char* name)
{
    Entry<Member>::install(api, name);
    ++s_installed;
}

// Every slot of the table, so that a new entry cannot slip past the recorder unnoticed.
void installAll(platform::GLApi& api)
{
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
    constexpr size_t slots = sizeof(platform::GLApi) / sizeof(void (*)());
    if (static_cast<size_t>(s_installed) != slots) {
        std::fprintf(
            stderr, "GLCallRecorder: %d of the %zu GL table entries are recorded\n", s_installed, slots);
        std::abort();
    }
}

} // namespace

std::string GLCall::text() const
{
    std::string out = name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%.9g", args[i]);
        out += i ? ", " : "";
        out += number;
    }
    return out + ")";
}

void PrintTo(const GLCall& call, std::ostream* out)
{
    *out << call.text();
}

GLCallRecorder::GLCallRecorder()
{
    if (s_active) {
        std::fprintf(stderr, "GLCallRecorder: only one recorder at a time\n");
        std::abort();
    }
    platform::glDisplay();
    m_saved = platform::glApi;
    installAll(platform::glApi);
    s_active = this;
}

GLCallRecorder::~GLCallRecorder()
{
    platform::glApi = m_saved;
    s_active = nullptr;
}

std::vector<std::string> GLCallRecorder::names() const
{
    std::vector<std::string> out;
    out.reserve(m_calls.size());
    for (const GLCall& call : m_calls)
        out.push_back(call.name);
    return out;
}

std::vector<GLCall> GLCallRecorder::callsNamed(std::string_view name) const
{
    std::vector<GLCall> out;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(out),
        [&](const GLCall& call) { return call.name == name; });
    return out;
}

size_t GLCallRecorder::count(std::string_view name) const
{
    return std::count_if(
        m_calls.begin(), m_calls.end(), [&](const GLCall& call) { return call.name == name; });
}

GLCallRecorder* GLCallRecorder::active()
{
    return s_active;
}

void GLCallRecorder::record(const char* name, std::vector<double> args)
{
    m_calls.push_back(GLCall { name, std::move(args) });
}

bool GLCallRecorder::takeInjectedError(GLenum& error)
{
    if (m_injectedErrors.empty())
        return false;
    error = m_injectedErrors.front();
    m_injectedErrors.pop_front();
    return true;
}

} // namespace vesko::test
