#pragma once

#include <GLES2/gl2.h>
#include <GLES3/gl3.h>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/TexturePixels.h"
#include "rt2/graphics/webgl/WebGLObject.h"
#include "rt2/graphics/webgl/WebGLRenderingContextBase.h"
#include "rt2/script/TypedArrayViews.h"

namespace vesko {

class Image;
class WebGLExtensionRegistry;
class WebGLQuery;

// WebGL constants that OpenGL ES 2 headers do not define.
constexpr GLenum GL_UNPACK_FLIP_Y_WEBGL = 0x9240;
constexpr GLenum GL_UNPACK_PREMULTIPLY_ALPHA_WEBGL = 0x9241;
constexpr GLenum GL_CONTEXT_LOST_WEBGL = 0x9242;
constexpr GLenum GL_UNPACK_COLORSPACE_CONVERSION_WEBGL = 0x9243;
constexpr GLenum GL_BROWSER_DEFAULT_WEBGL = 0x9244;
constexpr GLenum GL_DEPTH_STENCIL_WEBGL = 0x84F9;
constexpr GLenum GL_DEPTH_STENCIL_ATTACHMENT_WEBGL = 0x821A;
constexpr GLenum GL_HALF_FLOAT_WEBGL = 0x8D61;
constexpr GLenum GL_UNSIGNED_INT_24_8_WEBGL = 0x84FA;
constexpr GLenum GL_MIN_EXT_WEBGL = 0x8007;
constexpr GLenum GL_MAX_EXT_WEBGL = 0x8008;
constexpr GLenum GL_FRAGMENT_SHADER_DERIVATIVE_HINT_WEBGL = 0x8B8B;
constexpr GLenum GL_VERTEX_ARRAY_BINDING_WEBGL = 0x85B5;
constexpr GLenum GL_UNMASKED_VENDOR_WEBGL = 0x9245;
constexpr GLenum GL_UNMASKED_RENDERER_WEBGL = 0x9246;
constexpr GLenum GL_DEPTH_CLAMP_WEBGL = 0x864F;
constexpr GLenum GL_POLYGON_OFFSET_CLAMP_WEBGL = 0x8E1B;
constexpr GLenum GL_CLIP_ORIGIN_WEBGL = 0x935C;
constexpr GLenum GL_CLIP_DEPTH_MODE_WEBGL = 0x935D;
constexpr GLenum GL_NEGATIVE_ONE_TO_ONE_WEBGL = 0x935E;
constexpr GLenum GL_ZERO_TO_ONE_WEBGL = 0x935F;
constexpr GLenum GL_LOWER_LEFT_WEBGL = 0x8CA1;
constexpr GLenum GL_UPPER_LEFT_WEBGL = 0x8CA2;
// EXT_sRGB's unsized formats (OpenGL ES 3.0 has the sized SRGB8 and SRGB8_ALPHA8 behind them).
constexpr GLenum GL_SRGB_EXT_WEBGL = 0x8C40;
constexpr GLenum GL_SRGB_ALPHA_EXT_WEBGL = 0x8C42;
constexpr GLenum GL_SRC1_COLOR_WEBGL = 0x88F9;
constexpr GLenum GL_SRC1_ALPHA_WEBGL = 0x8589;
constexpr GLenum GL_ONE_MINUS_SRC1_COLOR_WEBGL = 0x88FA;
constexpr GLenum GL_ONE_MINUS_SRC1_ALPHA_WEBGL = 0x88FB;
constexpr GLenum GL_MAX_DUAL_SOURCE_DRAW_BUFFERS_WEBGL = 0x88FC;
constexpr GLenum GL_CLIP_DISTANCE0_WEBGL = 0x3000;
constexpr GLenum GL_MAX_CLIP_DISTANCES_WEBGL = 0x0D32;
constexpr GLenum GL_MAX_CULL_DISTANCES_WEBGL = 0x82F9;
constexpr GLenum GL_MAX_COMBINED_CLIP_AND_CULL_DISTANCES_WEBGL = 0x82FA;

// Whether a blend factor reads the fragment shader's second colour (dual-source blending).
bool isSecondSourceFactor(GLenum factor);
// The texture target a sampler type samples (TEXTURE_2D for sampler2D, isampler2D and
// sampler2DShadow, ...); 0 for a type that is no sampler.
GLenum samplerTarget(GLenum samplerType);

// A WebGL 1.0 context over OpenGL ES 2 (https://registry.khronos.org/webgl/specs/1.0/).
//
// It draws through a GL context: the main screen context directly, or a child context in the
// main context's share group that renders into an offscreen framebuffer whose colour
// attachment is this context's drawing-buffer texture. Every call first makes that GL context
// current, validates what WebGL must validate, calls GL and records its state changes in the
// GL context's mirror.
//
// Validation failures log "WebGL.<call>: Error(<GL error name>): <detail>" at ERROR, record the
// error for getError (each kind of error once, in the order they came, until read, as browsers keep
// them) and return without a GL call; getError answers recorded errors before GL's. A buggy game
// never crashes the runtime: every size, count and pointer from the script is checked before
// GL reads it. Main thread only.
class WebGLRenderingContext : public WebGLRenderingContextBase {
public:
    // Attribute bits of the creation attributes.
    static constexpr int kAttributeAlpha = 1;
    static constexpr int kAttributeAntialias = 2;
    static constexpr int kAttributeDepth = 4;
    static constexpr int kAttributeStencil = 8;
    static constexpr int kDefaultAttributes = 7;
    static constexpr int kAttributePreserveDrawingBuffer = 16;
    // Set when premultipliedAlpha is false: the drawing buffer's colour is not multiplied by
    // its alpha.
    static constexpr int kAttributeUnpremultiplied = 32;

    // A context for `canvas`, of the canvas's size; the main canvas's context attaches to the
    // main GL context at once, others on first use. Without a canvas (a context of the runtime's
    // own), the context draws on the screen at the given size.
    WebGLRenderingContext(HTMLCanvasElement* canvas, int contextAttributes, int width = 1, int height = 1);
    // Makes canvas elements create this context for getContext("webgl").
    static void registerCanvasFactory();
    ~WebGLRenderingContext() override;

    void createScriptObject(JSContextRef context) override;

    // ---- Rendering-context operations ----
    void resize(int width, int height) override;
    std::string toDataURL() override;
    std::string toJpegDataURL(float quality) override;
    void makeCurrent() override;
    void copyToTexture(GLuint texture, GLenum target, GLint level, GLenum internalFormat) override;
    // A canvas of its own (not the screen's) copies its framebuffer as GL lays it out.
    bool copiesRowsBottomUp() const override { return m_glContext && m_glContext->parent(); }
    void copySubImage(GLuint texture, GLenum target, GLint level, GLint xOffset, GLint yOffset) override;
    bool holdsPremultipliedAlpha() const override
    {
        return (m_contextAttributes & kAttributeUnpremultiplied) == 0;
    }
    bool isOpaque() const override { return (m_contextAttributes & kAttributeAlpha) == 0; }
    ObjectRef<WebGLTexture> getSnapshotTexture() override;
    ObjectRef<WebGLTexture> presentedPicture(bool shown) override;
    bool hasNewPicture() const override { return m_drawnSincePresent; }
    bool keepsPresentedPicture() const override
    {
        return !m_contextLost
            && ((m_contextAttributes & kAttributePreserveDrawingBuffer) != 0 || m_shownPicture);
    }
    int getVersion() override { return m_version; }
    bool isWebGL2() const { return m_version == 2; }
    // Null: the main GL context, or a new child of it when the main context already has a user
    // (or in run mode 1).
    void attachGLContext(GLContext* gl) override;

    // Makes this context the one the screen presents.
    void drawToDrawingBuffer();
    // The attributes the context has: antialias only where the GL context can multisample.
    int getContextAttributes() const
    {
        return multisamples() ? m_contextAttributes : m_contextAttributes & ~kAttributeAntialias;
    }
    // The samples of an antialiased drawing buffer, 0 when it is not multisampled.
    int multisamples() const;
    // Whether antialiased drawing buffers are multisampled (the runtime's option webglAntialias
    // turns it off where it costs too much); contexts made from then on follow.
    static void setMultisamplingAllowed(bool allowed);

    GLContext* glContext() const { return m_glContext.get(); }
    int canvasWidth() const { return m_canvasWidth; }
    int canvasHeight() const { return m_canvasHeight; }
    WebGLTexture* drawingBufferTexture() const { return m_drawingBufferTexture.get(); }
    // Whether drawing lands on the screen: the screen context with its own framebuffer bound.
    bool drawsToScreen() const;
    // On the screen's GL context, the drawing buffer is the screen itself only while the canvas
    // is the main canvas, has the screen's size and is shown over the whole screen; otherwise it
    // is a framebuffer of the context's own that the screen presents scaled. Chooses between
    // the two for the canvas's current size and place (the buffer's contents go on a change).
    void chooseDrawingBuffer();
    bool drawsIntoOwnBuffer() const { return m_ownFramebuffer != 0; }
    // The frame loop's present: the screen shows this context's own buffer, if it has one.
    void prepareForPresent() override;
    // The screen shows the resolved picture of a multisampled buffer.
    void beforePresent() override { resolveDrawingBuffer(); }
    // After the screen presented: a buffer that is not preserved starts the next frame cleared.
    void afterPresent() override;
    // The end of a frame for the canvases of the page that the screen does not present: each
    // one drawn into since the last frame was shown with the frame, so a buffer that is not
    // preserved starts the next frame cleared, as the screen's own does.
    static void presentPageCanvases();
    // Whether the screen shows canvases over the main one: a main canvas drawing straight onto
    // the screen then keeps a copy of each picture it presents, to show it again under them.
    static void setCanvasOverlaysShown(bool shown);

    // ---- Buffers ----
    ObjectRef<WebGLBuffer> createBuffer();
    void bindBuffer(GLenum target, WebGLBuffer* buffer);
    // A number allocates that many bytes; a typed array or ArrayBuffer uploads its bytes; any
    // other value does nothing.
    void bufferData(GLenum target, const ScriptValue& data, GLenum usage);
    void bufferDataBytes(GLenum target, const void* bytes, size_t byteLength, GLenum usage);
    void bufferDataSize(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
    void bufferSubData(GLenum target, int64_t offset, const void* bytes, size_t byteLength);
    void deleteBuffer(WebGLBuffer* buffer);
    bool isBuffer(WebGLBuffer* buffer);
    GLint getBufferParameter(GLenum target, GLenum pname);
    // The script's getBufferParameter: a number, or null with the error for what WebGL refuses.
    ScriptValue queryBufferParameter(GLenum target, GLenum pname);

    // ---- Framebuffers and renderbuffers ----
    ObjectRef<WebGLFramebuffer> createFramebuffer();
    ObjectRef<WebGLRenderbuffer> createRenderbuffer();
    void bindFramebuffer(GLenum target, WebGLFramebuffer* framebuffer);
    void bindRenderbuffer(GLenum target, WebGLRenderbuffer* renderbuffer);
    void deleteFramebuffer(WebGLFramebuffer* framebuffer);
    void deleteRenderbuffer(WebGLRenderbuffer* renderbuffer);
    void framebufferRenderbuffer(
        GLenum target, GLenum attachment, GLenum renderbufferTarget, WebGLRenderbuffer* renderbuffer);
    void framebufferRenderbufferById(
        GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer);
    void framebufferTexture2D(
        GLenum target, GLenum attachment, GLenum textureTarget, WebGLTexture* texture, GLint level);
    GLenum checkFramebufferStatus(GLenum target);
    void renderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height);
    GLint getRenderbufferParameter(GLenum target, GLenum pname);
    ScriptValue queryRenderbufferParameter(GLenum target, GLenum pname);
    // The attached object (OBJECT_NAME) or a number; null when nothing answers.
    virtual ScriptValue getFramebufferAttachmentParameter(GLenum target, GLenum attachment, GLenum pname);
    bool isFramebuffer(WebGLFramebuffer* framebuffer);
    bool isRenderbuffer(WebGLRenderbuffer* renderbuffer);

    // ---- Textures ----
    ObjectRef<WebGLTexture> createTexture();
    void bindTexture(GLenum target, WebGLTexture* texture);
    void deleteTexture(WebGLTexture* texture);
    bool isTexture(WebGLTexture* texture);
    void texParameterf(GLenum target, GLenum pname, GLfloat value);
    void texParameteri(GLenum target, GLenum pname, GLint value);
    void generateMipmap(GLenum target);
    GLint getTexParameter(GLenum target, GLenum pname);
    ScriptValue queryTexParameter(GLenum target, GLenum pname);
    void compressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
        GLsizei height, GLint border, const void* data, size_t byteLength);
    void compressedTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLsizei width,
        GLsizei height, GLenum format, const void* data, size_t byteLength);
    void copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
        GLsizei height, GLint border);
    void copyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y,
        GLsizei width, GLsizei height);
    // From memory; null pixels allocate storage only (texImage2D) or do nothing (texSubImage2D).
    virtual void texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
        GLint border, GLenum format, GLenum type, const void* pixels, size_t byteLength);
    virtual void texSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLsizei width,
        GLsizei height, GLenum format, GLenum type, const void* pixels, size_t byteLength);
    // glTexImage2D with a warning (never a refusal) for sizes beyond the device's limit.
    void texImage2DChecked(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
        GLint border, GLenum format, GLenum type, const void* pixels);
    // WebGL 1's unsized formats that GL's OpenGL ES 3.0 context takes in their sized form.
    static void webgl1FormatForGL(GLint& internalFormat, GLenum& format, GLenum& type);
    // What GL is given for a WebGL 1 upload: the formats of webgl1FormatForGL, and for RGB float
    // pixels RGBA ones in `rgba` (alpha 1; for no pixels, zeros), which are returned instead of
    // `pixels`.
    const void* pixelsForGL(GLint& internalFormat, GLenum& format, GLenum& type, GLsizei width,
        GLsizei height, const void* pixels, std::vector<float>& rgba);
    // The swizzle of the texture bound at `target` (a texture target or a cube face) that shows
    // WebGL 1's float luminance and alpha images, stored as red and green, as those formats:
    // set for an upload of such an image, taken off again for any other.
    void swizzleForWebGL1(GLenum target, GLenum format, GLenum type);
    // The element type of the typed array the next texImage2D or texSubImage2D from memory reads
    // (set by the binding around the call; None where the caller has no view).
    void setUploadViewType(ElementType type) { m_uploadViewType = type; }
    // WebGL's rule: the view's element type matches the upload's type, or INVALID_OPERATION.
    bool checkUploadViewType(const char* call, GLenum type);
    void texImage2D_image(
        GLenum target, GLint level, GLint internalFormat, GLenum format, GLenum type, Image* image);
    void texSubImage2D_image(
        GLenum target, GLint level, GLint xOffset, GLint yOffset, GLenum format, GLenum type, Image* image);
    // From 8-bit RGBA pixels (image data, a bitmap, a canvas read back), converted as the
    // unpack settings and the upload's format and type ask.
    void texImage2D_rgba(GLenum target, GLint level, GLint internalFormat, GLenum format, GLenum type,
        const RgbaPixels& pixels);
    void texSubImage2D_rgba(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLenum format,
        GLenum type, const RgbaPixels& pixels);
    // From another canvas: its rendering context (when it has one) copies its pixels.
    void texImage2D_canvas(GLenum target, GLint level, GLint internalFormat, GLenum format, GLenum type,
        HTMLCanvasElement* canvas);
    void texSubImage2D_canvas(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLenum format,
        GLenum type, HTMLCanvasElement* canvas);

    // ---- Shaders and programs ----
    ObjectRef<WebGLShader> createShader(GLenum type);
    void shaderSource(WebGLShader* shader, const std::string& source);
    void compileShader(WebGLShader* shader);
    ObjectRef<WebGLProgram> createProgram();
    void attachShader(WebGLProgram* program, WebGLShader* shader);
    void detachShader(WebGLProgram* program, WebGLShader* shader);
    void linkProgram(WebGLProgram* program);
    void useProgram(WebGLProgram* program);
    void deleteProgram(WebGLProgram* program);
    void deleteShader(WebGLShader* shader);
    void validateProgram(WebGLProgram* program);
    GLint getProgramParameter(WebGLProgram* program, GLenum pname);
    GLint getShaderParameter(WebGLShader* shader, GLenum pname);
    // The script's forms: booleans for the statuses, numbers for counts and types, null with
    // the error for anything else.
    ScriptValue queryProgramParameter(WebGLProgram* program, GLenum pname);
    ScriptValue queryShaderParameter(WebGLShader* shader, GLenum pname);
    // The attached shaders (an empty list for none); null for no program.
    ScriptValue getAttachedShaders(WebGLProgram* program);
    std::string getShaderSource(WebGLShader* shader);
    // The uniform's value as WebGL gives it (a number, boolean or typed array of its type);
    // `type` receives the uniform's GL type, 0 when the location names no uniform.
    ScriptValue getUniform(WebGLProgram* program, GLint location, GLenum& type);
    ScriptValue getVertexAttrib(GLuint index, GLenum pname);
    std::string getProgramInfoLog(WebGLProgram* program);
    std::string getShaderInfoLog(WebGLShader* shader);
    bool getActiveAttrib(WebGLProgram* program, GLuint index, GLState::ActiveInfo& info);
    bool getActiveUniform(WebGLProgram* program, GLuint index, GLState::ActiveInfo& info);
    GLint getAttribLocation(WebGLProgram* program, const std::string& name);
    void bindAttribLocation(WebGLProgram* program, GLuint index, const std::string& name);
    // Null for a name the program does not have, else the location's number: the program's
    // link serial and the GL location plus one (see uniformLocation).
    ScriptValue getUniformLocation(WebGLProgram* program, const std::string& name);
    static double uniformLocationNumber(const WebGLProgram& program, GLint location);
    // The GL location of a location's number for `program` (the current program when null):
    // -1 for 0 (a null location, which GL ignores), -2 for a location of another program or of
    // an earlier link, which GL refuses with INVALID_OPERATION. A number without a serial is a
    // GL location plus one (the GLBatch stream's), taken as it is.
    GLint uniformLocation(double number, const WebGLProgram* program = nullptr) const;
    struct PrecisionFormat {
        GLint rangeMin { 0 };
        GLint rangeMax { 0 };
        GLint precision { 0 };
    };
    PrecisionFormat getShaderPrecisionFormat(GLenum shaderType, GLenum precisionType);
    bool isProgram(WebGLProgram* program);
    bool isShader(WebGLShader* shader);

    // ---- Uniforms and vertex attributes (GL locations) ----
    void uniform1f(GLint location, GLfloat x);
    void uniform2f(GLint location, GLfloat x, GLfloat y);
    void uniform3f(GLint location, GLfloat x, GLfloat y, GLfloat z);
    void uniform4f(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
    void uniform1i(GLint location, GLint x);
    void uniform2i(GLint location, GLint x, GLint y);
    void uniform3i(GLint location, GLint x, GLint y, GLint z);
    void uniform4i(GLint location, GLint x, GLint y, GLint z, GLint w);
    // n is the element count of the script's array; vectors get n / size of them.
    void uniformfv(int size, GLint location, const GLfloat* data, size_t n);
    void uniformiv(int size, GLint location, const GLint* data, size_t n);
    void uniformMatrixfv(int size, GLint location, bool transpose, const GLfloat* data, size_t n);
    void vertexAttrib1f(GLuint index, GLfloat x);
    void vertexAttrib2f(GLuint index, GLfloat x, GLfloat y);
    void vertexAttrib3f(GLuint index, GLfloat x, GLfloat y, GLfloat z);
    void vertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
    void vertexAttribfv(int size, GLuint index, const GLfloat* data, size_t n);
    void enableVertexAttribArray(GLuint index);
    void disableVertexAttribArray(GLuint index);
    void vertexAttribPointer(
        GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride, int64_t offset);
    int64_t getVertexAttribOffset(GLuint index, GLenum pname);

    // ---- Vertex array objects (OES_vertex_array_object) ----
    // OES_vertex_array_object's calls; WebGL 2 has them without the extension.
    ObjectRef<WebGLVertexArrayObject> createVertexArray();
    // EXT_disjoint_timer_query (WebGL 1): one TIME_ELAPSED_EXT query at a time and TIMESTAMP_EXT
    // counters; results reach scripts only after they returned to the event loop (the built-in
    // script holds them back).
    ObjectRef<WebGLQuery> createQueryEXT();
    void deleteQueryEXT(WebGLQuery* query);
    bool isQueryEXT(WebGLQuery* query);
    void beginQueryEXT(GLenum target, WebGLQuery* query);
    void endQueryEXT(GLenum target);
    bool queryCounterEXT(WebGLQuery* query, GLenum target);
    ScriptValue getQueryEXT(GLenum target, GLenum pname);
    ScriptValue getQueryObjectEXT(WebGLQuery* query, GLenum pname);
    // What an extension object of a lost context makes: an array that never becomes valid.
    ObjectRef<WebGLVertexArrayObject> createLostVertexArray();
    void deleteVertexArray(WebGLVertexArrayObject* array);
    bool isVertexArray(WebGLVertexArrayObject* array);
    void bindVertexArray(WebGLVertexArrayObject* array);

    // ---- Drawing ----
    void clear(GLbitfield mask);
    void drawArrays(GLenum mode, GLint first, GLsizei count);
    void drawElements(GLenum mode, GLsizei count, GLenum type, int64_t offset);
    void finish();
    void flush();

    // ---- State ----
    void enable(GLenum cap);
    void disable(GLenum cap);
    bool isEnabled(GLenum cap);
    GLenum getError();
    void blendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void blendEquation(GLenum mode);
    void blendEquationSeparate(GLenum modeRGB, GLenum modeAlpha);
    void blendFunc(GLenum src, GLenum dst);
    void blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
    void colorMask(bool r, bool g, bool b, bool a);
    void cullFace(GLenum mode);
    void frontFace(GLenum mode);
    void clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void clearDepth(GLfloat depth);
    void clearStencil(GLint s);
    void depthFunc(GLenum func);
    void depthMask(bool flag);
    void depthRange(GLfloat zNear, GLfloat zFar);
    void lineWidth(GLfloat width);
    void polygonOffset(GLfloat factor, GLfloat units);
    void sampleCoverage(GLfloat value, bool invert);
    void stencilFunc(GLenum func, GLint ref, GLuint mask);
    void stencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask);
    void stencilMask(GLuint mask);
    void stencilMaskSeparate(GLenum face, GLuint mask);
    void stencilOp(GLenum fail, GLenum zfail, GLenum zpass);
    void stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass);
    void hint(GLenum target, GLenum mode);
    void activeTexture(GLenum texture);
    void pixelStorei(GLenum pname, GLint value);
    void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void scissor(GLint x, GLint y, GLsizei width, GLsizei height);

    // ---- Extensions and parameters ----
    // Whether the script asked for the extension (getExtension) on this context.
    bool extensionEnabled(int id) const
    {
        return id >= 0 && static_cast<size_t>(id) < m_enabledExtensions.size()
            && m_enabledExtensions.test(id);
    }
    // Enables every extension the device supports, for the runtime's own contexts.
    // The runtime's own renderers draw through a context too: WebGL 1's rule that some textures
    // sample black is for pages, not for the runtime's textures, which it sets up through GL.
    void setRuntimeRenderer() { m_runtimeRenderer = true; }
    void enableSupportedExtensions();
    // WEBGL_lose_context: a lost context ignores every call until it is restored. Both answer
    // whether the context changed; losing a lost context, restoring a live one or restoring
    // when not `allowed` (the lost event's default was not prevented) records INVALID_OPERATION.
    bool loseContext();
    bool restoreContext(bool allowed = true);
    // The canvas's document went: lost, and its GL objects released now where it draws through
    // a GL context of its own.
    void documentGone() override;
    bool isContextLost() { return m_contextLost; }
    // The times the context was restored after a loss.
    GLint restoreCount() { return static_cast<GLint>(m_restoreCount); }
    WebGLExtensionRegistry& getExtensionRegistry();
    int getExtensionId(const std::string& name);
    // A new extension object, or null with a warning for an extension this device lacks.
    ScriptValue getExtension(const std::string& name);
    std::vector<std::string> getSupportedExtensions();
    virtual ScriptValue getParameter(GLenum pname);

    // ---- Pixel read-back ----
    // `destination` is the script's view: its bytes, byte length and element type.
    void readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
        void* destination, size_t byteLength, ElementType elementType);
    void readPixelsNative(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
        void* pixels, size_t byteLength, ElementType elementType);
    // The path of a new temporary image file of a region of the pixels; "" when reading or
    // saving failed.
    std::string toTempFilePathSync(GLint x, GLint y, GLsizei width, GLsizei height, int destWidth,
        int destHeight, bool jpeg, float quality);

    // Allocates the drawing-buffer texture at the canvas size and attaches it.
    void attachDrawingBufferTexture();

    bool unpackFlipY() const { return m_unpackFlipY; }
    // unpackColorSpace: "display-p3" (true) or "srgb". Pictures from the page (images, canvases,
    // videos, image data) are converted to it as they are uploaded.
    void setUnpackDisplayP3(bool displayP3) { m_unpackDisplayP3 = displayP3; }
    bool unpackPremultiplyAlpha() const { return m_unpackPremultiplyAlpha; }
    int maxTextureSize() const { return m_maxTextureSize; }
    // Whether the image's sides are within the maximum texture size.
    bool fitsTexture(const Image& image) const;
    // For tests: a GL extension list to answer from instead of the driver's.
    static void setExtensionStringForTesting(const char* extensions);
    // Whether GL keeps buffer reads in range, so that element draws skip the index scan.
    bool robustAccess() const { return m_robustAccess; }
    void setRobustAccessForTesting(bool robust) { m_robustAccess = robust; }

    // Reports a validation error found by the script bindings (an argument WebGL refuses).
    void reportScriptError(const char* call, GLenum error, const char* detail)
    {
        if (begin())
            reportError(call, error, detail);
    }

    // ---- Instanced drawing (ANGLE_instanced_arrays; WebGL 2 without the extension) ----
    void drawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instanceCount);
    void drawElementsInstanced(
        GLenum mode, GLsizei count, GLenum type, int64_t offset, GLsizei instanceCount);
    void vertexAttribDivisor(GLuint index, GLuint divisor);
    // ---- Multi-draw (WEBGL_multi_draw) ----
    // One of a multi-draw's lists: the elements of a script's Int32Array, and where the draws'
    // entries start in it (a number as the IDL's unsigned long long takes it, checked here).
    struct DrawList {
        const int32_t* data { nullptr };
        size_t size { 0 };
        double offset { 0 };
    };
    // `drawcount` draws of the lists' entries from their offsets, each checked as drawArrays
    // (drawArraysInstanced, given `instanceCounts`) checks it, all of them before the first is
    // drawn: one that does not pass leaves them all undrawn. gl_DrawID is each draw's index.
    void multiDrawArrays(
        GLenum mode, DrawList firsts, DrawList counts, const DrawList* instanceCounts, GLsizei drawcount);
    // The same of drawElements (drawElementsInstanced, given `instanceCounts`).
    void multiDrawElements(GLenum mode, DrawList counts, GLenum type, DrawList offsets,
        const DrawList* instanceCounts, GLsizei drawcount);
    // ---- Draw buffers (WEBGL_draw_buffers; WebGL 2 without the extension) ----
    void drawBuffers(const std::vector<GLenum>& buffers);
    // ---- Rasterisation extensions (EXT_polygon_offset_clamp, EXT_clip_control) ----
    void polygonOffsetClamp(GLfloat factor, GLfloat units, GLfloat clamp);
    void clipControl(GLenum origin, GLenum depth);
    // ---- Per-draw-buffer blending (OES_draw_buffers_indexed) ----
    void enablei(GLenum target, GLuint index);
    void disablei(GLenum target, GLuint index);
    void blendEquationi(GLuint index, GLenum mode);
    void blendEquationSeparatei(GLuint index, GLenum modeRGB, GLenum modeAlpha);
    void blendFunci(GLuint index, GLenum src, GLenum dst);
    void blendFuncSeparatei(GLuint index, GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
    void colorMaski(GLuint index, bool r, bool g, bool b, bool a);
    // The blend state and colour mask of draw buffer `index` (getIndexedParameter's BLEND_*,
    // COLOR_WRITEMASK); null with the error when the name or index is not one to ask for.
    ScriptValue getDrawBufferParameter(GLenum pname, GLuint index);
    // WEBGL_debug_shaders: the source GL compiled the last time the shader compiled; "" before.
    std::string getTranslatedShaderSource(WebGLShader* shader);

protected:
    // The source in the colour space of unpackColorSpace: itself, or a converted copy in `converted`.
    RgbaPixels inUnpackColorSpace(const RgbaPixels& source, std::vector<uint8_t>& converted) const;
    // A context of WebGL `version` (1 or 2).
    WebGLRenderingContext(
        HTMLCanvasElement* canvas, int contextAttributes, int version, int width, int height);

    // Another context takes the main GL context over: a context that drew straight through it
    // (an engine's probe, a replaced main canvas) lets go and, on its next call, goes on
    // offscreen in a child context of its own with fresh state.
    static void takeScreenFrom(GLContextUser* previous, WebGLRenderingContext* taker);
    void leaveMainContext();
    // The GL context's teardown of its children: every context drawing through a child of
    // `parent` deletes it first.
    static void releaseChildrenOf(GLContext* parent);
    // Lets go of the GL context (deleting an own child context) and the objects bound in it.
    void releaseGLContext();

    void initDefaults();
    // GL state back to the WebGL defaults: a GL context that another context drew through
    // keeps none of that context's state.
    void resetGLState();
    void releaseOwnBuffer();
    // Gives a texture for the drawing buffer's colour (a new one when null) the canvas's size,
    // without pixels.
    void sizeColorTexture(ObjectRef<WebGLTexture>& texture);
    // After a present of the drawing buffer that is not preserved: the texture just presented
    // becomes the shown picture, and the one shown before (or a new one) the drawing buffer.
    void swapDrawingBuffers();
    // After a present straight onto the screen: the screen's picture is copied into the shown
    // picture.
    void keepScreenPicture();
    // An offscreen (child) GL context's framebuffer gets the depth buffer the context asked for.
    void attachChildDepthBuffer();
    // An antialiased context draws into a multisampled framebuffer of the canvas's size, the
    // default framebuffer from then on; the single-sampled buffer (the screen's, one of the
    // context's own or its GL context's) takes the resolved picture.
    void setUpMultisample();
    void releaseMultisample();
    // Resolves what was drawn since the last resolve into the single-sampled buffer.
    void resolveDrawingBuffer();
    // For a read of the drawing buffer itself (a copy of the canvas): GL's read framebuffer is
    // the resolved picture while the read lasts.
    void beginDrawingBufferRead();
    void endDrawingBufferRead();
    // The drawing buffer's RGBA pixels as GL reads them (rows bottom first); false when there
    // is no GL context to read from.
    bool readDrawingBuffer(std::vector<unsigned char>& pixels);
    // The state a context had on the screen's GL context, taken along when another context takes
    // the screen over and given again to the GL context it goes on with.
    struct CarriedState;
    void carryStateAway();
    void applyCarriedState();
    // Clears the drawing buffer (colour, depth, stencil) to zeros, whatever the script's masks,
    // scissor and clear values.
    void clearDrawingBuffer();
    // Every script-facing call starts here: the GL context current, false when there is none
    // to draw through or the context was lost.
    bool begin()
    {
        if (m_contextLost)
            return false;
        makeCurrent();
        return static_cast<bool>(m_glContext);
    }
    // https://registry.khronos.org/webgl/specs/1.0/#5.14: objects made by another context are
    // refused with INVALID_OPERATION.
    bool checkOwner(const char* call, const WebGLObject* object);
    template <typename T> ObjectRef<T> own(ObjectRef<T> object)
    {
        if (object)
            object->setOwner(this, m_restoreCount);
        return object;
    }
    // The texture upload checks of WebGL (target, level, size, border, format, type and their
    // pairing, the extensions they need); reports the first failure.
    virtual bool checkTexImage(const char* call, GLenum target, GLint level, GLint internalFormat,
        int64_t width, int64_t height, GLint border, GLenum format, GLenum type);
    virtual bool checkFormatAndType(const char* call, GLenum format, GLenum type);
    // The GL source of a script's shader: the extensions the script did not enable are
    // hidden from it (their macros are undefined). Empty with `error` set for a source that
    // breaks WebGL's lexical rules or turns a disabled extension on.
    std::string shaderSourceForGL(const std::string& source, std::string& error) const;
    // The compressed formats of the compressed-texture extensions the script enabled.
    std::vector<GLenum> enabledCompressedFormats() const;
    // The block layout of a compressed format whose size rule WebGL states.
    struct CompressedBlock {
        GLsizei width = 0;
        GLsizei height = 0;
        uint64_t bytes = 0;
        bool known = false;
        // Level 0 is whole blocks wide and high (S3TC, RGTC, BPTC).
        bool wholeBlocksAtLevelZero = false;
    };
    static CompressedBlock compressedBlock(GLenum format);
    bool checkCompressedSize(
        const char* function, GLenum format, GLsizei width, GLsizei height, size_t byteLength);
    // A canvas's pixels as 8-bit RGBA, top row first; false when they cannot be read back.
    bool readCanvasPixels(RenderingContext& source, int width, int height, std::vector<uint8_t>& pixels);
    // Premultiplies a snapshot of a drawing buffer that holds straight alpha or no alpha.
    void premultiplySnapshot(GLuint texture);
    // Whether the canvas's own copy is the upload the unpack settings ask for.
    bool canvasCopiesAsIs(const RenderingContext& source, GLenum format, GLenum type) const;
    // The checks of the uniform array setters; false (with the error when there is one) when
    // the call must not go on.
    bool checkUniformArray(const char* call, GLint location, size_t n, size_t elements);
    // Clears the bound renderbuffer's new storage.
    void clearRenderbuffer(GLenum internalFormat);
    // ---- Framebuffer attachments and completeness ----
    // Records an attachment at a WebGL point of the bound framebuffer and attaches in GL.
    void setAttachment(int point, const WebGLFramebuffer::Attachment& attachment);
    void attachInGL(GLenum point, const WebGLFramebuffer::Attachment& attachment);
    // GL's depth and stencil points from WebGL's depth, stencil and depth-stencil points.
    void applyDepthStencilAttachments();
    // A deleted object leaves the bound framebuffer's points.
    void detachFromBoundFramebuffer(WebGLObject* object);
    // The bound framebuffer's status by WebGL's rules, then GL's (the default one is complete).
    virtual GLenum computeFramebufferStatus();
    // Whether reads (readPixels, copyTex*) have an image to read: WebGL 2's read buffer may name
    // none, or a colour point with nothing attached (INVALID_OPERATION; the driver does not
    // survive such a read). WebGL 1 always reads its one colour point.
    virtual bool checkReadBuffer(const char*) { return true; }
    // The same, cached until the framebuffer's attachments or their storage change.
    GLenum boundFramebufferStatus();
    // Calls that draw into or read from the bound framebuffer need it complete; reports
    // INVALID_FRAMEBUFFER_OPERATION otherwise. The default framebuffer costs one test.
    bool checkFramebufferComplete(const char* call)
    {
        return !m_framebuffer || checkFramebufferCompleteSlow(call);
    }
    bool checkFramebufferCompleteSlow(const char* call);
    // WebGL forbids feedback loops: a draw may not sample a texture that the bound framebuffer
    // renders into; reports INVALID_OPERATION when it would.
    bool checkFeedbackLoop(const char* call)
    {
        return !m_framebuffer || !m_framebuffer->hasTextureAttachment() || checkFeedbackLoopSlow(call);
    }
    bool checkFeedbackLoopSlow(const char* call);
    // Around a WebGL 1 draw: the units whose texture samples black by WebGL 1's rules (and not
    // by GL's) get a black texture for the draw, and their own back after it.
    void bindBlackForIncomplete()
    {
        if (!isWebGL2() && !m_runtimeRenderer && m_currentProgram && !m_currentProgram->samplers().empty())
            bindBlackForIncompleteSlow();
    }
    void bindBlackForIncompleteSlow();
    void restoreBlackUnits();
    bool samplesBlackInWebGL1(const WebGLTexture& texture, GLenum target) const;
    // Whether a WebGL 1 draw samples `texture` bound at `target` (a texture or a cube map) at
    // all: an incomplete one is sampled as black.
    bool isCompleteInWebGL1(const WebGLTexture& texture, GLenum target) const;
    // A 1x1 texture of (0, 0, 0, 1) for a target, made on first use.
    GLuint blackTexture(GLenum target);
    bool checkStencilFaces(const char* call);
    void levelRangeMayHaveChanged(GLenum target, GLenum pname);
    bool checkTextureParameterTarget(const char* call, GLenum target);
    bool hasUnsupportedVersion(const std::string& source) const;
    // Compiles the shader's source in GL once the validator passed it.
    void compileValidated(WebGLShader* shader);
    // What the shading-language validator says of a source as GL would compile it.
    WebGLShader::Validation validateShaderSource(GLenum type, const std::string& source) const;
    void markFrameIfOnScreen();
    GLState& ownState() const;
    // Logs the WebGL validation error line and records the error for getError.
    void reportError(const char* call, GLenum error, const char* detail);
    // Records an error for getError without a log line (GL's own, read back after a call).
    void recordError(GLenum error);
    // The whole byte size of `rows` rows of `rowBytes` padded to `alignment`, the last row
    // unpadded, as GL reads or writes them; -1 for negative sizes.
    static int64_t alignedImageSize(int64_t width, int64_t height, int64_t bytesPerPixel, int alignment);
    // What readPixels writes for a format and type: the element type its view must have and the
    // bytes it reaches with the pack parameters.
    struct ReadLayout {
        ElementType expected { ElementType::None };
        int64_t byteSize { 0 };
        const char* wrongType { nullptr };
        const char* tooSmall { nullptr };
    };
    // Checks readPixels' format, type, size and pack parameters (reporting the error) and gives
    // their layout.
    bool readPixelsLayout(GLenum format, GLenum type, GLsizei width, GLsizei height, ReadLayout& layout);
    // GL clips a read to the framebuffer in int arithmetic, which wraps when x + width or
    // y + height passes the int range (the driver then reads far outside the image). Cuts such a
    // rectangle where no framebuffer reaches, keeping the rows' length in `rowLength` (the pack
    // row length, 0 for the width); false when no pixel of it can be inside a framebuffer.
    static bool clipReadToIntRange(GLint x, GLint y, GLsizei& width, GLsizei& height, GLint& rowLength);
    // glReadPixels with the pack parameters `pack` (row length, skip pixels, skip rows; a 0 sets
    // nothing) set around it, the rectangle cut as above.
    void readPixelsClipped(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
        void* pixels, std::array<GLint, 3> pack = {});
    void applyBox(bool isViewport, GLint x, GLint y, GLsizei width, GLsizei height);

    // The texture bound to `target` (a cube face counts as its cube map) on the active unit.
    WebGLTexture* boundTexture(GLenum target) const;
    // The image copyTexImage2D and copyTexSubImage2D read (null for the drawing buffer), and
    // whether the level they write is that image (reported as an error).
    const WebGLFramebuffer::Attachment* copySource() const;
    bool checkCopyFeedback(const char* call, GLenum target, GLint level);
    // The size of the image copied from; false when it has none WebGL knows.
    bool copySourceSize(int& width, int& height) const;
    GLenum copySourceFloatType() const;
    // Whether the image copied from has the channels `format` takes from it.
    bool checkCopyChannels(const char* call, GLenum format);
    // Records the size of a level that an upload to the bound texture defined, with the
    // upload's format and type where they are known.
    void recordLevelSize(
        GLenum target, GLint level, int64_t width, int64_t height, GLenum format = 0, GLenum type = 0);
    // Whether a sub-image rectangle lies inside the bound texture's level, in 64-bit arithmetic
    // (GL's own check can overflow), and, in WebGL 1, whether `format` and `type` (when given)
    // are those the level was defined with; reports the error otherwise.
    bool checkSubImage(const char* call, GLenum target, GLint level, int64_t x, int64_t y, int64_t width,
        int64_t height, GLenum format = 0, GLenum type = 0);
    // The buffer bound to a buffer target, or null; reports INVALID_ENUM for another target.
    WebGLBuffer* boundBuffer(const char* call, GLenum target);
    // The binding of a buffer target this context takes (WebGL 2 has six more); null otherwise.
    ObjectRef<WebGLBuffer>* bufferSlot(GLenum target);
    // Whether the buffer may be bound to the target (and gives it its kind on its first binding).
    static bool takesBuffer(GLenum target, WebGLBuffer* buffer);
    // A deleted buffer leaves the indexed bindings (WebGL 2's uniform and feedback buffers).
    virtual void forgetIndexedBuffer(WebGLBuffer*) { }
    // WebGL 2: false (and INVALID_OPERATION) when `buffer` is bound for transform feedback
    // and at another binding point at once, which no call may read or write.
    virtual bool checkFeedbackConflict(const char*, const WebGLBuffer*) { return true; }
    // WebGL 2: false (and INVALID_OPERATION) when a draw would read a buffer that transform
    // feedback writes.
    virtual bool checkFeedbackBuffers(const char*) { return true; }
    // WebGL 2: every uniform block of the program in use has a buffer holding its data.
    virtual bool checkUniformBuffers(const char*) { return true; }
    // WebGL 2's draw-time check that each sampler reads a texture of its kind (float, signed or
    // unsigned integer, depth compared or not).
    virtual bool checkSamplerKinds(const char*) { return true; }
    // WebGL 2: whether transform feedback captures (active and not paused).
    virtual bool feedbackCapturing() const { return false; }
    // Draw validation: a linked program is in use, every enabled attribute has a live buffer,
    // and each one the program reads holds `vertexCount` vertices; reports INVALID_OPERATION
    // otherwise.
    // Attributes with a divisor hold `instanceCount` instances' values instead. Without
    // `checkVertices` the attributes without a divisor are not measured (element draws on a
    // robust context, where GL reads zeros past a buffer's end).
    bool checkDraw(
        const char* call, int64_t vertexCount, int64_t instanceCount = 1, bool checkVertices = true);
    // The checks drawElements and drawElementsInstanced share; the largest index drawn, or -2
    // when the call must not go on. On a robust context the indices are not read: 0 when there
    // are some to draw, -1 otherwise.
    int64_t checkElements(const char* call, GLenum mode, GLsizei count, GLenum type, int64_t offset);
    // Whether a multi-draw's list holds `drawcount` (not negative) entries from its offset
    // (INVALID_OPERATION otherwise); `entries` gets them.
    bool multiDrawEntries(
        const char* call, const DrawList& list, GLsizei drawcount, std::vector<int32_t>& entries);
    // Sets the program's gl_DrawID uniform, where it has one, to a multi-draw's draw `index`.
    void setDrawId(GLsizei index);
    // The framebuffer attachment point of an enum, -1 (and INVALID_ENUM reported) for one this
    // context does not take: the colour points past the first need WebGL 2 or WEBGL_draw_buffers.
    int attachmentPoint(const char* call, GLenum attachment);
    // FRAMEBUFFER, and in WebGL 2 READ_FRAMEBUFFER and DRAW_FRAMEBUFFER.
    bool isFramebufferTarget(GLenum target) const
    {
        return target == GL_FRAMEBUFFER
            || (isWebGL2() && (target == GL_READ_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER));
    }
    // The read framebuffer's status (WebGL 2; the draw framebuffer's in WebGL 1).
    GLenum readFramebufferStatus();
    // WebGL 2's framebuffer calls on READ_FRAMEBUFFER act on the read framebuffer: while the
    // scope lives, it is the one the records (m_framebuffer) and GL's attachment calls address.
    // GL's read binding otherwise stays the draw framebuffer, so that another user of the GL
    // context never reads through a binding its mirror does not know.
    class ReadTargetScope {
    public:
        ReadTargetScope(WebGLRenderingContext& context, GLenum target);
        ~ReadTargetScope();
        ReadTargetScope(const ReadTargetScope&) = delete;
        ReadTargetScope& operator=(const ReadTargetScope&) = delete;

    private:
        WebGLRenderingContext& m_context;
        bool m_active { false };
    };
    // WebGL 2's read framebuffer (null: the drawing buffer).
    ObjectRef<WebGLFramebuffer> m_readFramebuffer;
    // Binds GL's read framebuffer to the read framebuffer for a read (readPixels, copies, blits)
    // and back to the draw one afterwards.
    class ReadBindingScope {
    public:
        explicit ReadBindingScope(WebGLRenderingContext& context);
        ~ReadBindingScope();
        ReadBindingScope(const ReadBindingScope&) = delete;
        ReadBindingScope& operator=(const ReadBindingScope&) = delete;

    private:
        WebGLRenderingContext& m_context;
        bool m_active { false };
    };
    // WebGL 2's pixel store parameters besides the alignments: unpack row length, image height,
    // skip pixels, rows and images; pack row length, skip pixels and rows.
    GLint m_pixelStore[8] {};
    static int pixelStoreIndex(GLenum pname);
    bool isColorBufferFloatFormat(GLenum format) const;
    bool isCapability(GLenum cap) const;
    // Whether texParameter's value is one WebGL takes for the name (the ES 3 driver takes more).
    bool isTextureParameterValue(GLenum pname, GLint value) const;
    // AD-HOC: Mesa's software rasteriser widens every texel under anisotropic filtering, even
    // where a texture is drawn at its own size (a GUI's texture laid over the screen comes out
    // blurred), which other renderers and Chromium's do not: there the driver samples with an
    // anisotropy of 1, and the script reads back what it set.
    static bool anisotropyBlursUnscaled();
    // Sets EXT_texture_filter_anisotropic's parameter of the bound texture, as above.
    void setTextureAnisotropy(GLenum target, GLfloat value);
    // WebGL 2's renderbufferStorage and renderbufferStorageMultisample.
    virtual void renderbufferStorageMultisampled(
        GLenum target, GLsizei samples, GLenum internalFormat, GLsizei width, GLsizei height)
    {
    }
    // How many colour attachments and draw buffers the context offers.
    int maxDrawBuffers();
    // The GL target attachments are made on: the draw framebuffer, or (WebGL 2, for the while
    // of a call on READ_FRAMEBUFFER) the read one.
    GLenum m_attachTarget { GL_FRAMEBUFFER };
    const int m_version;
    using VertexAttribRecord = WebGLVertexAttribState;
    // Bytes of one vertex's value of an attribute of `size` components of `type`.
    static int64_t attribElementSize(GLenum type, GLint size);
    // vertexAttribPointer's and (integer) vertexAttribIPointer's checks, record and GL call.
    void recordAttribPointer(const char* call, GLuint index, GLint size, GLenum type, bool normalized,
        bool integer, GLsizei stride, int64_t offset);
    bool instancingAvailable(const char* call);
    bool checkDivisors(const char* call);
    // Gives GL the attributes' divisors for the while of one draw and takes them back to 0
    // afterwards: GL keeps divisors in its default vertex array, which the runtime's own
    // drawing (the drawing buffer's present, the 2D canvas, text) shares with this context, and
    // a divisor left there would make those draws read one value for every vertex.
    // A context that never set a divisor has none to give: its draws skip the walk over the
    // attributes.
    class DivisorScope {
    public:
        DivisorScope(const std::vector<VertexAttribRecord>& attribs, bool anySet);
        ~DivisorScope();
        DivisorScope(const DivisorScope&) = delete;
        DivisorScope& operator=(const DivisorScope&) = delete;

    private:
        uint32_t m_mask { 0 };
    };
    // Around a WebGL 1 draw or clear into a framebuffer with an RGB float image (stored as RGBA
    // of alpha 1, see pixelsForGL): alpha is not written, so that the image stays RGB to reads.
    // A context that never uploaded such an image skips the walk over the attachments.
    class RgbFloatAlphaScope {
    public:
        explicit RgbFloatAlphaScope(WebGLRenderingContext& context);
        ~RgbFloatAlphaScope();
        RgbFloatAlphaScope(const RgbFloatAlphaScope&) = delete;
        RgbFloatAlphaScope& operator=(const RgbFloatAlphaScope&) = delete;

    private:
        WebGLRenderingContext& m_context;
        bool m_active { false };
    };
    int m_rgbFloatUploads { 0 };
    // The drawing buffer's draw buffer (BACK or NONE) as drawBuffers set it.
    GLenum m_backDrawBuffer { GL_BACK };
    VertexAttribRecord* attribRecord(GLuint index);
    // The type of an attribute's current value: GL_FLOAT, or after WebGL 2's vertexAttribI4*
    // GL_INT or GL_UNSIGNED_INT. Kept for indices in range only.
    void setCurrentAttribType(GLuint index, GLenum type);
    GLenum currentAttribType(GLuint index) const
    {
        return index < m_currentAttribTypes.size() ? m_currentAttribTypes[index] : GL_FLOAT;
    }
    // WebGL 2's draw-time check that each attribute the program reads gets the type the shader
    // declares (float, int or uint), from its buffer or its current value.
    bool checkAttribTypes(const char* call);
    // What draw buffer `drawBuffer` of the bound framebuffer holds (GL_FLOAT, GL_INT,
    // GL_UNSIGNED_INT, or GL_NONE), once its status was found complete.
    GLenum drawBufferType(GLint drawBuffer) const;
    // The blend state and colour mask of each draw buffer. The calls without an index set every
    // draw buffer's; GL answers (and the state mirror keeps) draw buffer 0's.
    struct DrawBufferBlend {
        bool blend { false };
        GLenum equationRGB { GL_FUNC_ADD };
        GLenum equationAlpha { GL_FUNC_ADD };
        GLenum srcRGB { GL_ONE };
        GLenum dstRGB { GL_ZERO };
        GLenum srcAlpha { GL_ONE };
        GLenum dstAlpha { GL_ZERO };
        std::array<bool, 4> mask { true, true, true, true };
        friend bool operator==(const DrawBufferBlend&, const DrawBufferBlend&) = default;
    };
    std::array<DrawBufferBlend, WebGLFramebuffer::kColorPointCount> m_drawBufferBlend {};
    // Whether the draw buffers' states differ: GL's own calls without an index (the runtime's
    // present, a context that shares the GL context) then overwrite them, so they are issued
    // again before each draw and clear.
    bool m_drawBufferBlendSplit { false };
    GLint m_maxDualSourceDrawBuffers { 0 };
    template <typename F> void setEveryDrawBuffer(F change)
    {
        for (DrawBufferBlend& buffer : m_drawBufferBlend)
            change(buffer);
        m_drawBufferBlendSplit = false;
    }
    void noteDrawBufferBlendChange();
    void issueDrawBufferBlend();
    // The checks the blend calls share, with and without an index.
    bool checkBlendEquations(const char* call, GLenum modeRGB, GLenum modeAlpha);
    bool checkBlendFactors(const char* call, GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
    bool checkDrawBufferIndex(const char* call, GLuint index);
    // WebGL 2's draw-time check that the fragment shader writes every draw buffer that holds
    // an image, in the type the image holds.
    bool checkOutputTypes(const char* call);
    // Issues the current attribute records and element buffer to GL (a vertex array bound).
    void applyVertexArrayState();

    std::unique_ptr<WebGLExtensionRegistry> m_extensions;
    // By extension id (WebGLExtensionRegistry).
    std::bitset<128> m_enabledExtensions;
    // Unsupported extensions a page asked for, each logged once.
    std::set<std::string> m_unsupportedAsked;
    std::vector<ObjectRef<CoreObject>> m_extensionObjects;
    bool m_contextLost { false };
    // The times the context was restored after a loss: objects made before are not its own.
    uint32_t m_restoreCount { 0 };
    GLenum m_derivativeHint { GL_DONT_CARE };
    // State of the rasterisation extensions, issued again when the context moves to another GL
    // context and set back to GL's defaults when it leaves one.
    bool m_depthClamp { false };
    GLfloat m_polygonOffsetClamp { 0.0f };
    GLenum m_clipOrigin { GL_LOWER_LEFT_WEBGL };
    GLenum m_clipDepthMode { GL_NEGATIVE_ONE_TO_ONE_WEBGL };
    // The CLIP_DISTANCEi_WEBGL capabilities on, bit i for i.
    static constexpr GLenum kClipDistanceCount = 8;
    uint32_t m_clipDistances { 0 };
    void issueRasterExtensionState(bool defaults);
    GLint m_maxViewportDims[2] { 0, 0 };
    GLint m_maxTextureSize { 0 };
    // Whether GL keeps every buffer read in range (out-of-range vertices read zeros): element
    // draws then go on whatever their indices, as browsers' robust contexts do.
    bool m_robustAccess { false };
    bool m_runtimeRenderer { false };
    bool m_unpackPremultiplyAlpha { false };
    // Read back as set; uploads take images as decoded (no colour profile is applied) either way.
    GLenum m_unpackColorspaceConversion { GL_BROWSER_DEFAULT_WEBGL };
    // The errors not yet read by getError, each kind once, oldest first.
    std::vector<GLenum> m_pendingErrors;
    static constexpr int kMaxLoggedErrors = 256;
    int m_loggedErrors { 0 };
    GLfloat m_clearDepth { 1.0f };
    GLint m_clearStencil { 0 };
    bool m_depthMask { true };
    ObjectRef<WebGLProgram> m_currentProgram;
    // EXT_disjoint_timer_query's active TIME_ELAPSED_EXT query (a WebGLQuery).
    ObjectRef<WebGLObject> m_activeTimerQuery;
    ObjectRef<WebGLBuffer> m_arrayBuffer;
    ObjectRef<WebGLBuffer> m_elementArrayBuffer;
    // WebGL 2's other targets: copy read, copy write, pixel pack, pixel unpack, transform
    // feedback and uniform buffers.
    ObjectRef<WebGLBuffer> m_otherBuffers[6];
    // The GL names of the PIXEL_PACK_BUFFER and PIXEL_UNPACK_BUFFER the script has bound (WebGL 2),
    // 0 for none.
    GLuint packBufferName() const { return m_otherBuffers[2] ? m_otherBuffers[2]->name() : 0; }
    GLuint unpackBufferName() const { return m_otherBuffers[3] ? m_otherBuffers[3]->name() : 0; }
    // What each vertex attribute reads from, as the script set it: the bound vertex array's.
    std::vector<VertexAttribRecord> m_vertexAttribs;
    // Whether vertexAttribDivisor ever gave an attribute a divisor other than 0.
    bool m_divisorsSet { false };
    // Context state, not a vertex array's: see currentAttribType.
    std::vector<GLenum> m_currentAttribTypes;
    // The vertex array bound (null: the default one, whose records wait in the two fields
    // below while another is bound).
    ObjectRef<WebGLVertexArrayObject> m_vertexArray;
    std::vector<VertexAttribRecord> m_defaultVertexAttribs;
    ObjectRef<WebGLBuffer> m_defaultElementArrayBuffer;
    GLuint m_nextVertexArrayId { 1 };
    ObjectRef<WebGLRenderbuffer> m_renderbuffer;
    ObjectRef<WebGLFramebuffer> m_framebuffer;
    GLContextLink m_glContext;
    int m_contextAttributes;
    GLuint m_defaultFramebuffer { 0 };
    bool m_unpackFlipY { false };
    bool m_unpackDisplayP3 { false };
    int m_canvasWidth { 1 };
    int m_canvasHeight { 1 };
    ObjectRef<WebGLTexture> m_drawingBufferTexture;
    // The frame last handed over by presentedPicture, and whether the script drew on the
    // drawing buffer since it was last presented, handed over or cleared after a frame.
    ObjectRef<WebGLTexture> m_presentedPicture;
    bool m_drawnSincePresent { true };
    // The picture the screen presented last of a main canvas whose drawing buffer is not
    // preserved, kept while that buffer starts again cleared (null until the first present, and
    // again once the buffer changed size or went away): the screen shows it again when only the
    // canvases shown over it have new pictures.
    ObjectRef<WebGLTexture> m_shownPicture;
    // The screen context's drawing buffer of this context's own (0 while drawing straight onto
    // the screen) and its depth and stencil storage.
    std::unique_ptr<CarriedState> m_carried;
    GLuint m_ownFramebuffer { 0 };
    GLuint m_ownDepthStencil { 0 };
    GLuint m_ownStencil { 0 };
    GLuint m_black2DTexture { 0 };
    GLuint m_blackCubeTexture { 0 };
    struct BlackUnit {
        GLint unit;
        GLenum target;
        GLuint name;
    };
    // The units bindBlackForIncomplete changed for the draw under way.
    std::vector<BlackUnit> m_blackUnits;
    // The multisampled drawing buffer of an antialiased context, its storage and the buffer
    // it resolves into; dirty when drawn into since the last resolve.
    GLuint m_msaaFramebuffer { 0 };
    GLuint m_msaaColor { 0 };
    GLuint m_msaaDepthStencil { 0 };
    GLuint m_resolveFramebuffer { 0 };
    int m_msaaWidth { 0 };
    int m_msaaHeight { 0 };
    bool m_msaaDirty { false };
    int m_ownWidth { 0 };
    int m_ownHeight { 0 };
    ElementType m_uploadViewType { ElementType::None };
};

} // namespace vesko
