#pragma once

#include <GLES2/gl2.h>
#include <GLES3/gl3.h>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace vesko {

// Texture targets beyond plain ES 2, kept in the mirror for the drivers that have them.
constexpr GLenum GL_TEXTURE_3D_TARGET = 0x806F;
constexpr GLenum GL_TEXTURE_2D_ARRAY_TARGET = 0x8C1A;

// A software mirror of the OpenGL ES state the runtime changes: one per GL context, one of
// them current. The static wrappers call GL and record the change in the current mirror;
// code that calls GL itself (WebGL, GLBatch) records through the record functions. When a
// context that draws through another context's EGL context becomes current, the GL calls
// for every difference between the two mirrors are issued, so each logical context sees
// its own state on the one physical context. Main thread only.
class GLState {
public:
    static constexpr int kCapabilityCount = 9;
    static constexpr int kTextureTargetCount = 4;

    struct VertexAttrib {
        bool enabled { false };
        GLint size { 4 };
        GLenum type { GL_FLOAT };
        bool normalized { false };
        GLsizei stride { 0 };
        const void* pointer { nullptr };
        // The array buffer bound when the pointer was set: the pointer is an offset into it
        // (0: a client-memory address).
        GLuint buffer { 0 };
        // Set through vertexAttribIPointer (OpenGL ES 3): read as integers.
        bool integer { false };
    };

    // Names bound on one texture unit, in the order 2D, cube map, 3D, 2D array; 0 means no
    // binding recorded.
    struct TextureUnit {
        std::array<GLuint, kTextureTargetCount> names {};
    };

    struct StencilFace {
        GLenum func { GL_ALWAYS };
        GLint ref { 0 };
        GLuint valueMask { ~0u };
        GLuint writeMask { ~0u };
        GLenum fail { GL_KEEP };
        GLenum depthFail { GL_KEEP };
        GLenum depthPass { GL_KEEP };
    };

    struct Box {
        GLint x { 0 };
        GLint y { 0 };
        GLsizei width { -1 };
        GLsizei height { -1 };
        // A negative width or height means the box was never set.
        bool isSet() const { return width >= 0 && height >= 0; }
        friend bool operator==(const Box&, const Box&) = default;
    };

    // OpenGL ES defaults; queries the texture unit count of the current GL context.
    GLState();
    ~GLState();
    GLState(const GLState&) = delete;
    GLState& operator=(const GLState&) = delete;

    // Sizes the attribute records from GL_MAX_VERTEX_ATTRIBS of the current GL context.
    void initVertexAttribs();

    // Makes this the current mirror. With applyDifferences, first issues the GL calls that
    // turn the previous mirror's state into this one's.
    void makeCurrent(bool applyDifferences);
    static GLState* current();

    // Issues the GL calls that turn previous's state into next's; previous may be null, in
    // which case everything is issued.
    static void applyDifferences(const GLState& next, const GLState* previous);

    // Recording only (no GL call), into the current mirror; nothing without one.
    static void recordCapability(GLenum cap, bool on);
    static void recordBlendFunc(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
    static void recordColorMask(const std::array<bool, 4>& mask);
    static void recordStencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask);
    static void recordStencilOp(GLenum face, GLenum fail, GLenum zfail, GLenum zpass);
    static void recordTextureBinding(GLenum target, GLuint name);
    static GLenum cubeFaceToCubeMap(GLenum target);
    // The name recorded for a unit (an index, or GL_TEXTUREi) and target in the current
    // mirror; cube faces count as the cube map; 0 for anything else.
    static GLuint getTextureBinding(GLenum unit, GLenum target);

    // Wrappers: call GL, then record in the current mirror (recording is skipped when no
    // mirror is current, as during late tear-down).
    static void activeTexture(GLenum texture);
    static void bindTexture(GLenum target, GLuint name);
    static void bindBuffer(GLenum target, GLuint name);
    static void bindFramebuffer(GLenum target, GLuint name);
    static void bindRenderbuffer(GLenum target, GLuint name);
    static void useProgram(GLuint program);
    static void deleteBuffer(GLuint name);
    static void enable(GLenum cap);
    static void disable(GLenum cap);
    static void blendFunc(GLenum src, GLenum dst);
    static void blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
    static void clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    static void colorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
    static void cullFace(GLenum mode);
    static void frontFace(GLenum mode);
    static void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    static void scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    static void pixelStorei(GLenum pname, GLint value);
    static void stencilFunc(GLenum func, GLint ref, GLuint mask);
    static void stencilMask(GLuint mask);
    static void stencilMaskSeparate(GLenum face, GLuint mask);
    static void stencilOp(GLenum fail, GLenum zfail, GLenum zpass);
    static void stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass);
    static void enableVertexAttribArray(GLuint index);
    static void disableVertexAttribArray(GLuint index);
    static void vertexAttribPointer(
        GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer);
    static void vertexAttribIPointer(
        GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer);
    static void drawArrays(GLenum mode, GLint first, GLsizei count);
    static void drawElements(GLenum mode, GLsizei count, GLenum type, const void* offset);

    // Deleting a bound object unbinds it in GL, so these clear matching bindings of the
    // current mirror too; a stale name would otherwise be bound again on a switch.
    static void deleteFramebuffer(GLuint name);
    static void deleteRenderbuffer(GLuint name);
    static void deleteTexture(GLuint name);

    // Plain forwards.
    static void clear(GLbitfield mask);
    static void finish();
    static void flush();
    static GLenum getError();
    static void getIntegerv(GLenum pname, GLint* values);
    static const GLubyte* getString(GLenum name);
    static GLuint createProgram();
    static GLuint createShader(GLenum type);
    static void attachShader(GLuint program, GLuint shader);
    static void bindAttribLocation(GLuint program, GLuint index, const GLchar* name);
    static void shaderSource(GLuint shader, GLsizei count, const GLchar* const* strings);
    static void compileShader(GLuint shader);
    static void linkProgram(GLuint program);
    static void getProgramiv(GLuint program, GLenum pname, GLint* value);
    static void getShaderiv(GLuint shader, GLenum pname, GLint* value);
    static std::string getProgramInfoLog(GLuint program);
    static std::string getShaderInfoLog(GLuint shader);
    static GLint getUniformLocation(GLuint program, const GLchar* name);
    static void deleteProgram(GLuint program);
    static void deleteShader(GLuint shader);
    static void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
    static void uniform1i(GLint location, GLint value);
    static void uniform2fv(GLint location, GLsizei count, const GLfloat* values);
    static void uniform4fv(GLint location, GLsizei count, const GLfloat* values);
    static void texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
        GLint border, GLenum format, GLenum type, const void* pixels);
    static void texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
        GLenum format, GLenum type, const void* pixels);
    static void texParameteri(GLenum target, GLenum pname, GLint value);
    static void generateMipmap(GLenum target);
    static void copyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y,
        GLsizei width, GLsizei height);
    static void readPixels(
        GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);
    static void renderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height);
    static void framebufferRenderbuffer(
        GLenum target, GLenum attachment, GLenum rbTarget, GLuint renderbuffer);
    static void framebufferTexture2D(
        GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level);
    static GLuint genBuffer();
    static GLuint genFramebuffer();
    static GLuint genRenderbuffer();
    static GLuint genTexture();

    struct ActiveInfo {
        std::string name;
        GLenum type { 0 };
        GLint size { -1 };
    };
    static bool getActiveAttrib(GLuint program, GLuint index, ActiveInfo& info);
    static bool getActiveUniform(GLuint program, GLuint index, ActiveInfo& info);

    // Draw calls since the last present, and the count of the last presented frame.
    static unsigned drawCallCount();
    // Counts a draw made on the current context, and bounds the draws GL has queued
    // (afterDraw).
    static void countDrawCall();
    // After every draw on the current context, counted or not (instanced draws): bounds the
    // draws GL has queued (see noteUniformChange).
    static void afterDraw();
    // A uniform of the current program was set. GL's software rasteriser copies a draw's
    // uniforms into the work it queues for its threads whenever they changed since the draw
    // before (tens of kilobytes a draw), and keeps the memory of as much work as it ever had
    // queued at once: a page that sets a uniform before each of thousands of draws a frame
    // would have it grow for as long as the rasteriser falls behind (hundreds of megabytes on a
    // loaded machine). Every kDrawsPerFence such draws the current context therefore sets a
    // fence and waits for the one kFencesInFlight before it, so that at most a few thousand of
    // them are queued; draws that follow no uniform change cost the rasteriser no memory and
    // set no fence (a fence ends the rasteriser's batch, which costs draws that share their
    // state more than it saves).
    static void noteUniformChange();
    static constexpr unsigned kDrawsPerFence = 256;
    static constexpr size_t kFencesInFlight = 2;
    // The fences the current context set for that and has not waited for.
    size_t drawFencesInFlight() const { return m_drawFences.size(); }
    static unsigned lastFrameDrawCallCount();
    // Moves the running count into the last-frame count and restarts it at 0.
    static void endFrameDrawCalls();
    // Both counts back to 0, as a new runtime starts them (the draws towards a fence too).
    static void resetDrawCalls();

    // The mirrored fields.
    int unitsInUse() const { return m_unitsInUse; }
    int activeUnit() const { return m_activeUnit; }
    GLuint arrayBuffer() const { return m_arrayBuffer; }
    GLuint elementArrayBuffer() const { return m_elementArrayBuffer; }
    GLuint framebuffer() const { return m_framebuffer; }
    GLuint renderbuffer() const { return m_renderbuffer; }
    GLuint program() const { return m_program; }
    // The nine capabilities in the order BLEND, CULL_FACE, DEPTH_TEST, DITHER,
    // POLYGON_OFFSET_FILL, SAMPLE_ALPHA_TO_COVERAGE, SAMPLE_COVERAGE, SCISSOR_TEST,
    // STENCIL_TEST; -1 for anything else.
    static int capabilityIndex(GLenum cap);
    static GLenum capabilityAt(int index);
    bool isEnabled(GLenum cap) const;
    GLenum blendSrcRGB() const { return m_blendSrcRGB; }
    GLenum blendSrcAlpha() const { return m_blendSrcAlpha; }
    GLenum blendDstRGB() const { return m_blendDstRGB; }
    GLenum blendDstAlpha() const { return m_blendDstAlpha; }
    const StencilFace& stencilFront() const { return m_stencil[0]; }
    const StencilFace& stencilBack() const { return m_stencil[1]; }
    const std::array<GLfloat, 4>& clearColorValue() const { return m_clearColor; }
    const std::array<bool, 4>& colorMaskValue() const { return m_colorMask; }
    const Box& scissorBox() const { return m_scissorBox; }
    const Box& viewportBox() const { return m_viewport; }
    int vertexAttribCount() const { return m_vertexAttribCount; }
    const VertexAttrib& vertexAttrib(int index) const { return m_vertexAttribs[index]; }
    GLenum cullFaceMode() const { return m_cullFaceMode; }
    GLenum frontFaceMode() const { return m_frontFace; }
    GLint packAlignment() const { return m_packAlignment; }
    GLint unpackAlignment() const { return m_unpackAlignment; }
    int textureUnitCount() const { return m_textureUnitCount; }
    const TextureUnit& textureUnit(int index) const { return m_textureUnits[index]; }

private:
    static int textureTargetIndex(GLenum target);
    void fenceQueuedDraws();
    StencilFace* stencilFaces(GLenum face, int& count);

    int m_unitsInUse { 1 };
    int m_activeUnit { 0 };
    GLuint m_arrayBuffer { 0 };
    GLuint m_elementArrayBuffer { 0 };
    GLuint m_framebuffer { 0 };
    GLuint m_renderbuffer { 0 };
    GLuint m_program { 0 };
    std::array<bool, kCapabilityCount> m_capabilities {};
    GLenum m_blendSrcRGB { GL_ONE };
    GLenum m_blendSrcAlpha { GL_ONE };
    GLenum m_blendDstRGB { GL_ZERO };
    GLenum m_blendDstAlpha { GL_ZERO };
    // Front, back.
    std::array<StencilFace, 2> m_stencil {};
    std::array<GLfloat, 4> m_clearColor {};
    std::array<bool, 4> m_colorMask { true, true, true, true };
    Box m_scissorBox;
    Box m_viewport;
    int m_vertexAttribCount { 0 };
    std::unique_ptr<VertexAttrib[]> m_vertexAttribs;
    GLenum m_cullFaceMode { GL_BACK };
    GLenum m_frontFace { GL_CCW };
    GLint m_packAlignment { 4 };
    GLint m_unpackAlignment { 4 };
    int m_textureUnitCount { 1 };
    std::unique_ptr<TextureUnit[]> m_textureUnits;
    std::deque<GLsync> m_drawFences;
};

} // namespace vesko
