#pragma once

#include <GLES2/gl2.h>
#include <array>
#include <memory>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/vg/VgTypes.h"

namespace vesko {

class Image;
class WebGLTexture;

// One image (or canvas snapshot, or pixel block) drawn as a textured quad in draw order with
// the paths. Owned by the vector renderer from queuing until the GL back end has drawn it.
struct ImageCommand {
    // A texture made for this command alone (deleted with it), or -1 to take the texture from
    // the image or the texture object.
    int texture { -1 };
    ObjectRef<Image> image;
    // Another canvas's snapshot.
    ObjectRef<WebGLTexture> textureObject;
    // (left, bottom), (left, top), (right, bottom), (right, top) of the destination, already
    // in canvas pixels, with the texture coordinates of the matching source corners; drawn as
    // the triangles 2, 1, 0 and 1, 2, 3.
    std::array<VgVertex, 4> vertices {};
    // Sampled without smoothing (nearest texels), for pixel art.
    bool nearest { false };

    ImageCommand();
    ~ImageCommand();
    ImageCommand(const ImageCommand&) = delete;
    ImageCommand& operator=(const ImageCommand&) = delete;

    // Another command drawing the same image, snapshot or texture at the same place; null for a
    // pixel block, whose texture is this command's own.
    std::unique_ptr<ImageCommand> duplicate() const;

    // The GL texture to draw with, uploading the image's pixels on its first draw; 0 when there
    // is nothing to draw (an image still loading, or one that fails to decode).
    GLuint resolveTexture();
};

} // namespace vesko
