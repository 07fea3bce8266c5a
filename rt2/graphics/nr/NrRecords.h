#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rt2/core/Data.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko {
class NativeBitmapData;
class NativeFilter;
class NativeRenderBuffer;
class WebGLRenderingContext;
} // namespace vesko

namespace vesko::nr {

class BitmapDataRecord;
struct ProgramRecord;

// The counted link between a bitmap-data record and everyone who names it: the record itself,
// its script object, every node that shows it and every pending deletion hold one count. The
// record can go before the last holder: reading it through the handle then gives null.
class BitmapDataHandle {
public:
    explicit BitmapDataHandle(BitmapDataRecord* record)
        : m_record(record)
    {
    }
    BitmapDataRecord* record() const { return m_record; }
    void cut() { m_record = nullptr; }

private:
    BitmapDataRecord* m_record;
};

// One counted hold on a handle.
class BitmapDataRef {
public:
    BitmapDataRef() = default;
    explicit BitmapDataRef(std::shared_ptr<BitmapDataHandle> handle)
        : m_handle(std::move(handle))
    {
    }

    BitmapDataHandle* handle() const { return m_handle.get(); }
    BitmapDataRecord* record() const { return m_handle ? m_handle->record() : nullptr; }
    long holders() const { return m_handle.use_count(); }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    std::shared_ptr<BitmapDataHandle> m_handle;
};

// The native side of one NativeBitmapData, owned by the display list's bitmap-data table.
class BitmapDataRecord {
public:
    enum SourceKind : int { SourceNone = -1, SourceImage = 0, SourceRenderBuffer = 1, SourceCompressed = 2 };

    struct CompressedTexture {
        Data bytes;
        int width { 0 };
        int height { 0 };
        int level { 0 };
        int internalFormat { 0 };
    };

    BitmapDataRecord();
    ~BitmapDataRecord();
    BitmapDataRecord(const BitmapDataRecord&) = delete;
    BitmapDataRecord& operator=(const BitmapDataRecord&) = delete;

    const std::shared_ptr<BitmapDataHandle>& handle() const { return m_handle; }

    int sourceKind { SourceNone };
    int sourceId { -1 };
    // The texture the renderer made or found for this record (the renderer's own type).
    std::shared_ptr<void> cachedTexture;
    // The image source was not loaded when the texture was made: it holds a transparent texel
    // until the image arrives, and is filled then.
    bool waitingForImage { false };
    NativeBitmapData* owner { nullptr };
    int id { 0 };
    int linkedBitmapDataId { -1 };
    std::unique_ptr<CompressedTexture> compressed;
    // Bitmap nodes on stage that show this record; they are marked dirty when it goes.
    std::vector<int> users;

    void addUser(int nodeId) { users.push_back(nodeId); }
    void removeUser(int nodeId);

private:
    std::shared_ptr<BitmapDataHandle> m_handle;
};

// The native side of one NativeFilter.
struct FilterRecord {
    enum Kind : int { None = 0, ColorTransform = 1, Blur = 2, Glow = 3, Custom = 4 };
    struct UniformSlot {
        int first { 0 };
        int count { 0 };
    };

    int id { 0 };
    NativeFilter* owner { nullptr };
    float paddingTop { 0 }, paddingBottom { 0 }, paddingLeft { 0 }, paddingRight { 0 };
    bool hasPadding { false };
    int kind { None };
    std::string vertexSource;
    std::string fragmentSource;
    std::vector<double> uniformValues;
    bool hasUniformValues { false };
    std::vector<UniformSlot> uniformLayout;
    std::unordered_map<std::string, int> uniformNames;
    // A custom filter's program, made by the renderer's program cache on first use; the
    // generation names the cache it came from, so a new renderer makes it again.
    ProgramRecord* program { nullptr };
    uint64_t programGeneration { 0 };

    void setPadding(float top, float bottom, float left, float right);
    // Rebuilds the names from "name name ... " (each name followed by one space); an empty text
    // keeps the names as they were.
    void setUniformNames(std::string_view names);
    // All values at once; the first call fixes their count. False (and nothing changed) when the
    // count differs from the first one.
    bool setUniformValues(const double* values, size_t count);
    // One uniform's values; ignored unless the slot exists and the count matches it.
    void setUniform(int index, const double* values, size_t count);
};

// A render target: of a script's NativeRenderBuffer, or the renderer's own (cached and filtered
// drawing). The core keeps its id, its size and the link back to the script object; the GL
// renderer gives it its texture, framebuffer and, on demand, a depth-stencil buffer.
struct RenderBufferTarget {
    RenderBufferTarget() = default;
    // Deletes the GL objects through the context they were made in.
    ~RenderBufferTarget();
    RenderBufferTarget(const RenderBufferTarget&) = delete;
    RenderBufferTarget& operator=(const RenderBufferTarget&) = delete;

    // Allocates (first call) or reallocates the colour texture; a side of 0 becomes 3. A new
    // size drops the depth-stencil buffer, which ensureStencil makes again.
    void resize(WebGLRenderingContext* context, int width, int height);
    void ensureStencil();

    int id { 0 };
    NativeRenderBuffer* owner { nullptr };
    int width { 0 };
    int height { 0 };
    WebGLRenderingContext* context { nullptr };
    ObjectRef<WebGLTexture> texture;
    ObjectRef<WebGLFramebuffer> framebuffer;
    ObjectRef<WebGLRenderbuffer> depthStencil;
};

} // namespace vesko::nr
