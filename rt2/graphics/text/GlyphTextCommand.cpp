/*
 * Places and draws one line of canvas text from FontManager's shared text bitmap. placement
 * divides the bitmap's size, offsets and advance by scale to get canvas units, then moves the box
 * for the alignment and baseline. quad runs the box's corners through the canvas transform as two
 * textured triangles. rasterise hands the pixels and vertices to a back end that gathers the
 * frame's lines. execute uploads the pixels into the frame's glyph texture and draws them itself.
 */
#include "rt2/graphics/text/GlyphTextCommand.h"

#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/text/FontManager.h"

namespace vesko {

namespace {

// The quad's two triangles from its four corners (left bottom, left top, right bottom, right top).
constexpr int kQuadCorners[6] = { 2, 1, 0, 1, 2, 3 };

} // namespace

// Worked example at scale 2: a 40-pixel-wide bitmap is 20 units wide. An advance of 60 pixels (30
// units) centred at x = 100 puts the origin at 85, and an originOffset of 4 pixels gives left =
// 83.
std::array<float, 4> GlyphTextCommand::placement(const TextBitmap& bitmap) const
{
    const float width = static_cast<float>(bitmap.width) / scale;
    const float height = static_cast<float>(bitmap.height) / scale;
    const float advance = bitmap.advance / scale;
    float origin = x;
    if (align == TextAlign::Center)
        origin = x - advance / 2;
    else if (align == TextAlign::Right)
        origin = x - advance;
    const float left = origin - bitmap.originOffset / scale;
    // How far below y the alphabetic baseline lies.
    float shift = 0;
    // shift is in raster pixels, like the record's metrics, and is divided by scale below. With
    // emAscent 16 and emDescent 4, Top shifts by 16, Middle by (16 - 4) / 2 = 6 and Bottom by -4,
    // which puts the baseline above y.
    switch (baseline) {
    case TextBaseline::Alphabetic:
        break;
    case TextBaseline::Top:
        shift = record->emAscent;
        break;
    case TextBaseline::Hanging:
        shift = record->hangingBaseline;
        break;
    case TextBaseline::Middle:
        shift = (record->emAscent - record->emDescent) / 2;
        break;
    case TextBaseline::Ideographic:
        shift = record->ideographicBaseline;
        break;
    case TextBaseline::Bottom:
        shift = -record->emDescent;
        break;
    }
    // The baseline lands at y + shift / scale, and the top row lies baselineOffset pixels above
    // it. At scale 2 with y = 50, shift 6 and baselineOffset 20, top = 50 + 3 - 10 = 43.
    const float top = y + shift / scale - bitmap.baselineOffset / scale;
    return { left, top, left + width, top + height };
}

bool GlyphTextCommand::rasterise(TextRaster& out)
{
    // Resetting out first leaves null pixels and an empty size for a missing record or an empty
    // line. Such a line draws nothing but still reports true.
    out = {};
    if (!record)
        return true;
    FontManager& fonts = FontManager::shared();
    // The glyph texture reads the size limit lines are clipped to.
    if (!fonts.glyphTexture(0))
        return false;
    const TextBitmap& bitmap = fonts.rasteriseLine(*record, text, rgb, paint, style);
    if (bitmap.width <= 0 || bitmap.height <= 0)
        return true;
    // The pointer is into FontManager's shared bitmap, which the next rasteriseLine call
    // overwrites.
    out.pixels = bitmap.pixels.data();
    out.width = bitmap.width;
    out.height = bitmap.height;
    out.vertices = quad(bitmap);
    return true;
}

std::array<VgVertex, 6> GlyphTextCommand::quad(const TextBitmap& bitmap) const
{
    const std::array<float, 4> box = placement(bitmap);
    const float corners[4][4] = {
        { box[0], box[3], 0, 1 }, // left, bottom
        { box[0], box[1], 0, 0 }, // left, top
        { box[2], box[3], 1, 1 }, // right, bottom
        { box[2], box[1], 1, 0 }, // right, top
    };
    // The canvas's affine matrix: each corner maps to (a x + c y + e, b x + d y + f).
    const auto& [a, b, c, d, e, f] = transform;
    std::array<VgVertex, 6> vertices {};
    for (size_t i = 0; i < 6; ++i) {
        // kQuadCorners picks right bottom, left top, left bottom, then left top, right bottom,
        // right top.
        const float* corner = corners[kQuadCorners[i]];
        const float px = corner[0];
        const float py = corner[1];
        vertices[i] = { a * px + c * py + e, b * px + d * py + f, corner[2], corner[3] };
    }
    return vertices;
}

void GlyphTextCommand::execute(float viewWidth, float viewHeight, bool screenTarget, int frameIndex)
{
    if (!record)
        return;
    FontManager& fonts = FontManager::shared();
    // frameIndex selects this line's turn in FontManager's ring of glyph textures.
    GLuint texture = fonts.glyphTexture(frameIndex);
    // Lines drawn one after another find the glyph texture and the row alignment in place.
    const GLState* state = GLState::current();
    if (!state || state->unpackAlignment() != 1)
        GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!state || !texture
        || GLState::getTextureBinding(GLenum(state->activeUnit()), GL_TEXTURE_2D) != texture)
        GLState::bindTexture(GL_TEXTURE_2D, texture);

    // Rasterised only after the binding, so an empty line returns with the texture already bound.
    const TextBitmap& bitmap = fonts.rasteriseLine(*record, text, rgb, paint, style);
    if (bitmap.width <= 0 || bitmap.height <= 0)
        return;
    // Each line re-specifies the whole texture at its own bitmap size. The unpack alignment of 1
    // set above lets rows of any byte width be read unpadded.
    GLState::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bitmap.width, bitmap.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
        bitmap.pixels.data());

    const std::array<VgVertex, 6> vertices = quad(bitmap);
    // Both attributes point into the local vertices in client memory, which drawArrays reads
    // before this function returns.
    GLState::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(VgVertex), &vertices[0].x);
    GLState::vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(VgVertex), &vertices[0].u);
    // A mirroring transform turns the quad's winding around: text drawn mirrored still shows.
    GLState::disable(GL_CULL_FACE);
    GLState::drawArrays(GL_TRIANGLES, 0, 6);
    GLState::enable(GL_CULL_FACE);
}

} // namespace vesko
