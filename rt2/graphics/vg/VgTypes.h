#pragma once

#include <array>
#include <cstdint>

namespace vesko {

// Colour with straight (not premultiplied) components in 0..1.
struct VgColor {
    float r { 0 };
    float g { 0 };
    float b { 0 };
    float a { 0 };
    friend bool operator==(const VgColor&, const VgColor&) = default;
};

// A packed canvas colour 0xRRGGBBAA.
VgColor vgColorFromPacked(uint32_t rgba);

// (a, b, c, d, e, f) maps (x, y) to (a x + c y + e, b x + d y + f).
using VgTransform = std::array<float, 6>;

constexpr VgTransform kVgIdentity { 1, 0, 0, 1, 0, 0 };

// t becomes "t, then s".
void vgTransformMultiply(VgTransform& t, const VgTransform& s);
// t becomes "s, then t".
void vgTransformPremultiply(VgTransform& t, const VgTransform& s);
// The inverse; the identity when |determinant| is below 1e-6.
VgTransform vgTransformInverse(const VgTransform& t);
void vgTransformPoint(const VgTransform& t, float x, float y, float& outX, float& outY);
// The mean of the lengths of the transformed unit axes.
float vgTransformAverageScale(const VgTransform& t);

enum class VgPaintKind : int {
    // A colour, a box gradient or an image pattern.
    Plain = 0,
    // A radial multi-stop gradient sampled from a gradient texture.
    RadialStops = 1,
    // A style that paints nothing (a malformed gradient): fills and strokes with it are skipped.
    Nothing = 2,
    // An image repeated as a pattern: `feather` holds the repeated axes (1 x, 2 y, 3 both),
    // outside the image on the others is transparent.
    Pattern = 3,
    // A conic multi-stop gradient sampled from a gradient texture: `radius` holds the start
    // angle in radians, the paint space's origin is the centre.
    ConicStops = 4,
};

struct VgPaint {
    VgTransform xform { kVgIdentity };
    std::array<float, 2> extent {};
    float radius { 0 };
    float feather { 1 };
    VgColor innerColor;
    VgColor outerColor;
    // A back-end texture id, 0 for none.
    int image { 0 };
    VgPaintKind kind { VgPaintKind::Plain };

    static VgPaint solid(const VgColor& color);
    friend bool operator==(const VgPaint&, const VgPaint&) = default;
};

// Blend factors as flags; the back end maps them to GL.
enum VgBlendFactor : int {
    VG_ZERO = 1 << 0,
    VG_ONE = 1 << 1,
    VG_SRC_COLOR = 1 << 2,
    VG_ONE_MINUS_SRC_COLOR = 1 << 3,
    VG_DST_COLOR = 1 << 4,
    VG_ONE_MINUS_DST_COLOR = 1 << 5,
    VG_SRC_ALPHA = 1 << 6,
    VG_ONE_MINUS_SRC_ALPHA = 1 << 7,
    VG_DST_ALPHA = 1 << 8,
    VG_ONE_MINUS_DST_ALPHA = 1 << 9,
    VG_SRC_ALPHA_SATURATE = 1 << 10,
};

struct VgCompositeState {
    int srcRGB { VG_ONE };
    int dstRGB { VG_ONE_MINUS_SRC_ALPHA };
    int srcAlpha { VG_ONE };
    int dstAlpha { VG_ONE_MINUS_SRC_ALPHA };
    // A blend mode no GL blend function gives (VgBlendMode), drawn source-over with the
    // colours mixed by the back end; 0 for none.
    int blendMode { 0 };
    friend bool operator==(const VgCompositeState&, const VgCompositeState&) = default;
};

enum VgBlendMode : int {
    VG_BLEND_NONE = 0,
    VG_BLEND_OVERLAY,
    VG_BLEND_DARKEN,
    VG_BLEND_LIGHTEN,
    VG_BLEND_COLOR_DODGE,
    VG_BLEND_COLOR_BURN,
    VG_BLEND_HARD_LIGHT,
    VG_BLEND_SOFT_LIGHT,
    VG_BLEND_DIFFERENCE,
    VG_BLEND_EXCLUSION,
    VG_BLEND_HUE,
    VG_BLEND_SATURATION,
    VG_BLEND_COLOR,
    VG_BLEND_LUMINOSITY,
    // After the others: the operation numbers map onto the modes above one to one.
    VG_BLEND_MULTIPLY,
    // Drawn by a GL blend function; only a shadow, which the back end lays over itself, uses it.
    VG_BLEND_SCREEN,
};

// The composite state of an operation index 0..26 (source-over, source-in, source-out,
// source-atop, destination-over, destination-in, destination-out, destination-atop, lighter,
// copy, xor, multiply, screen, then overlay, darken, lighten, color-dodge, color-burn,
// hard-light, soft-light, difference, exclusion, hue, saturation, color, luminosity, clear); any
// other index gives (one, zero).
VgCompositeState vgCompositeForOperation(int operation);
// The index of clear, whose shapes take away what they cover whatever their paint.
constexpr int kVgClearOperation = 26;

struct VgScissor {
    VgTransform xform {};
    // Below -0.5: no scissor.
    std::array<float, 2> extent { -1, -1 };
    friend bool operator==(const VgScissor&, const VgScissor&) = default;
};

enum class VgLineCap : int { Butt = 0, Round = 1, Square = 2 };
enum class VgLineJoin : int { Round = 1, Bevel = 3, Miter = 4 };
enum class VgWinding : int { CounterClockwise = 1, Clockwise = 2 };

struct VgVertex {
    float x, y, u, v;
};

enum VgPointFlags : uint8_t {
    VG_PT_CORNER = 0x01,
    VG_PT_LEFT = 0x02,
    VG_PT_BEVEL = 0x04,
    VG_PT_INNER_BEVEL = 0x08,
};

struct VgPoint {
    float x, y;
    // Unit direction and distance to the next point.
    float dx, dy;
    float len;
    // Join extrusion.
    float dmx, dmy;
    uint8_t flags;
};

// One flattened sub-path with the vertices its last expansion produced (pointers into the
// path cache's vertex array, valid until the next expansion).
struct VgPath {
    int first { 0 };
    int count { 0 };
    bool closed { false };
    int bevelCount { 0 };
    const VgVertex* fill { nullptr };
    int fillCount { 0 };
    const VgVertex* stroke { nullptr };
    int strokeCount { 0 };
    const VgVertex* clip { nullptr };
    int clipCount { 0 };
    VgWinding winding { VgWinding::CounterClockwise };
    bool convex { false };
    // The points after the first were reversed to run counter-clockwise (for the fringe): the
    // path's own direction, which the non-zero rule counts, is the other one.
    bool reversed { false };
    // An open path that ends where it began: `count` leaves the last point out (fills see a
    // polygon), and it stays in the point array just after the others for strokes, which
    // give both ends their caps.
    bool openLoop { false };
    // The directions a curve gives the path's start and end (in its own order, before any
    // reversal), for the caps; zero where a line begins or ends it.
    float startTangentX { 0 };
    float startTangentY { 0 };
    float endTangentX { 0 };
    float endTangentY { 0 };
    // Its last stroke was laid down segment by segment (its outline would fold over).
    bool wide { false };
    // Filled or clipped with the even-odd rule (set on every path of the call).
    bool evenOdd { false };
};

// A float that becomes an integer: NaN gives 0, everything else is clamped to [low, high]
// before the conversion (scripts can hand the renderer any value).
int vgSaturateInt(float value, int low, int high);

} // namespace vesko
