#pragma once

#include <GLES2/gl2.h>
#include <functional>
#include <list>
#include <vector>

namespace vesko {

class Image;
struct TextureRecord;

// The GL texture memory manager of the textures that scripts create through WebGL.
//
// It uploads images into the bound texture (with a size warning), answers a GL out-of-memory
// upload with a 1x1 transparent placeholder, and, when the device reports low memory, shrinks
// to 1x1 the textures loaded from image files that were not drawn since their upload, and
// reloads from their files the placeholders that are in use. A restore pass does at most about
// 15 milliseconds of GL work; the rest of its queue waits for the next low-memory turn-on.
// Texture names stay valid throughout, so scripts never see a deleted texture.
//
// Uploads go to the caller's current GL context. Main thread only.
class ImageCache {
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<double()>;
    static constexpr double kRestoreBudgetMs = 15.0;

    ImageCache();
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Every texture a script or the runtime makes for WebGL use.
    void addTexture(TextureRecord* texture);
    // The texture last bound through WebGL bindTexture (null for none).
    void setBoundTexture(TextureRecord* texture) { m_boundTexture = texture; }
    TextureRecord* boundTexture() const { return m_boundTexture; }
    // Forgets the texture (WebGL deleteTexture and the texture's destructor).
    void removeTexture(TextureRecord* texture);

    // WebGL texImage2D with an image source, formats already validated. Records the upload in
    // the bound texture; with no texture bound the upload happens but nothing is recorded.
    // The pixels decoded now must have the size the image had when it loaded (its file may have
    // changed since): otherwise nothing is uploaded and false is returned (WebGL records
    // INVALID_VALUE). True when the level now has the image's size.
    // `format` gives the decoded pixels' channels: WebGL 2 pairs sized internal formats (RGBA8,
    // SRGB8_ALPHA8, ...) with it; WebGL 1's internal format is the format itself.
    bool texImage2D(GLenum target, GLint level, GLenum internalFormat, GLenum format, GLenum type,
        Image* image, bool premultiply, bool flipY);
    bool texImage2D(GLenum target, GLint level, GLenum internalFormat, GLenum type, Image* image,
        bool premultiply, bool flipY)
    {
        return texImage2D(target, level, internalFormat, internalFormat, type, image, premultiply, flipY);
    }
    // WebGL drawElements: marks the bound texture as in use (queuing a shrunk one for reload).
    void drawElements(GLenum mode, GLsizei count, GLenum type, const void* offset);
    // Told every frame; turning on runs the eviction pass and then a restore pass.
    void setLowMemory(bool low);
    bool isLowMemory() const { return m_lowMemory; }

    // glTexImage2D with the size warning and a tight unpack alignment for rows that need it.
    void uploadPixels(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
        GLint border, GLenum format, GLenum type, const void* pixels);

    int currentGeneration() const { return m_currentGeneration; }
    size_t textureCount() const { return m_textures.size(); }
    size_t queuedCount() const { return m_restoreQueue.size(); }

    // Test tooling: the clock of the restore budget, and a texture size limit in place of the
    // current GL context's (0 = the context's).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setTextureSizeLimit(int limit) { m_sizeLimit = limit; }

private:
    void evictionPass();
    void restorePass();
    void uploadPlaceholder(const TextureRecord& texture);

    TextureRecord* m_boundTexture { nullptr };
    std::vector<TextureRecord*> m_textures;
    std::list<TextureRecord*> m_restoreQueue;
    int m_currentGeneration { 1 };
    bool m_lowMemory { false };
    double m_timeStamp { 0 };
    Clock m_clock;
    int m_sizeLimit { 0 };
};

} // namespace vesko
