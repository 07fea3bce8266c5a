#pragma once

#include <GLES2/gl2.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rt2/core/Data.h"
#include "rt2/core/object/CoreObject.h"

namespace vesko {

// The native side of a script image: its size, component count and pixel-format id, and where
// its pixels come from: the encoded bytes of an image loaded from base64 text, or the file path
// of an image loaded from a path.
//
// Loads run their file and decoding work on a task-system worker: the worker decodes the pixels
// too, and the image hands them to the first upload that takes them (a WebGL texture, the 2D
// canvas's texture), so that no frame waits for a decode. Later uploads decode the source
// again (ImageCodec). The worker never touches the
// image: it fills its own task record, and the completion on the main thread applies the result
// and calls the script method "onload" or "onerror". The image's script object is held by a
// script-side reference until then, or until the task system drops the load at its stop.
// Main thread only, apart from the static probes.
class Image : public CoreObject {
public:
    enum Kind : int { KindNone = 0, KindPath = 1, KindMemory = 2 };

    // What a header query tells about an encoded image.
    struct Info {
        int width { 0 };
        int height { 0 };
        int components { 0 };
    };

    // Registers itself in the current image registry.
    Image();
    ~Image() override;

    // Asynchronous loads; each ends in exactly one "onload" or "onerror", except that an
    // http(s) source is ignored (nothing loads, no event fires).
    void loadByBase64(std::string_view source);
    void loadByPath(std::string_view path);
    // Forgets the source and size and leaves the image registry.
    void dispose();

    // Synchronous loads for native callers (header query, then setInfo); a success marks the
    // image loaded, as the completion of an asynchronous load does.
    bool loadFromPath(const std::string& path);
    bool loadFromMemory(const void* bytes, size_t size);
    // Refuses when components > 4 or when encoded bytes are already held; otherwise copies
    // the bytes (when given) and stores the size, the component count and the format id.
    bool setInfo(const void* bytes, size_t size, int width, int height, int components);

    // Images whose decoded pixels (width x height x 4 bytes) would exceed the decode budget are
    // refused by the header queries, before anything is decoded (an asynchronous load ends in
    // "onerror"). 0 restores the default; any thread.
    static constexpr uint64_t kDefaultDecodeBudget = uint64_t(256) << 20;
    static void setDecodeBudget(uint64_t bytes);
    static uint64_t decodeBudget();

    // Header queries usable from any thread; false with the "Could not load image " line.
    static bool probeMemory(const void* bytes, size_t size, Info& info);
    static bool probePath(const std::string& path, Info& info);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int components() const { return m_components; }
    bool isCompressed() const { return m_compressed; }
    int formatId() const { return m_formatId; }
    // The GL values of the format id; GL_INVALID_VALUE without one.
    GLenum glFormat() const;
    GLenum glInternalFormat() const;
    GLenum glType() const;
    int kind() const { return m_kind; }
    // Empty unless the image was loaded from a path.
    const std::string& path() const { return m_path; }
    bool hasPath() const { return m_hasPath; }
    const Data& bytes() const { return m_bytes; }
    const uint8_t* getBytes() const { return m_bytes.getBytes(); }
    size_t getSize() const { return m_bytes.getSize(); }
    uint32_t imageId() const { return m_imageId; }
    bool isLoaded() const { return m_loaded; }

    // The pixels the load decoded on its worker, once: premultiplied, flipped and converted to
    // `type` as decode_image_data would give them, with the image's size. Null when the request
    // asks for another channel count than the file's (three channels are widened to four), when
    // they were taken already or when the last load decoded none. A malloc block. The pixels
    // that loads hold for their first upload stay within the decode budget together; a load
    // beyond it leaves the decode to the upload.
    unsigned char* takeDecodedPixels(int components, GLenum type, bool premultiply, bool flipY);
    bool hasDecodedPixels() const { return m_decoded != nullptr; }
    // The pixels for an upload: those the load decoded (see takeDecodedPixels), else a decode
    // of the source now. Their size goes to `width` and `height`; a file replaced since the
    // load may decode to another size than the image's. Null when there is nothing to decode.
    unsigned char* decodePixels(
        int components, GLenum type, bool premultiply, bool flipY, int& width, int& height);
    // The same for an upload of the image's own size (GL reads that many pixels) into `pixels`
    // (null when there is nothing to decode). False, with a log line and no pixels, when the
    // source now decodes to another size (a file replaced since the load).
    bool decodePixelsAtItsSize(
        int components, GLenum type, bool premultiply, bool flipY, unsigned char*& pixels);

    // The texture the 2D canvas made from this image (-1 = none); deleted with the image.
    int textureId() const { return m_textureId; }
    void setTextureId(int texture) { m_textureId = texture; }

private:
    struct LoadTask;
    void startLoad(std::string_view source, bool fromPath);
    void finishLoad(LoadTask& task);

    struct DecodedPixels;
    std::unique_ptr<DecodedPixels> m_decoded;
    int m_textureId { -1 };
    int m_width { 0 };
    int m_height { 0 };
    int m_components { 0 };
    bool m_compressed { false };
    int m_formatId { 0 };
    Data m_bytes;
    std::string m_path;
    bool m_hasPath { false };
    int m_kind { KindNone };
    uint32_t m_imageId { 0 };
    bool m_loaded { false };
};

} // namespace vesko
