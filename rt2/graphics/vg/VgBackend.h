#pragma once

#include <cstdint>
#include <memory>

#include "rt2/graphics/vg/VgTypes.h"

namespace vesko {

class TextCommand;
struct ImageCommand;

// Texture types and flags of the back end's texture records.
enum VgTextureType : int { VG_TEXTURE_ALPHA = 1, VG_TEXTURE_RGBA = 2 };
enum VgImageFlags : int {
    VG_IMAGE_GENERATE_MIPMAPS = 1 << 0,
    VG_IMAGE_REPEAT_X = 1 << 1,
    VG_IMAGE_REPEAT_Y = 1 << 2,
    VG_IMAGE_PREMULTIPLIED = 1 << 4,
    VG_IMAGE_NEAREST = 1 << 5,
    // The texture is not deleted with its record.
    VG_IMAGE_KEEP_TEXTURE = 1 << 16,
};

// The operations the path renderer calls on its back end, as a table of plain functions with
// the back end's own pointer: the GL back end fills it, tests install a recording one.
struct VgBackend {
    void* user { nullptr };
    bool edgeAntiAlias { false };

    bool (*create)(void* user) { nullptr };
    // -> texture id, 0 on failure.
    int (*createTexture)(
        void* user, int type, int width, int height, int flags, const unsigned char* data) { nullptr };
    bool (*deleteTexture)(void* user, int image) { nullptr };
    // Optional: a texture id for an existing GL texture of premultiplied RGBA, which stays its
    // owner's (deleting the id leaves the texture alone). 0 on failure.
    int (*wrapTexture)(void* user, unsigned texture, int width, int height) { nullptr };
    void (*viewport)(void* user, int width, int height, float ratio) { nullptr };
    void (*flush)(void* user, int flipY) { nullptr };
    void (*fill)(void* user, const VgPaint& paint, const VgCompositeState& composite,
        const VgScissor& scissor, float fringe, const float* bounds, const VgPath* paths,
        int pathCount) { nullptr };
    void (*stroke)(void* user, const VgPaint& paint, const VgCompositeState& composite,
        const VgScissor& scissor, float fringe, float strokeWidth, const VgPath* paths,
        int pathCount) { nullptr };
    // Optional: a fill through a coverage mask made on the CPU (see VgRaster): width x height
    // bytes, 0 none to 255 full, rows from the top, laid with its top left corner at canvas point
    // (x, y), painted and composited like any fill. Without it huge paths fill and stroke
    // through fill and stroke like the others.
    void (*fillMask)(void* user, const VgPaint& paint, const VgCompositeState& composite,
        const VgScissor& scissor, float x, float y, int width, int height,
        const uint8_t* coverage) { nullptr };
    void (*clip)(
        void* user, const VgCompositeState& composite, const VgPath* paths, int pathCount) { nullptr };
    void (*restoreClip)(void* user) { nullptr };
    // Optional: clears the pixels x..x+width, y..y+height of the canvas (device pixels, rows
    // from the top) to transparent black, in order with the other calls. Without it a clear
    // is a fill in copy mode.
    void (*clearRect)(void* user, int x, int y, int width, int height) { nullptr };
    // Optional: sets the pixels x..x+width, y..y+height (as clearRect's) to the opaque colour,
    // in order with the other calls, when the back end can do so for less than a fill's
    // shading; false leaves the rectangle to be filled as a shape.
    bool (*paintRect)(void* user, int x, int y, int width, int height, const VgColor& color) { nullptr };
    void (*text)(void* user, std::unique_ptr<TextCommand> command, const VgCompositeState& composite,
        const VgPaint& paint, const VgScissor& scissor) { nullptr };
    void (*image)(void* user, std::unique_ptr<ImageCommand> command, const VgCompositeState& composite,
        const VgPaint& paint, const VgScissor& scissor) { nullptr };
    // Optional, both or neither: a blurred shadow. What is drawn between the two calls is the
    // shape (source-over, only its alpha counts); shadowEnd puts its silhouette, moved by the
    // offset (the renderer draws the shape where the shadow falls and passes 0) and blurred with
    // a Gaussian of standard deviation blur / 2 (device pixels), in `color` onto what the canvas
    // held before shadowBegin with the operation `composite` (its blend mode, if any, drawn as
    // source-over). Without them shadows are offset copies.
    void (*shadowBegin)(void* user) { nullptr };
    void (*shadowEnd)(void* user, const VgColor& color, float blur, float offsetX, float offsetY,
        const VgCompositeState& composite) { nullptr };
    // Releases everything the back end holds; nothing is called after it.
    void (*destroy)(void* user) { nullptr };
};

} // namespace vesko
