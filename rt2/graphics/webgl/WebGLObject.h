#pragma once

#include <GLES2/gl2.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/graphics/TextureRecord.h"
#include "rt2/graphics/webgl/WebGLShaderValidator.h"

namespace vesko {

class ImageCache;
class NativeContext;

// The native side of a script's WebGL object: the GL name it stands for, 0 once the object was
// deleted through a context. Deleting through the context only zeroes the name, so the
// destructor never deletes a GL object twice; an object that dies with its name still set
// deletes it then, with whatever GL context is current (all contexts share one share group).
class WebGLObject : public CoreObject {
public:
    WebGLObject(NativeContext* nativeContext, GLuint name)
        : m_nativeContext(nativeContext)
        , m_name(name)
    {
    }

    GLuint name() const { return m_name; }
    void setName(GLuint name) { m_name = name; }
    NativeContext* nativeContext() const { return m_nativeContext; }

    // The WebGL context that made the object; null for objects of the runtime's own (the 2D
    // canvas's textures, the GLBatch stream's objects), which every context may use.
    const void* owner() const { return m_owner; }
    void setOwner(const void* owner, uint32_t generation = 0)
    {
        m_owner = owner;
        m_ownerGeneration = generation;
    }
    // The owner's restores before the object was made: objects of a context from before it was
    // lost and restored are no longer its own.
    uint32_t ownerGeneration() const { return m_ownerGeneration; }

    // Counts the changes of the object's storage (a renderbuffer's storage, a texture's
    // levels): a framebuffer's completeness, once found, holds while the counts of its
    // attachments stay.
    uint32_t storageVersion() const { return m_storageVersion; }
    void storageChanged() { ++m_storageVersion; }

protected:
    // Whether a GL call may be made now: never without a current GL context (late tear-down).
    static bool canCallGL();

private:
    NativeContext* m_nativeContext;
    GLuint m_name;
    const void* m_owner { nullptr };
    uint32_t m_ownerGeneration { 0 };
    uint32_t m_storageVersion { 0 };
};

// Besides its name, a buffer keeps what WebGL validates draws with: the size of its data, the
// target it was first bound to (a buffer never serves both), and for element buffers a copy
// of the indices with the largest index of recently drawn ranges.
class WebGLBuffer final : public WebGLObject {
public:
    enum class Target : uint8_t { None, Array, ElementArray };

    using WebGLObject::WebGLObject;
    ~WebGLBuffer() override;
    void createScriptObject(JSContextRef context) override;

    Target target() const { return m_target; }
    void setTarget(Target target) { m_target = target; }
    int64_t byteSize() const { return m_byteSize; }
    // A new data store of `size` bytes (zeros when bytes is null).
    void setData(const void* bytes, size_t size);
    // Whether the buffer keeps its bytes for the draws' index checks (an element buffer).
    bool keepsIndices() const { return m_target == Target::ElementArray; }
    // Copies kept index bytes out; false for a buffer that keeps none (not an element buffer).
    bool copyIndices(size_t offset, uint8_t* out, size_t size) const
    {
        if (m_target != Target::ElementArray || offset > m_indices.size() || size > m_indices.size() - offset)
            return false;
        std::copy(m_indices.begin() + static_cast<std::ptrdiff_t>(offset),
            m_indices.begin() + static_cast<std::ptrdiff_t>(offset + size), out);
        return true;
    }
    // Replaces bytes inside the store; the caller checked the range.
    void setSubData(size_t offset, const void* bytes, size_t size);
    // The largest of `count` indices of `type` (GL_UNSIGNED_BYTE, _SHORT or _INT) starting at
    // byte `offset`; the caller checked that they lie inside the store. -1 for no indices.
    // With skipRestart, the primitive-restart index of the type (all bits set), which reads no
    // vertex, is left out.
    int64_t maxIndex(GLenum type, size_t offset, size_t count, bool skipRestart = false);

    // A buffer the script deleted while a vertex array that is not bound held it counts as
    // deleted (isBuffer false, never bound again), yet GL keeps its object and data for that
    // vertex array until the last vertex array lets go of it.
    bool isDeleted() const { return m_deleted || !name(); }
    void markDeleted() { m_deleted = true; }
    // The vertex array records that hold the buffer (an attribute or the element buffer each),
    // the bound array's and the default one's included.
    int vertexArrayHolds() const { return m_vertexArrayHolds; }
    void holdForVertexArray() { ++m_vertexArrayHolds; }
    // One holder let go: a deleted buffer nobody holds any more gives its GL object up.
    void releaseForVertexArray();
    // Gives the GL object up once the buffer is deleted and held by no vertex array.
    void releaseIfUnheld();

private:
    struct MaxIndexEntry {
        GLenum type;
        size_t offset;
        size_t count;
        bool skipRestart;
        int64_t maxIndex;
    };

    Target m_target { Target::None };
    bool m_deleted { false };
    int m_vertexArrayHolds { 0 };
    int64_t m_byteSize { 0 };
    std::vector<uint8_t> m_indices;
    std::vector<MaxIndexEntry> m_maxIndexCache;
};

// What a vertex attribute reads from, as the script set it.
struct WebGLVertexAttribState {
    bool enabled { false };
    ObjectRef<WebGLBuffer> buffer;
    GLint size { 4 };
    GLenum type { GL_FLOAT };
    bool normalized { false };
    GLsizei stride { 0 };
    int64_t offset { 0 };
    // Instances that share one value (0: every vertex reads its own).
    GLuint divisor { 0 };
    // Set by vertexAttribIPointer: the shader reads integers, never normalised or converted.
    bool integer { false };
};

// A vertex array object: the attribute records and the element buffer it keeps. The context
// keeps these records itself and issues them to GL when the object is bound, so that GL and
// its mirror only ever see ordinary attribute calls. Its name is an id of its own (never a GL
// name), 0 once deleted.
class WebGLVertexArrayObject final : public WebGLObject {
public:
    using WebGLObject::WebGLObject;
    // Lets go of the buffers its records hold.
    ~WebGLVertexArrayObject() override;
    void createScriptObject(JSContextRef context) override;

    // The records hold their buffers (see WebGLBuffer::vertexArrayHolds); the context moves
    // them out while the array is bound, and they go on holding there.
    void releaseBuffers();
    static void releaseBuffers(const std::vector<WebGLVertexAttribState>& records, WebGLBuffer* elements);

    std::vector<WebGLVertexAttribState> attribs;
    ObjectRef<WebGLBuffer> elementArrayBuffer;
    // isVertexArrayOES answers true only once the object was bound.
    bool wasBound { false };
};

// A framebuffer keeps WebGL's own attachment points: OpenGL ES 2 has no depth-stencil point, so
// the context derives GL's depth and stencil attachments from the last three. It also caches
// its completeness status until an attachment or an attached object's storage changes.
class WebGLFramebuffer final : public WebGLObject {
public:
    // The colour points after the first are WebGL 2's (and WEBGL_draw_buffers').
    enum Point { Color0, Depth, Stencil, DepthStencil, Color1, kLastColor = Color1 + 6, kPointCount };
    static constexpr int kColorPointCount = 8;
    // The point of a WebGL attachment enum, -1 for any other value.
    static int pointOf(GLenum attachment);
    static bool isColorPoint(int point) { return point == Color0 || point >= Color1; }
    // 0 for COLOR_ATTACHMENT0, 1 for COLOR_ATTACHMENT1, ...; -1 for the depth and stencil points.
    static int colorIndex(int point)
    {
        return point == Color0 ? 0 : point >= Color1 ? point - Color1 + 1 : -1;
    }

    struct Attachment {
        // A texture or a renderbuffer; null for none.
        ObjectRef<WebGLObject> object;
        // For a texture: the face (or GL_TEXTURE_2D) and level attached.
        GLenum textureTarget { 0 };
        GLint level { 0 };
        bool isTexture { false };
        // The layer of a 3D or array texture attached by framebufferTextureLayer; -1 otherwise.
        GLint layer { -1 };
    };

    using WebGLObject::WebGLObject;
    ~WebGLFramebuffer() override;
    void createScriptObject(JSContextRef context) override;

    void setAttachment(Point point, WebGLObject* object, bool isTexture, GLenum textureTarget = 0,
        GLint level = 0, GLint layer = -1);
    const Attachment& attachment(Point point) const { return m_points[point]; }
    // Drops `object` from every point; true when it was attached anywhere.
    bool detach(const WebGLObject* object);
    bool attaches(const WebGLObject* object) const;
    // Whether any point holds a texture (draws then look for feedback loops).
    bool hasTextureAttachment() const { return m_hasTexture; }

    // The draw buffers last set (drawBuffers); COLOR_ATTACHMENT0 alone at first.
    void setDrawBuffers(const std::vector<GLenum>& buffers) { m_drawBuffers = buffers; }
    GLenum drawBuffer(size_t i) const
    {
        return i < m_drawBuffers.size() ? m_drawBuffers[i] : GLenum(GL_NONE);
    }
    // The read buffer (WebGL 2's readBuffer).
    GLenum readBuffer() const { return m_readBuffer; }
    void setReadBuffer(GLenum buffer) { m_readBuffer = buffer; }
    // The status last found, or 0 when an attachment changed since.
    GLenum cachedStatus() const;
    void cacheStatus(GLenum status);
    // What each colour point holds, found with a complete status (WebGL 2): GL_FLOAT (also for
    // normalised formats), GL_INT or GL_UNSIGNED_INT; GL_NONE for no image.
    GLenum colorType(int index) const
    {
        return index >= 0 && index < kColorPointCount ? m_colorTypes[index] : GLenum(GL_NONE);
    }
    void setColorType(int index, GLenum type)
    {
        if (index >= 0 && index < kColorPointCount)
            m_colorTypes[index] = type;
    }

private:
    Attachment m_points[kPointCount];
    std::vector<GLenum> m_drawBuffers { GL_COLOR_ATTACHMENT0 };
    GLenum m_readBuffer { GL_COLOR_ATTACHMENT0 };
    uint32_t m_seenVersions[kPointCount] {};
    GLenum m_status { 0 };
    GLenum m_colorTypes[kColorPointCount] {};
    bool m_hasTexture { false };
};

// A renderbuffer records the storage the script gave it, for framebuffer completeness.
class WebGLRenderbuffer final : public WebGLObject {
public:
    using WebGLObject::WebGLObject;
    ~WebGLRenderbuffer() override;
    void createScriptObject(JSContextRef context) override;

    // The WebGL internal format (GL_DEPTH_STENCIL for the packed one); 0 before any storage.
    GLenum internalFormat() const { return m_internalFormat; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void setStorage(GLenum internalFormat, int width, int height);

    // GL makes the object on its first binding; only then can it be attached.
    bool wasBound() const { return m_wasBound; }
    void markBound() { m_wasBound = true; }

private:
    GLenum m_internalFormat { 0 };
    int m_width { 0 };
    int m_height { 0 };
    bool m_wasBound { false };
};

class WebGLShader final : public WebGLObject {
public:
    WebGLShader(NativeContext* nativeContext, GLuint name, GLenum type)
        : WebGLObject(nativeContext, name)
        , m_type(type)
    {
    }
    ~WebGLShader() override;
    void createScriptObject(JSContextRef context) override;

    // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER as given to createShader.
    GLenum type() const { return m_type; }

    // The source exactly as the script gave it.
    const std::string& source() const { return m_source; }
    void setSource(std::string source) { m_source = std::move(source); }

    // A shader deleted while a program holds it lives on in GL (and keeps its name here) until
    // the last program lets go of it; only then is its name zeroed.
    bool isFlaggedForDeletion() const { return m_flaggedForDeletion; }
    void flagForDeletion() { m_flaggedForDeletion = true; }
    int attachCount() const { return m_attachCount; }
    void attached() { ++m_attachCount; }
    void detached();

    // What validation of the source found; the GL compile only runs for sources that pass.
    // `validated` is false until the shader was compiled with a validator.
    struct Validation {
        bool validated { false };
        bool passed { false };
        std::string log;
        // A fragment shader's colour outputs (see FragmentOutput).
        std::vector<FragmentOutput> outputs;
        // Globals whose initializers GL takes only at the start of main (ShaderCheck).
        std::vector<std::string> deferredGlobals;
        // When not empty, the source GL compiles in place of the page's (ShaderCheck).
        std::string expandedSource;
        // What WebGL's link rules read (ShaderCheck).
        std::vector<ShaderVarying> varyings;
        std::vector<BlockMemberPrecision> blockMembers;
    };
    const Validation& validation() const { return m_validation; }
    void setValidation(Validation validation) { m_validation = std::move(validation); }
    // The source handed to GL at the last compile of a source that passed validation.
    const std::string& translatedSource() const { return m_translatedSource; }
    void setTranslatedSource(std::string source) { m_translatedSource = std::move(source); }

private:
    GLenum m_type;
    std::string m_source;
    bool m_flaggedForDeletion { false };
    int m_attachCount { 0 };
    Validation m_validation;
    std::string m_translatedSource;
};

class WebGLProgram final : public WebGLObject {
public:
    using WebGLObject::WebGLObject;
    ~WebGLProgram() override;
    void createScriptObject(JSContextRef context) override;

    // Whether the last link succeeded: draws need a program that did.
    bool isLinked() const { return m_linked; }
    void setLinked(bool linked) { m_linked = linked; }
    // Tells apart every link of every program (unique in the process, never 0): a uniform
    // location serves only the link that gave it.
    uint32_t linkSerial() const { return m_linkSerial; }
    void takeNextLinkSerial();

    // A program deleted while in use stays in use, and a program, until another one is used.
    bool isFlaggedForDeletion() const { return m_flaggedForDeletion; }
    void flagForDeletion() { m_flaggedForDeletion = true; }

    // The attribute locations the last successful link reads, for the draws' range checks.
    const std::vector<GLuint>& attribLocations() const { return m_attribLocations; }
    // What the shader reads at each of those locations: GL_FLOAT, GL_INT or GL_UNSIGNED_INT.
    const std::vector<GLenum>& attribBaseTypes() const { return m_attribBaseTypes; }
    // The type the fragment shader writes to each draw buffer (GL_NONE: none written), as the
    // last successful link found it.
    const std::vector<GLenum>& outputTypes() const { return m_outputTypes; }
    void setOutputTypes(std::vector<GLenum> types) { m_outputTypes = std::move(types); }
    // The draw buffers the fragment shader gives a second colour for dual-source blending,
    // bit i for draw buffer i.
    uint32_t secondaryOutputs() const { return m_secondaryOutputs; }
    void setSecondaryOutputs(uint32_t mask) { m_secondaryOutputs = mask; }
    void setAttribLocations(std::vector<GLuint> locations, std::vector<GLenum> baseTypes)
    {
        m_attribLocations = std::move(locations);
        m_attribBaseTypes = std::move(baseTypes);
    }

    // The sampler uniforms of the last successful link, one entry per array element (the
    // elements of an array follow each other), with the texture unit each was set to.
    struct Sampler {
        GLint location;
        GLenum type;
        // The element's index in its array (0 for a plain sampler).
        GLint arrayIndex;
        GLint unit;
    };
    const std::vector<Sampler>& samplers() const { return m_samplers; }
    void setSamplers(std::vector<Sampler> samplers) { m_samplers = std::move(samplers); }
    // Records units given to the uniform at `location` (and the array elements after it).
    void setSamplerUnits(GLint location, const GLint* units, size_t count)
    {
        if (!m_samplers.empty())
            recordSamplerUnits(location, units, count);
    }

    // The uniform that gives the vertex shader's gl_DrawID (WEBGL_multi_draw) in the last
    // successful link: its location and its index among GL's active uniforms, both -1 without
    // one. Scripts do not see it: their uniform indices skip it (uniformIndexForGL).
    GLint drawIdLocation() const { return m_drawIdLocation; }
    GLint drawIdIndex() const { return m_drawIdIndex; }
    void setDrawIdUniform(GLint location, GLint index)
    {
        m_drawIdLocation = location;
        m_drawIdIndex = index;
    }
    // GL's index of the active uniform a script names by `index`.
    GLuint uniformIndexForGL(GLuint index) const
    {
        return m_drawIdIndex >= 0 && index >= static_cast<GLuint>(m_drawIdIndex) ? index + 1 : index;
    }
    // And back: the script's index of GL's active uniform `index` (GL_INVALID_INDEX for the
    // hidden one).
    GLuint uniformIndexForScript(GLuint index) const
    {
        if (m_drawIdIndex < 0 || index == GL_INVALID_INDEX || index < static_cast<GLuint>(m_drawIdIndex))
            return index;
        return index == static_cast<GLuint>(m_drawIdIndex) ? GL_INVALID_INDEX : index - 1;
    }

    // The active uniform blocks of the last successful link (WebGL 2): the binding point each
    // reads and the bytes it needs there.
    struct UniformBlock {
        GLuint binding;
        int64_t dataSize;
    };
    const std::vector<UniformBlock>& uniformBlocks() const { return m_uniformBlocks; }
    void setUniformBlocks(std::vector<UniformBlock> blocks) { m_uniformBlocks = std::move(blocks); }
    void setUniformBlockBinding(GLuint index, GLuint binding)
    {
        if (index < m_uniformBlocks.size())
            m_uniformBlocks[index].binding = binding;
    }

    // The attachment bookkeeping: one vertex and one fragment shader at most. Refused (false)
    // for a null or deleted shader and for a slot that is taken.
    bool attachShader(WebGLShader* shader);
    // True and the slot cleared only for the shader that is in the slot of its type.
    bool detachShader(WebGLShader* shader);
    // Lets go of both shaders (the program was deleted).
    void detachAll();

    WebGLShader* vertexShader() const { return m_vertexShader.get(); }
    WebGLShader* fragmentShader() const { return m_fragmentShader.get(); }

private:
    void recordSamplerUnits(GLint location, const GLint* units, size_t count);

    ObjectRef<WebGLShader> m_vertexShader;
    ObjectRef<WebGLShader> m_fragmentShader;
    std::vector<GLuint> m_attribLocations;
    std::vector<GLenum> m_attribBaseTypes;
    std::vector<GLenum> m_outputTypes;
    uint32_t m_secondaryOutputs { 0 };
    std::vector<Sampler> m_samplers;
    std::vector<UniformBlock> m_uniformBlocks;
    GLint m_drawIdLocation { -1 };
    GLint m_drawIdIndex { -1 };
    bool m_flaggedForDeletion { false };
    bool m_linked { false };
    uint32_t m_linkSerial { 0 };
};

class WebGLTexture final : public WebGLObject {
public:
    WebGLTexture(NativeContext* nativeContext, GLuint name)
        : WebGLObject(nativeContext, name)
    {
        m_record.name = name;
    }
    ~WebGLTexture() override;
    void createScriptObject(JSContextRef context) override;

    // What the texture memory manager keeps about the texture's uploads.
    TextureRecord& record() { return m_record; }
    const TextureRecord& record() const { return m_record; }
    // Hands the texture to the texture memory manager, which it leaves again when it dies.
    void addToImageCache(ImageCache* cache);
    ImageCache* imageCache() const { return m_record.cache; }

    // The filtering the native renderer last set on the texture.
    bool smoothing() const { return m_smoothing; }
    void setSmoothing(bool smoothing) { m_smoothing = smoothing; }

    WebGLTexture* alphaMask() const { return m_alphaMask.get(); }
    void setAlphaMask(WebGLTexture* mask) { m_alphaMask.reset(mask); }

    // The size of every level uploaded through WebGL, per face (GL_TEXTURE_2D or a cube face):
    // sub-image calls are checked against it before GL sees their offsets.
    struct LevelSize {
        int width { 0 };
        int height { 0 };
        // Layers of a 3D or array texture; 1 for the others.
        int depth { 1 };
        // The format and type of the upload that defined the level (0 where unknown): WebGL 1's
        // sub-image uploads must name the same.
        GLenum format { 0 };
        GLenum type { 0 };
    };
    void setLevelSize(
        GLenum face, GLint level, int width, int height, int depth = 1, GLenum format = 0, GLenum type = 0);
    // Whether texStorage gave the texture its levels (WebGL 2): they never change size again.
    bool isImmutable() const { return m_immutable; }
    void setImmutable() { m_immutable = true; }
    // 0x0 for a level never uploaded.
    LevelSize levelSize(GLenum face, GLint level) const;
    // Whether the level was ever uploaded through WebGL.
    bool hasLevel(GLenum face, GLint level) const;
    // The levels glGenerateMipmap makes below the base level of each face of the target.
    void setMipmapSizes(GLenum target, GLint baseLevel = 0);

    // The sampling parameters WebGL 1's completeness rule reads, as the script set them (GL's
    // defaults until then).
    struct Sampling {
        GLenum minFilter { GL_NEAREST_MIPMAP_LINEAR };
        GLenum magFilter { GL_LINEAR };
        GLenum wrapS { GL_REPEAT };
        GLenum wrapT { GL_REPEAT };
        GLenum compareMode { GL_NONE };
        GLint baseLevel { 0 };
    };
    const Sampling& sampling() const { return m_sampling; }
    void recordParameter(GLenum pname, GLint value);
    // The anisotropy the script set, where the driver is given another (see
    // WebGLRenderingContext::anisotropyBlursUnscaled).
    float anisotropy() const { return m_anisotropy; }
    void setAnisotropy(float anisotropy) { m_anisotropy = anisotropy; }

    // The swizzle GL shows the texture's channels through (WebGL 1's float luminance and alpha
    // are stored as red and green images, its RGB float ones as RGBA): None for GL's own order.
    enum class Swizzle : uint8_t { None, Luminance, Alpha, LuminanceAlpha, Rgb };
    Swizzle swizzle() const { return m_swizzle; }
    void setSwizzle(Swizzle swizzle) { m_swizzle = swizzle; }

    // What a shader's sampler reads from the texture's base level: colour values as floats
    // (normalised or float formats), signed or unsigned integers, or depth; Unknown for a level
    // never defined, or defined without its format (WebGL 2 records the internal format).
    enum class SampledKind : uint8_t { Unknown, Float, SignedInt, UnsignedInt, Depth };
    SampledKind sampledKind(GLenum target) const;

private:
    struct LevelEntry {
        GLenum face;
        GLint level;
        LevelSize size;
    };

    TextureRecord m_record;
    std::vector<LevelEntry> m_levels;
    bool m_smoothing { true };
    bool m_immutable { false };
    Swizzle m_swizzle { Swizzle::None };
    Sampling m_sampling;
    float m_anisotropy { 1 };
    ObjectRef<WebGLTexture> m_alphaMask;
};

} // namespace vesko
