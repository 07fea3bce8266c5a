/*
 * Tracks the textures uploaded from images so that, under low memory, file-backed textures not
 * drawn in the current generation shrink to 1x1 placeholders and are decoded again from their file
 * once drawn. texImage2D records each upload's parameters on the bound TextureRecord. drawElements
 * stamps that record with the current generation and queues it when it is shrunk or marked for
 * shrinking. setLowMemory runs an eviction pass and then a restore pass, which works through the
 * queue within kRestoreBudgetMs. Records point back to this cache through their cache field.
 */
#include "rt2/graphics/ImageCache.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/TextureRecord.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

namespace {

// Transparent black for 1x1 placeholders of any format and type (at most 4 bytes).
constexpr unsigned char kZeroPixel[8] = {};

// The default clock: milliseconds on the steady clock, so pass timings are not affected by
// wall-clock changes.
double steadyMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Packed 16-bit types take 2 bytes whatever the format; otherwise the format's channel count (4
// for any format not listed), times 4 for GL_FLOAT. For example, GL_RGB with GL_UNSIGNED_BYTE
// gives 3, and GL_LUMINANCE_ALPHA with GL_FLOAT gives 8.
int bytesPerPixel(GLenum format, GLenum type)
{
    if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1
        || type == GL_UNSIGNED_SHORT_5_6_5)
        return 2;
    int components = 4;
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
        components = 1;
        break;
    case GL_LUMINANCE_ALPHA:
        components = 2;
        break;
    case GL_RGB:
        components = 3;
        break;
    default:
        break;
    }
    return type == GL_FLOAT ? components * 4 : components;
}

} // namespace

ImageCache::ImageCache()
    : m_clock(steadyMilliseconds)
{
    m_timeStamp = m_clock();
}

// Records that outlive the cache lose their back pointer, so they do not reach a destroyed cache.
ImageCache::~ImageCache()
{
    for (TextureRecord* texture : m_textures)
        texture->cache = nullptr;
}

// Null is ignored and duplicates are not checked; removeTexture erases one occurrence per call.
void ImageCache::addTexture(TextureRecord* texture)
{
    if (!texture)
        return;
    texture->cache = this;
    m_textures.push_back(texture);
}

void ImageCache::removeTexture(TextureRecord* texture)
{
    auto it = std::find(m_textures.begin(), m_textures.end(), texture);
    if (it != m_textures.end())
        m_textures.erase(it);
    if (texture && texture->cache == this)
        texture->cache = nullptr;
    m_restoreQueue.remove(texture);
    // A later image upload or draw must not reach a deleted texture.
    if (m_boundTexture == texture)
        m_boundTexture = nullptr;
}

// An oversized texture only logs a warning and is still uploaded. The limit is m_sizeLimit, or the
// current context's maximum texture size when m_sizeLimit is not positive.
void ImageCache::uploadPixels(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
{
    int limit = m_sizeLimit;
    if (limit <= 0)
        if (GLContext* context = GLContext::current())
            limit = context->maxTextureSize();
    if (limit > 0 && (width > limit || height > limit))
        logPrint(LOG_WARNING, "The size of textrue(%d,%d) exceeds the limitted size(%d) of this device.",
            width, height, limit);

    // Decoded rows are packed tightly: GL must not expect padded rows, or it reads past them.
    GLState* mirror = GLState::current();
    GLint alignment = mirror ? mirror->unpackAlignment() : 4;
    long rowBytes = static_cast<long>(std::max(width, 0)) * bytesPerPixel(format, type);
    // With an alignment of 4: a 3-pixel GL_RGB row of bytes is 9 bytes, and 9 % 4 != 0, so the
    // upload switches to alignment 1. A 4-pixel GL_RGBA row is 16 bytes and uploads directly.
    if (alignment <= 1 || rowBytes % alignment == 0) {
        GLState::texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
        return;
    }
    GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLState::texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    // The caller's alignment is put back for later uploads that rely on it.
    GLState::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void ImageCache::uploadPlaceholder(const TextureRecord& texture)
{
    uploadPixels(GL_TEXTURE_2D, texture.level, texture.internalFormat, 1, 1, 0, texture.format, texture.type,
        kZeroPixel);
}

// Only images of path or memory kind upload. The pixels are decoded at the image's own size and
// may be null, which leaves storage without contents.
bool ImageCache::texImage2D(GLenum target, GLint level, GLenum internalFormat, GLenum format, GLenum type,
    Image* image, bool premultiply, bool flipY)
{
    if (!image)
        return false;
    const bool fromPath = image->kind() == Image::KindPath;
    if (!fromPath && image->kind() != Image::KindMemory)
        return false;

    int components = components_of_format(format);
    // A file replaced since the load decodes to another size: nothing is read as the old one.
    unsigned char* pixels = nullptr;
    if (!image->decodePixelsAtItsSize(components, type, premultiply, flipY, pixels))
        return false;

    TextureRecord* texture = m_boundTexture;
    if (texture) {
        texture->target = target;
        texture->level = level;
        texture->internalFormat = internalFormat;
        texture->format = format;
        texture->width = image->width();
        texture->height = image->height();
        texture->type = type;
        texture->flipY = flipY;
        texture->premultiply = premultiply;
        // Generation 0 counts as not drawn in the current generation unless that generation is
        // itself 0.
        texture->generation = 0;
    }

    // Pixels that cannot be decoded any more leave storage of the image's size without contents.
    uploadPixels(target, level, internalFormat, image->width(), image->height(), 0, format, type, pixels);
    free(pixels);
    if (fromPath) {
        if (texture) {
            texture->sourcePath = image->path();
            // Only records with a non-empty path take part in eviction and reload.
            texture->hasPath = !texture->sourcePath.empty();
        }
        // Only a path upload can be reloaded later, so only it falls back to a 1x1 placeholder.
        // That placeholder is stamped with the current generation, so the next eviction pass
        // queues it for reload.
        if (GLState::getError() == GL_OUT_OF_MEMORY) {
            uploadPixels(target, level, internalFormat, 1, 1, 0, format, type, kZeroPixel);
            if (texture) {
                texture->generation = m_currentGeneration;
                texture->evicted = false;
                texture->placeholder = true;
            }
        }
    } else if (texture) {
        // The storage no longer matches any file: a reload would bring back an older image.
        texture->sourcePath.clear();
        texture->hasPath = false;
    }
    return true;
}

void ImageCache::drawElements(GLenum mode, GLsizei count, GLenum type, const void* offset)
{
    if (TextureRecord* texture = m_boundTexture) {
        // A texture marked evicted but not yet shrunk now has evicted == placeholder == false, so
        // the restore pass drops its queue entry and leaves the full texture in place. A
        // placeholder, by contrast, is reloaded.
        if (texture->evicted || texture->placeholder) {
            texture->evicted = false;
            if (!texture->queued) {
                m_restoreQueue.push_back(texture);
                texture->queued = true;
            }
        }
        texture->generation = m_currentGeneration;
    }
    GLState::drawElements(mode, count, type, offset);
}

void ImageCache::setLowMemory(bool low)
{
    // Only a change to low memory runs the passes; returning to normal changes nothing at once.
    if (low == m_lowMemory)
        return;
    m_lowMemory = low;
    if (low) {
        evictionPass();
        restorePass();
    }
}

void ImageCache::evictionPass()
{
    for (TextureRecord* texture : m_textures) {
        if (!texture->hasPath)
            continue;
        // Path records not drawn in this generation are marked for shrinking. A placeholder drawn
        // this generation is queued for reload instead.
        if (!texture->evicted && texture->generation != m_currentGeneration) {
            texture->evicted = true;
            if (!texture->queued) {
                m_restoreQueue.push_back(texture);
                texture->queued = true;
            }
        } else if (texture->placeholder && texture->generation == m_currentGeneration && !texture->queued) {
            m_restoreQueue.push_back(texture);
            texture->queued = true;
        }
    }
}

// Queue entries where evicted equals placeholder need no work (both false: still full; both true:
// already shrunk). evicted without placeholder means shrink, and placeholder without evicted means
// reload.
void ImageCache::restorePass()
{
    if (m_restoreQueue.empty()) {
        m_timeStamp = m_clock();
        return;
    }
    // The budget counts from the start of this pass: a pass after a long quiet spell still gets
    // its full 15 milliseconds.
    m_timeStamp = m_clock();
    // The binding to put back, taken before the pass rebinds (and so re-records) the unit.
    GLState* mirror = GLState::current();
    GLuint previous = 0;
    // Without a mirror, or with an active unit out of range, previous stays 0 and the 2D binding
    // ends up cleared.
    if (mirror && mirror->activeUnit() < mirror->textureUnitCount())
        previous = mirror->textureUnit(mirror->activeUnit()).names[0];

    while (!m_restoreQueue.empty()) {
        TextureRecord* texture = m_restoreQueue.front();
        if (texture->evicted == texture->placeholder) {
            texture->queued = false;
            m_restoreQueue.pop_front();
            continue;
        }
        if (texture->evicted) {
            // Shrink.
            GLState::bindTexture(GL_TEXTURE_2D, texture->name);
            uploadPlaceholder(*texture);
            texture->placeholder = true;
        } else {
            // Reload from the file.
            int width = 0, height = 0;
            // The reload uses the recorded upload parameters, so it matches the first upload.
            unsigned char* pixels = decode_image_file(texture->sourcePath.c_str(), &width, &height,
                texture->type, components_of_format(texture->format), texture->premultiply, texture->flipY);
            if (!pixels) {
                // GL allocates the storage without contents.
                width = texture->width;
                height = texture->height;
            }
            GLState::bindTexture(GL_TEXTURE_2D, texture->name);
            uploadPixels(texture->target, texture->level, texture->internalFormat, width, height, 0,
                texture->format, texture->type, pixels);
            // With evicted false and queued false, the record stays a placeholder that needs
            // reloading; the next draw or eviction pass queues it again.
            if (GLState::getError() == GL_OUT_OF_MEMORY) {
                logPrint(LOG_WARNING, "restore  still out of memory %s", texture->sourcePath.c_str());
                uploadPlaceholder(*texture);
                texture->evicted = false;
            } else {
                texture->placeholder = false;
            }
            free(pixels);
        }
        texture->queued = false;
        m_restoreQueue.pop_front();
        // The budget is checked after each entry, so every pass handles at least one; the rest
        // stay queued.
        if (m_clock() - m_timeStamp > kRestoreBudgetMs)
            break;
    }
    // The pass rebinds GL_TEXTURE_2D for each texture it touches, so the earlier binding is
    // restored here.
    GLState::bindTexture(GL_TEXTURE_2D, previous);
    m_timeStamp = m_clock();
}

} // namespace vesko
