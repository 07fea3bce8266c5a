#include "rt2/graphics/Image.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/ui/images/StbLibrary.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Base64.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/core/TextUtils.h"
#include "rt2/core/object/ScriptRef.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/ImageSystem.h"
#include "rt2/graphics/SvgImage.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

namespace {

std::atomic<uint32_t> g_imageCounter { 0 };
std::atomic<uint64_t> g_decodeBudget { Image::kDefaultDecodeBudget };
// What the decoded pixels held for first uploads take together.
std::atomic<uint64_t> g_heldDecodedBytes { 0 };

void logLoadFailure(const char* reason)
{
    logPrint(LOG_ERROR, "%s%s", "Could not load image ", reason ? reason : "unknown reason");
}

// An image no consumer could decode fails its load at once, with "onerror".
bool checkSize(const Image::Info& info)
{
    if (!image_size_allowed(info.width, info.height)) {
        logLoadFailure("image too large");
        return false;
    }
    const uint64_t decoded = uint64_t(info.width) * uint64_t(info.height) * 4;
    if (decoded > g_decodeBudget.load(std::memory_order_relaxed)) {
        logPrint(LOG_ERROR, "Could not load image %dx%d: its %llu decoded bytes exceed the budget of %llu",
            info.width, info.height, static_cast<unsigned long long>(decoded),
            static_cast<unsigned long long>(g_decodeBudget.load(std::memory_order_relaxed)));
        return false;
    }
    return true;
}

bool svgInfo(const void* bytes, size_t size, Image::Info& info)
{
    if (!svg_image_size(bytes, size, &info.width, &info.height))
        return false;
    info.components = 4;
    return true;
}

bool probeBytes(const void* bytes, size_t size, Image::Info& info, bool logFailure)
{
    if (!bytes || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        if (logFailure)
            logLoadFailure("bad size");
        return false;
    }
    if (!platform::stb().stbi_info_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(size),
            &info.width, &info.height, &info.components)
        && !svgInfo(bytes, size, info)) {
        if (logFailure)
            logLoadFailure(platform::stb().stbi_failure_reason());
        return false;
    }
    // A picture shown turned a quarter has its sides the other way round.
    if (orientation_swaps_sides(jpeg_exif_orientation(bytes, size)))
        std::swap(info.width, info.height);
    return checkSize(info);
}

} // namespace

// A load in flight: the worker writes only here; the completion applies it to the image.
// It holds no reference to the image, since the worker may be the last to let go of it.
struct Image::LoadTask {
    std::string source;
    bool fromPath { false };
    // Results.
    bool succeeded { false };
    Info info;
    Data bytes;
    // The pixels, decoded with the file's own channel count, at the probed size.
    std::unique_ptr<DecodedPixels> decoded;

    void decode(const void* encoded, size_t size);
};

// Decoded pixels held for a first upload, counted against the decode budget while they live.
struct Image::DecodedPixels {
    unsigned char* data { nullptr };
    uint64_t bytes { 0 };
    int components { 0 };

    // Null when the pixels held already would go past the budget with these.
    static std::unique_ptr<DecodedPixels> reserve(uint64_t bytes)
    {
        const uint64_t held = g_heldDecodedBytes.fetch_add(bytes) + bytes;
        if (held > g_decodeBudget.load(std::memory_order_relaxed)) {
            g_heldDecodedBytes.fetch_sub(bytes);
            return nullptr;
        }
        auto pixels = std::make_unique<DecodedPixels>();
        pixels->bytes = bytes;
        return pixels;
    }
    ~DecodedPixels()
    {
        std::free(data);
        g_heldDecodedBytes.fetch_sub(bytes);
    }
};

void Image::LoadTask::decode(const void* encoded, size_t size)
{
    decoded = DecodedPixels::reserve(uint64_t(info.width) * uint64_t(info.height) * 4);
    if (!decoded)
        return;
    int width = 0, height = 0, components = 0;
    decoded->data = fromPath
        ? decode_image_file(source.c_str(), &width, &height, GL_UNSIGNED_BYTE, 0, false, false, &components)
        : decode_image_data(encoded, size, &width, &height, GL_UNSIGNED_BYTE, 0, false, false, &components);
    decoded->components = components;
    // A file that changed between the probe and the decode keeps its pixels to itself.
    if (!decoded->data || width != info.width || height != info.height || components < 1 || components > 4)
        decoded.reset();
}

void Image::setDecodeBudget(uint64_t bytes)
{
    g_decodeBudget.store(bytes ? bytes : kDefaultDecodeBudget, std::memory_order_relaxed);
}

uint64_t Image::decodeBudget()
{
    return g_decodeBudget.load(std::memory_order_relaxed);
}

Image::Image()
    : m_imageId(++g_imageCounter)
{
    if (ImageSystem* registry = ImageSystem::current())
        registry->addImage(this);
}

Image::~Image()
{
    if (m_textureId != -1) {
        GLState::deleteTexture(static_cast<GLuint>(m_textureId));
        m_textureId = -1;
    }
    dispose();
}

void Image::dispose()
{
    m_decoded.reset();
    m_bytes.clear();
    m_width = 0;
    m_height = 0;
    m_components = 0;
    m_compressed = false;
    m_formatId = 0;
    m_path.clear();
    m_hasPath = false;
    if (ImageSystem* registry = ImageSystem::current())
        registry->removeImage(this);
}

void Image::loadByBase64(std::string_view source)
{
    startLoad(source, false);
}

void Image::loadByPath(std::string_view path)
{
    startLoad(path, true);
}

void Image::startLoad(std::string_view source, bool fromPath)
{
    if (isHttpUrl(source))
        return;
    m_loaded = false;

    auto task = std::make_shared<LoadTask>();
    task->source.assign(source);
    task->fromPath = fromPath;
    AsyncTaskSystem::runAsync(
        [task] {
            if (task->fromPath) {
                // A path outside the game's roots reads as missing: onerror tells the page
                // nothing about the rest of the disk.
                FileUtils& files = FileUtils::getInstance();
                if (files.isScriptPathAllowed(task->source) && files.isFileExist(task->source)) {
                    task->succeeded = probePath(task->source, task->info);
                    if (task->succeeded)
                        task->decode(nullptr, 0);
                } else
                    logPrint(LOG_DEBUG, "------>>>>>>>>> %s", task->source.c_str());
                return;
            }
            std::string payload = parse_data_url(task->source);
            if (payload.empty())
                return;
            std::string decoded = base64Decode(payload.data(), payload.size());
            if (probeMemory(decoded.data(), decoded.size(), task->info)) {
                task->bytes.copy(decoded.data(), decoded.size());
                task->succeeded = true;
                task->decode(decoded.data(), decoded.size());
            }
        },
        // The script-side reference keeps the script object from being collected until the
        // load reports. Only the completion owns it, and the task system destroys completions on
        // the main thread only, so a load dropped by a stop (or posted without a running task
        // system) still lets go of the image, through a plain release once the script engine
        // has unbound every object.
        [image = ScriptRef<Image>(this), task]() mutable {
            image->finishLoad(*task);
            image = nullptr;
        });
}

void Image::finishLoad(LoadTask& task)
{
    bool ok = false;
    if (task.succeeded) {
        if (task.fromPath) {
            // The file is the source from now on: encoded bytes of an earlier load would keep
            // a size that no longer matches what consumers decode.
            m_bytes.clear();
            setInfo(nullptr, 0, task.info.width, task.info.height, task.info.components);
            m_path = task.source;
            m_hasPath = true;
            m_kind = KindPath;
            m_decoded = std::move(task.decoded);
            ok = true;
        } else {
            // A second load into an image that already holds bytes keeps the first ones and
            // still succeeds (setInfo refuses).
            if (setInfo(task.bytes.getBytes(), task.bytes.getSize(), task.info.width, task.info.height,
                    task.info.components)) {
                m_path.clear();
                m_hasPath = false;
                m_decoded = std::move(task.decoded);
            }
            m_kind = KindMemory;
            ok = !m_bytes.isNull();
        }
    }
    if (ok)
        m_loaded = true;
    callScriptMethod(this, ScriptValue::Undefined, ok ? "onload" : "onerror", 0, nullptr);
}

bool Image::probeMemory(const void* bytes, size_t size, Info& info)
{
    return probeBytes(bytes, size, info, true);
}

bool Image::probePath(const std::string& path, Info& info)
{
    const char* reason = "can't fopen";
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        bool ok = platform::stb().stbi_info_from_file(file, &info.width, &info.height, &info.components);
        std::fclose(file);
        if (ok && orientation_swaps_sides(jpeg_exif_orientation_of_file(path.c_str())))
            std::swap(info.width, info.height);
        if (ok)
            return checkSize(info);
        reason = platform::stb().stbi_failure_reason();
    }
    Data data = FileUtils::getInstance().getFileData(path, FileUtils::kBinary);
    if (data.isNull()) {
        logLoadFailure(reason);
        return false;
    }
    return probeBytes(data.getBytes(), data.getSize(), info, true);
}

bool Image::loadFromMemory(const void* bytes, size_t size)
{
    Info info;
    if (!probeMemory(bytes, size, info))
        return false;
    setInfo(bytes, size, info.width, info.height, info.components);
    m_kind = KindMemory;
    // Native callers load synchronously and never see an onload: the image is loaded when it
    // holds its bytes, as the asynchronous load's completion decides.
    if (!m_bytes.isNull())
        m_loaded = true;
    return !m_bytes.isNull();
}

bool Image::loadFromPath(const std::string& path)
{
    Info info;
    if (!probePath(path, info))
        return false;
    m_decoded.reset();
    m_bytes.clear();
    setInfo(nullptr, 0, info.width, info.height, info.components);
    m_path = path;
    m_hasPath = true;
    m_kind = KindPath;
    m_loaded = true;
    return true;
}

unsigned char* Image::takeDecodedPixels(int components, GLenum type, bool premultiply, bool flipY)
{
    if (!m_decoded || components < 1 || components > 4)
        return nullptr;
    const int decodedComponents = m_decoded->components;
    if (components == decodedComponents) {
        unsigned char* pixels = std::exchange(m_decoded->data, nullptr);
        m_decoded.reset();
        return finish_decoded_pixels(pixels, m_width, m_height, components, type, premultiply, flipY);
    }
    if (components != 4 || decodedComponents != 3)
        return nullptr;
    // RGB widened to RGBA with full alpha, as the decoder does when asked for four channels.
    const size_t pixels = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    auto* rgba = static_cast<unsigned char*>(std::malloc(pixels * 4));
    if (!rgba)
        return nullptr;
    const unsigned char* rgb = m_decoded->data;
    for (size_t i = 0; i < pixels; ++i) {
        rgba[i * 4] = rgb[i * 3];
        rgba[i * 4 + 1] = rgb[i * 3 + 1];
        rgba[i * 4 + 2] = rgb[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    m_decoded.reset();
    return finish_decoded_pixels(rgba, m_width, m_height, 4, type, premultiply, flipY);
}

unsigned char* Image::decodePixels(
    int components, GLenum type, bool premultiply, bool flipY, int& width, int& height)
{
    if (unsigned char* pixels = takeDecodedPixels(components, type, premultiply, flipY)) {
        width = m_width;
        height = m_height;
        return pixels;
    }
    if (m_kind == KindPath)
        return decode_image_file(m_path.c_str(), &width, &height, type, components, premultiply, flipY);
    if (m_kind == KindMemory && getSize() > 0)
        return decode_image_data(
            getBytes(), getSize(), &width, &height, type, components, premultiply, flipY);
    return nullptr;
}

bool Image::decodePixelsAtItsSize(
    int components, GLenum type, bool premultiply, bool flipY, unsigned char*& pixels)
{
    int width = 0;
    int height = 0;
    pixels = decodePixels(components, type, premultiply, flipY, width, height);
    if (pixels && (width != m_width || height != m_height)) {
        logPrint(LOG_ERROR, "texImage2D: image %u decoded at %dx%d instead of its %dx%d; nothing uploaded",
            imageId(), width, height, m_width, m_height);
        std::free(pixels);
        pixels = nullptr;
        return false;
    }
    return true;
}

bool Image::setInfo(const void* bytes, size_t size, int width, int height, int components)
{
    if (components > 4 || !m_bytes.isNull())
        return false;
    if (bytes && size)
        m_bytes.copy(bytes, size);
    m_width = width;
    m_height = height;
    m_components = components;
    m_formatId = format_id_for_components(components);
    return true;
}

GLenum Image::glFormat() const
{
    const PixelFormat* format = pixel_format(m_formatId);
    return format ? format->format : GL_INVALID_VALUE;
}

GLenum Image::glInternalFormat() const
{
    const PixelFormat* format = pixel_format(m_formatId);
    return format ? format->internalFormat : GL_INVALID_VALUE;
}

GLenum Image::glType() const
{
    const PixelFormat* format = pixel_format(m_formatId);
    return format ? format->type : GL_INVALID_VALUE;
}

} // namespace vesko
