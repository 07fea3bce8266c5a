#pragma once

#include <GLES2/gl2.h>
#include <string>

namespace vesko {

class ImageCache;

// What the texture memory manager keeps about one WebGL texture: its GL name, the settings of
// its last image upload (to reload it), the image file it came from, and its place in the
// eviction cycle. A WebGL texture object owns one; the texture memory manager only points at it.
// Zeroed at creation. Main thread only.
struct TextureRecord {
    GLuint name { 0 };
    // The manager that points at this record; it clears this when it goes first (a context's
    // bound textures can outlive the manager at the runtime's tear-down).
    ImageCache* cache { nullptr };

    // The last image upload's settings.
    GLenum target { 0 };
    GLint level { 0 };
    GLenum internalFormat { 0 };
    GLenum format { 0 };
    int width { 0 };
    int height { 0 };
    GLenum type { 0 };
    bool flipY { false };
    bool premultiply { false };

    // The image file the storage can be reloaded from.
    std::string sourcePath;
    bool hasPath { false };

    // The manager's generation when the texture was last drawn (0 after an upload).
    int generation { 0 };
    bool queued { false }; // has an entry in the restore queue
    bool evicted { false }; // chosen for shrinking
    bool placeholder { false }; // the GL storage is a 1x1 placeholder
};

} // namespace vesko
