#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt2/graphics/webgl/WebGL2Objects.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"

namespace vesko {

// A WebGL 2.0 context (https://registry.khronos.org/webgl/specs/latest/2.0/) over the OpenGL ES
// 3.0 context every GL context here is. It is a WebGL 1.0 context with WebGL 2's rules where the
// two differ (buffer targets, formats, framebuffer targets, shader versions, the extension list)
// and the calls WebGL 2 adds, grouped by area in the WebGL2*.cpp files: buffers and uniform
// blocks, textures and samplers, framebuffers, queries, syncs and transform feedback.
// Validation failures are reported and recorded as in WebGL 1; what WebGL 2 leaves to OpenGL ES
// 3.0's own errors reaches getError from GL.
class WebGL2RenderingContext final : public WebGLRenderingContext {
public:
    WebGL2RenderingContext(HTMLCanvasElement* canvas, int contextAttributes, int width = 1, int height = 1);
    // Makes canvas elements create this context for getContext("webgl2").
    static void registerCanvasFactory();

    void createScriptObject(JSContextRef context) override;
    ScriptValue getParameter(GLenum pname) override;
    ScriptValue getFramebufferAttachmentParameter(GLenum target, GLenum attachment, GLenum pname) override;
    void texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
        GLint border, GLenum format, GLenum type, const void* pixels, size_t byteLength) override;
    void texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
        GLenum format, GLenum type, const void* pixels, size_t byteLength) override;

    // ---- Uploads from image data, canvases and images ----
    enum class SourceCall { TexImage2D, TexSubImage2D, TexImage3D, TexSubImage3D };
    // One upload from a DOM source: without `sized` (the forms of WebGL 1) the width and height
    // are the source's own; `depth` counts the images a 3D upload cuts from the source.
    struct SourceUpload {
        SourceCall call { SourceCall::TexImage2D };
        GLenum target { 0 };
        GLint level { 0 };
        GLint internalFormat { 0 };
        GLint x { 0 };
        GLint y { 0 };
        GLint z { 0 };
        bool sized { false };
        GLsizei width { 0 };
        GLsizei height { 0 };
        GLsizei depth { 1 };
        GLint border { 0 };
        GLenum format { 0 };
        GLenum type { 0 };
    };
    // The source: an image, a canvas, or image data's straight RGBA bytes.
    struct TexSource {
        Image* image { nullptr };
        HTMLCanvasElement* canvas { nullptr };
        RgbaPixels data;
    };
    void texFromSource(const SourceUpload& upload, const TexSource& source);

    // ---- Buffers ----
    void bindBufferBase(GLenum target, GLuint index, WebGLBuffer* buffer);
    void bindBufferRange(GLenum target, GLuint index, WebGLBuffer* buffer, int64_t offset, int64_t size);
    void copyBufferSubData(
        GLenum readTarget, GLenum writeTarget, int64_t readOffset, int64_t writeOffset, int64_t size);
    // Reads `byteLength` bytes of the buffer at `offset` into `destination`.
    void getBufferSubData(GLenum target, int64_t offset, void* destination, size_t byteLength);
    ScriptValue getIndexedParameter(GLenum target, GLuint index);

    // ---- Uniform blocks and uniforms ----
    GLuint getUniformBlockIndex(WebGLProgram* program, const std::string& name);
    void uniformBlockBinding(WebGLProgram* program, GLuint blockIndex, GLuint binding);
    ScriptValue getActiveUniformBlockParameter(WebGLProgram* program, GLuint blockIndex, GLenum pname);
    ScriptValue getActiveUniformBlockName(WebGLProgram* program, GLuint blockIndex);
    ScriptValue getUniformIndices(WebGLProgram* program, const std::vector<std::string>& names);
    ScriptValue getActiveUniforms(WebGLProgram* program, const std::vector<GLuint>& indices, GLenum pname);
    GLint getFragDataLocation(WebGLProgram* program, const std::string& name);
    void uniformui(int size, GLint location, const GLuint* values);
    void uniformuiv(int size, GLint location, const GLuint* data, size_t n);
    // columns x rows, for the matrices that are not square.
    void uniformMatrixNxMfv(
        int columns, int rows, GLint location, bool transpose, const GLfloat* data, size_t n);
    void vertexAttribI4i(GLuint index, GLint x, GLint y, GLint z, GLint w);
    void vertexAttribI4ui(GLuint index, GLuint x, GLuint y, GLuint z, GLuint w);
    void vertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride, int64_t offset);
    void drawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, int64_t offset);

    // ---- Textures ----
    void texStorage2D(GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height);
    void texStorage3D(
        GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height, GLsizei depth);
    void texImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
        GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels, size_t byteLength);
    void texSubImage3D(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
        GLsizei depth, GLenum format, GLenum type, const void* pixels, size_t byteLength);
    // From the bound PIXEL_UNPACK_BUFFER at `offset` (WebGL 2's upload from a buffer).
    void texImage2DFromBuffer(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
        GLint border, GLenum format, GLenum type, int64_t offset);
    void texSubImage2DFromBuffer(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
        GLenum format, GLenum type, int64_t offset);
    void texImage3DFromBuffer(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
        GLsizei depth, GLint border, GLenum format, GLenum type, int64_t offset);
    void texSubImage3DFromBuffer(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width,
        GLsizei height, GLsizei depth, GLenum format, GLenum type, int64_t offset);
    void compressedTexImage3D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
        GLsizei height, GLsizei depth, GLint border, const void* data, size_t byteLength);
    void compressedTexSubImage3D(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width,
        GLsizei height, GLsizei depth, GLenum format, const void* data, size_t byteLength);
    // From the bound PIXEL_UNPACK_BUFFER: `imageSize` bytes at `offset`.
    void compressedTexImage2DFromBuffer(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
        GLsizei height, GLint border, GLsizei imageSize, int64_t offset);
    void compressedTexSubImage2DFromBuffer(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
        GLsizei height, GLenum format, GLsizei imageSize, int64_t offset);
    void compressedTexImage3DFromBuffer(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
        GLsizei height, GLsizei depth, GLint border, GLsizei imageSize, int64_t offset);
    void compressedTexSubImage3DFromBuffer(GLenum target, GLint level, GLint x, GLint y, GLint z,
        GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLsizei imageSize, int64_t offset);
    void copyTexSubImage3D(GLenum target, GLint level, GLint x, GLint y, GLint z, GLint readX, GLint readY,
        GLsizei width, GLsizei height);
    ScriptValue getInternalformatParameter(GLenum target, GLenum internalFormat, GLenum pname);

    // ---- Samplers ----
    ObjectRef<WebGLSampler> createSampler();
    void deleteSampler(WebGLSampler* sampler);
    bool isSampler(WebGLSampler* sampler);
    void bindSampler(GLuint unit, WebGLSampler* sampler);
    void samplerParameteri(WebGLSampler* sampler, GLenum pname, GLint value);
    void samplerParameterf(WebGLSampler* sampler, GLenum pname, GLfloat value);
    ScriptValue getSamplerParameter(WebGLSampler* sampler, GLenum pname);

    // ---- Framebuffers ----
    void blitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
        GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter);
    void framebufferTextureLayer(
        GLenum target, GLenum attachment, WebGLTexture* texture, GLint level, GLint layer);
    void invalidateFramebuffer(GLenum target, const std::vector<GLenum>& attachments);
    void invalidateSubFramebuffer(GLenum target, const std::vector<GLenum>& attachments, GLint x, GLint y,
        GLsizei width, GLsizei height);
    void readBuffer(GLenum source);
    void renderbufferStorageMultisample(
        GLenum target, GLsizei samples, GLenum internalFormat, GLsizei width, GLsizei height);
    void clearBufferfv(GLenum buffer, GLint drawBuffer, const GLfloat* values, size_t n);
    void clearBufferiv(GLenum buffer, GLint drawBuffer, const GLint* values, size_t n);
    void clearBufferuiv(GLenum buffer, GLint drawBuffer, const GLuint* values, size_t n);
    void clearBufferfi(GLenum buffer, GLint drawBuffer, GLfloat depth, GLint stencil);
    // Into the bound PIXEL_PACK_BUFFER at `offset`.
    void readPixelsToBuffer(
        GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, int64_t offset);

    // ---- Queries ----
    ObjectRef<WebGLQuery> createQuery();
    void deleteQuery(WebGLQuery* query);
    bool isQuery(WebGLQuery* query);
    void beginQuery(GLenum target, WebGLQuery* query);
    void endQuery(GLenum target);
    ScriptValue getQuery(GLenum target, GLenum pname);
    ScriptValue getQueryParameter(WebGLQuery* query, GLenum pname);
    // EXT_disjoint_timer_query_webgl2's queryCounterEXT; whether the query was issued.
    bool queryCounter(WebGLQuery* query, GLenum target);

    // ---- Syncs ----
    ObjectRef<WebGLSync> fenceSync(GLenum condition, GLbitfield flags);
    bool isSync(WebGLSync* sync);
    void deleteSync(WebGLSync* sync);
    GLenum clientWaitSync(WebGLSync* sync, GLbitfield flags, double timeout);
    void waitSync(WebGLSync* sync, GLbitfield flags, double timeout);
    ScriptValue getSyncParameter(WebGLSync* sync, GLenum pname);

    // ---- Transform feedback ----
    ObjectRef<WebGLTransformFeedback> createTransformFeedback();
    void deleteTransformFeedback(WebGLTransformFeedback* feedback);
    bool isTransformFeedback(WebGLTransformFeedback* feedback);
    void bindTransformFeedback(GLenum target, WebGLTransformFeedback* feedback);
    void beginTransformFeedback(GLenum primitiveMode);
    void endTransformFeedback();
    void pauseTransformFeedback();
    void resumeTransformFeedback();
    void transformFeedbackVaryings(
        WebGLProgram* program, const std::vector<std::string>& varyings, GLenum mode);
    bool getTransformFeedbackVarying(WebGLProgram* program, GLuint index, GLState::ActiveInfo& info);

protected:
    bool checkSubImage3D(const char* call, const WebGLTexture& texture, GLenum target, GLint level, GLint x,
        GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth);
    bool checkUnpackBuffer(const char* call, GLsizei width, GLsizei height, GLsizei depth, bool threeD,
        GLenum format, GLenum type, int64_t offset);
    bool checkTexImage(const char* call, GLenum target, GLint level, GLint internalFormat, int64_t width,
        int64_t height, GLint border, GLenum format, GLenum type) override;
    bool checkFormatAndType(const char* call, GLenum format, GLenum type) override;
    GLenum computeFramebufferStatus() override;
    bool checkReadBuffer(const char* call) override;
    void forgetIndexedBuffer(WebGLBuffer* buffer) override;
    bool checkFeedbackConflict(const char* call, const WebGLBuffer* buffer) override;
    bool checkFeedbackBuffers(const char* call) override;
    bool checkUniformBuffers(const char* call) override;
    bool checkSamplerKinds(const char* call) override;
    class BlitSourceScissor {
    public:
        BlitSourceScissor(WebGL2RenderingContext& context, const std::array<GLint, 4>& source,
            const std::array<GLint, 4>& destination);
        ~BlitSourceScissor();
        BlitSourceScissor(const BlitSourceScissor&) = delete;
        BlitSourceScissor& operator=(const BlitSourceScissor&) = delete;

    private:
        bool m_active { false };
        bool m_wasEnabled { false };
        std::array<GLint, 4> m_box {};
    };
    bool feedbackCapturing() const override { return m_feedbackActive && !m_feedbackPaused; }
    void renderbufferStorageMultisampled(
        GLenum target, GLsizei samples, GLenum internalFormat, GLsizei width, GLsizei height) override
    {
        renderbufferStorageMultisample(target, samples, internalFormat, width, height);
    }

private:
    using IndexedBinding = WebGLIndexedBinding;
    // The blit's rule for buffers the destination has an image for and the source has not.
    bool checkBlitImages(GLbitfield mask);
    bool boundForFeedback(const WebGLBuffer* buffer) const;
    // Whether `buffer` is bound at a point other than transform feedback's (its generic point
    // aside), the enabled attributes of the bound vertex array with `withAttributes`.
    bool boundOtherThanFeedback(const WebGLBuffer* buffer, bool withAttributes) const;
    // Keeps the bound transform feedback's bindings and activity with it and takes `next`'s.
    void switchTransformFeedback(WebGLTransformFeedback* next);
    std::vector<IndexedBinding>* indexedBindings(GLenum target);
    // The checks of a compressed 3D upload: its target, format and data size (with `fromBuffer`,
    // the bound PIXEL_UNPACK_BUFFER's bytes at `offset`; without, no buffer bound).
    bool checkCompressed3D(const char* call, GLenum target, GLenum format, GLsizei width, GLsizei height,
        GLsizei depth, int64_t byteLength, bool fromBuffer, int64_t offset);
    // The checks of an upload from a DOM source of `width` x `height` pixels.
    bool checkSourceUpload(const SourceUpload& upload, int64_t width, int64_t height);
    // The checks texStorage2D and texStorage3D share.
    bool checkStorage(const char* call, GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width,
        GLsizei height, GLsizei depth);
    // `threeD`: a 3D upload, whose image height counts.
    const void* preparePixels(const char* call, bool threeD, GLsizei width, GLsizei height, GLsizei depth,
        GLenum format, GLenum type, const void* pixels, size_t byteLength, bool& tight,
        std::unique_ptr<unsigned char, void (*)(void*)>& storage);
    // Fills every level of new immutable storage with zeros.
    void clearStorage(
        GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height, GLsizei depth);
    // Records the sizes of the levels a storage call made.
    void recordStorageLevels(
        GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height, GLsizei depth);
    // The uniform-block checks of a program argument.
    bool checkProgram(const char* call, WebGLProgram* program);
    WebGLBuffer* pixelUnpackBuffer() const { return m_otherBuffers[3].get(); }
    WebGLBuffer* pixelPackBuffer() const { return m_otherBuffers[2].get(); }

    std::vector<IndexedBinding> m_uniformBindings;
    std::vector<IndexedBinding> m_feedbackBindings;
    // GL's UNIFORM_BUFFER_OFFSET_ALIGNMENT, asked once: games bind a range before each draw.
    GLint m_uniformOffsetAlignment { 0 };
    std::vector<ObjectRef<WebGLSampler>> m_samplerUnits;
    int queryTargetIndex(GLenum target) const;
    bool multisampledReadMatchesDrawFormats();

    // The active query of each target: the two sample queries, transform feedback, elapsed time.
    ObjectRef<WebGLQuery> m_activeQueries[4];
    ObjectRef<WebGLTransformFeedback> m_transformFeedback;
    bool m_feedbackActive { false };
    bool m_feedbackPaused { false };
    // The default transform feedback's state while an object is bound.
    WebGLFeedbackState m_defaultFeedback;
    // The drawing buffer's read buffer (BACK or NONE).
    GLenum m_backReadBuffer { GL_BACK };
};

} // namespace vesko
