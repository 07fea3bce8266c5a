#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "rt2/graphics/vg/VgBackend.h"
#include "rt2/graphics/vg/VgRaster.h"
#include "rt2/graphics/vg/VgTypes.h"

namespace vesko {

class TextCommand;
struct ImageCommand;

// One stop of a multi-stop gradient.
struct VgGradientStop {
    float offset;
    VgColor color;
};

enum class VgStyle { Fill, Stroke };

// Which way fills and strokes of paths reach the back end: as vertices (fans through the
// stencil, strips), or rasterised on the CPU into a coverage mask (VgRaster). Auto takes the mask
// for paths whose vertices would cost more, the others are for tests and benchmarks.
enum class VgRasterPolicy { Auto, Always, Never };

// The vector path renderer: records path commands mapped through the current transform,
// flattens them incrementally into sub-paths, expands fills and strokes into vertices with an
// anti-aliasing fringe and hands them to its back end in draw order with clips, text and
// images. The back end draws everything when the frame ends. Main thread only.
class VgContext {
public:
    static constexpr int kMaxStates = 32;
    static constexpr int kGradientTextureSize = 1024;

    enum Command : int { MoveTo = 0, LineTo = 1, BezierTo = 2, Close = 3, Winding = 4 };

    // Null when the back end's create fails.
    static std::unique_ptr<VgContext> create(const VgBackend& backend);

private:
    struct CreateKey {
        explicit CreateKey() = default;
    };

public:
    VgContext(CreateKey, const VgBackend& backend);
    // Deletes the gradient textures, then lets the back end release everything.
    ~VgContext();
    VgContext(const VgContext&) = delete;
    VgContext& operator=(const VgContext&) = delete;

    void beginFrame(int width, int height, float ratio);
    // Draws everything recorded; the current path stays for later fills and strokes.
    void endFrame(int flipY);

    void save();
    void restore();
    void reset();

    void translate(float x, float y);
    void rotate(float angle);
    void scale(float x, float y);
    void transform(float a, float b, float c, float d, float e, float f);
    void resetTransform();
    const VgTransform& currentTransform() const { return state().xform; }

    void setStrokeWidth(float width);
    float strokeWidth() const { return state().strokeWidth; }
    void setLineCap(VgLineCap cap);
    void setLineJoin(VgLineJoin join);
    void setMiterLimit(float limit);
    // Dash lengths in user units (an empty list: solid lines) and the offset into them.
    void setLineDash(std::vector<float> dashes, float offset);
    // The shadow of fills and strokes: its colour, blur and offset in device pixels. A blur
    // is drawn as copies of the shape spread over a disc of the blur's size.
    void setShadow(const VgColor& color, float blur, float offsetX, float offsetY);
    bool shadowActive() const;
    struct ShadowCopy {
        float dx;
        float dy;
    };
    // The copies that make the shadow, and the alpha of each for a shadow of `alpha`.
    std::vector<ShadowCopy> shadowCopies(int rings) const;
    static float shadowCopyAlpha(float alpha, size_t copies);
    const VgColor& shadowColor() const { return state().shadowColor; }
    // The back end blurs shadows itself: a shadow is the shape drawn once, moved by the shadow's
    // offset, in its own colour (see queueShadowText).
    bool blursShadows() const { return m_backend.shadowBegin && m_backend.shadowEnd; }
    // Text of the shadow: queued with the shadow's own alpha (times the global alpha); where the
    // back end blurs shadows, the text itself, whose shadow the back end casts.
    void queueShadowText(std::unique_ptr<TextCommand> command, float alpha);
    void setGlobalAlpha(float alpha);
    // An index of the composite table (see vgCompositeForOperation); anything else selects
    // (one, zero).
    void setCompositeOperation(int operation);
    void setFillColor(const VgColor& color);
    void setStrokeColor(const VgColor& color);
    void setFillPaint(const VgPaint& paint);
    void setStrokePaint(const VgPaint& paint);
    const VgPaint& fillPaint() const { return state().fill; }
    const VgPaint& strokePaint() const { return state().stroke; }

    // Multi-stop gradients: rasterise the stops into a 1024 x 1 texture owned by the style
    // (fill and stroke keep one each), and return the paint that samples it. The style's
    // previous texture is deleted after the next frame's flush, since calls recorded earlier in
    // the frame may still draw with it. A paint that draws nothing when the texture cannot be
    // made or the geometry is degenerate.
    VgPaint linearGradient(
        VgStyle style, const VgGradientStop* stops, int count, float x0, float y0, float x1, float y1);
    VgPaint radialGradient(VgStyle style, const VgGradientStop* stops, int count, float x0, float y0,
        float r0, float x1, float y1, float r1);
    VgPaint conicGradient(
        VgStyle style, const VgGradientStop* stops, int count, float startAngle, float x, float y);
    // A pattern of the GL texture (premultiplied, owned by the caller, alive while the style
    // uses it) of width x height, repeated along x (repeat & 1) and y (repeat & 2), placed by
    // `transform`. A paint that draws nothing without a texture.
    VgPaint pattern(
        VgStyle style, unsigned texture, int width, int height, int repeat, const VgTransform& transform);

    void beginPath();
    void moveTo(float x, float y);
    // A move to a device-space point, which the user-space point (x, y) named under an earlier
    // transform.
    void moveToDevice(float deviceX, float deviceY, float x, float y);
    void lineTo(float x, float y);
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void quadTo(float cx, float cy, float x, float y);
    void arc(float cx, float cy, float r, float a0, float a1, VgWinding direction);
    void rect(float x, float y, float w, float h);
    void closePath();

    // With `evenOdd` the even-odd rule decides what is inside, otherwise the non-zero rule.
    void fill(bool evenOdd = false);
    void stroke();
    void clip(bool evenOdd = false);
    void fillRect(float x, float y, float w, float h);
    void clearRect(float x, float y, float w, float h);
    // Text takes the alpha of the fill style, or with `stroke` of the stroke style.
    void queueText(std::unique_ptr<TextCommand> command, bool stroke = false);
    void queueImage(std::unique_ptr<ImageCommand> command);
    // The current path as flattened so far (after a fill or clip), as device-space commands
    // that keep each sub-path's own direction.
    std::vector<float> flattenedCommands() const;
    // Clips to device-space commands, leaving the current path alone.
    void clipDeviceCommands(const std::vector<float>& commands, bool evenOdd);
    // Sets the current path aside and starts an empty one (for a path object or a rectangle
    // stroke); popPath brings the one set aside back. Pops without a push do nothing.
    void pushPath();
    void popPath();
    // Whether a device-space point lies inside the current path (with the rule), or within
    // half the line width of its outline.
    bool pointInPath(float x, float y, bool evenOdd);
    bool pointInStroke(float x, float y);
    // The last point given to the path in user space, false when the path has none.
    bool currentPoint(float& x, float& y) const;

    void setRasterPolicy(VgRasterPolicy policy) { m_rasterPolicy = policy; }
    // Paths of at least this many points always fill and stroke through a coverage mask (with
    // the back end's fillMask); shorter ones do when their fan would cover much more than their
    // edges pass through.
    static constexpr size_t kRasterPoints = 4096;
    static constexpr size_t kRasterMinPoints = 256;

    // For tests and diagnostics.
    const std::vector<float>& commands() const { return m_commands; }
    int stateCount() const { return m_stateCount; }
    const std::vector<VgPath>& paths() const { return m_cache.paths; }
    const std::vector<VgPoint>& points() const { return m_cache.points; }
    float fringeWidth() const { return m_fringeWidth; }
    float tessellationTolerance() const { return m_tessTol; }
    int gradientTexture(VgStyle style) const { return m_gradientTextures[styleIndex(style)]; }

private:
    struct State {
        VgCompositeState composite;
        VgPaint fill;
        VgPaint stroke;
        float strokeWidth { 1 };
        float miterLimit { 10 };
        VgLineJoin lineJoin { VgLineJoin::Miter };
        VgLineCap lineCap { VgLineCap::Butt };
        std::vector<float> dashes;
        float dashOffset { 0 };
        VgColor shadowColor {};
        float shadowBlur { 0 };
        float shadowOffsetX { 0 };
        float shadowOffsetY { 0 };
        float alpha { 1 };
        VgTransform xform { kVgIdentity };
        VgScissor scissor;
        // Clips made in this state, which its restore ends.
        int clips { 0 };
        // The clear operation: shapes take away what they cover, whatever their paint.
        bool clearing { false };
    };

    // Room for vertices that grows without writing what it holds: each expansion writes the
    // vertices it uses, and zeroing (or copying) the millions a long path asks for first took
    // longer than the expansion itself.
    class VertexSpace {
    public:
        VgVertex* data() { return m_vertices.get(); }
        size_t size() const { return m_size; }
        // At least `count` vertices; what was there is not kept when it grows.
        void reserve(size_t count)
        {
            if (count <= m_size)
                return;
            m_vertices.reset(new VgVertex[count]);
            m_size = count;
        }

    private:
        std::unique_ptr<VgVertex[]> m_vertices;
        size_t m_size { 0 };
    };

    struct PathCache {
        std::vector<VgPoint> points;
        std::vector<VgPath> paths;
        VertexSpace verts;
        std::array<float, 4> bounds {};
    };

    State& state() { return m_states[m_stateCount - 1]; }
    const State& state() const { return m_states[m_stateCount - 1]; }
    static int styleIndex(VgStyle style) { return style == VgStyle::Fill ? 0 : 1; }

    void setDevicePixelRatio(float ratio);
    void appendCommands(const float* values, int count);
    VgPaint gradientPaint(VgStyle style, const VgGradientStop* stops, int count);
    void retireTexture(int image);
    void deleteRetiredTextures();

    // Flattening (VgContext.cpp).
    void flattenPaths();
    // Puts the last path back as it was recorded (its order, its last point), so that it can
    // grow; finishPaths settles it again.
    void reopenLastPath();
    // After a close, a drawing command starts a new path at the closed one's first point.
    void continueAfterClose();
    void addPath();
    void addPoint(float x, float y, uint8_t flags);
    void tessellateBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
        int level, uint8_t flags);
    void finishPaths();
    // Each point's direction and distance to the next, and the cache's bounds.
    static void measurePaths(PathCache& cache);
    // A path that goes round, along a seam to a hole, round the hole and back along the seam
    // (a ring drawn as one path) encloses what its two loops enclose: the fill's anti-aliased
    // fringe would open the seam. Such paths of m_cache go into m_seamCache as their loops;
    // false (and nothing made) when there are none.
    bool splitSeams();

    // Expansion (VgTessellate.cpp).
    void calculateJoins(float w, VgLineJoin lineJoin, float miterLimit);
    bool expandFill(float w, VgLineJoin lineJoin, float miterLimit);
    bool expandStroke(float w, float fringe, VgLineCap lineCap, VgLineJoin lineJoin, float miterLimit);
    // The flattened paths of `source` cut into their dashes, in m_dashCache.
    void dashPaths(const PathCache& source, float scale);
    // The stroke of the current path expanded with the stroke state, in device space, with
    // an anti-aliasing fringe of `fringe` device pixels (none when 0): the cache that holds
    // it, with the width and fringe to draw it with; null when there is nothing to draw.
    // Under a transform that stretches one way more than another (or skews), the outline is
    // made in user space and mapped.
    struct StrokeGeometry {
        PathCache* cache { nullptr };
        float width { 0 };
        float alpha { 1 };
    };
    // A stroke thinner than `thinWidth` device pixels is made that wide and drawn fainter (the
    // geometry's alpha), as the fringe's ramp would show it.
    StrokeGeometry expandStrokeGeometry(float fringe, float thinWidth);

    // Coverage masks (VgRasterFill.cpp). Whether the policy, the back end and the path's size
    // send this fill or stroke to the rasteriser.
    bool rasterPreferred(const PathCache& cache, bool stroke) const;
    // The current path filled, or its stroke, through coverage masks; false when it goes the
    // vertices' way instead.
    bool fillByRaster(bool evenOdd, const VgPaint& paint);
    bool strokeByRaster(const VgPaint& paint);
    // Whether the stroke width is under a device pixel (NaN counts as thin).
    bool thinStroke() const;
    // The stroke's width in device pixels, as expandStrokeGeometry measures it (NaN for NaN).
    float strokePixels() const;
    // A stroke of the current path a device pixel wide or less, through a mask of its segments
    // laid one over another as hairlines, `share` of a pixel wide each (see strokeByRaster).
    void strokeHairlines(const VgPaint& paint, float share);
    // Rasterises what `edges` adds to a raster within `bounds` (device space) and the view, in
    // boxes of at most VgRaster::kMaxPixels, and hands each mask to the back end with its shadow.
    void fillCoverage(const std::array<float, 4>& bounds, VgFillRule rule, const VgPaint& paint,
        const std::function<void(VgRaster&)>& edges);
    // Hands the expanded paths of `cache` to `emit` once per shadow copy, moved by its offset,
    // with the shadow's paint for a shape of `shapeAlpha`.
    // The shape's silhouette takes the alpha of `shapePaint` (a gradient's or pattern's too).
    template <typename Emit> void castShadow(PathCache& cache, const VgPaint& shapePaint, Emit emit);
    // The same for any shape: `shift(dx, dy)` moves it.
    void castShadowWith(const VgPaint& shapePaint, const std::function<void(float, float)>& shift,
        const std::function<void(const VgPaint&, const VgCompositeState&)>& emit);
    // The paint of a shape, through the transform and with the global alpha; an opaque one
    // when the operation is clear.
    VgPaint shapePaint(const VgPaint& style) const;
    void fillOrClearRect(float x, float y, float w, float h, bool clear);
    // Hands a clear whose rectangle lands on whole device pixels to the back end's clear;
    // false when it does not, or the back end has none.
    bool clearWholePixels(float x, float y, float w, float h);
    // The device pixels (x0, y0, x1, y1) a rectangle covers exactly under an axis-aligned
    // transform; false when an edge falls between pixels.
    bool wholePixelBox(float x, float y, float w, float h, std::array<int, 4>& box) const;
    // A fillRect that is a clear to an opaque colour, handed to the back end as one; false when
    // it must be filled as a shape.
    bool paintWholePixels(float x, float y, float w, float h);
    VgVertex* allocTempVerts(size_t count);

    struct SavedPath {
        std::vector<float> commands;
        size_t flattenPosition { 0 };
        PathCache cache;
        float commandX { 0 };
        float commandY { 0 };
        float subpathX { 0 };
        float subpathY { 0 };
    };

    VgBackend m_backend;
    std::vector<SavedPath> m_savedPaths;
    std::vector<float> m_commands;
    float m_commandX { 0 };
    float m_commandY { 0 };
    // Where the current sub-path began, in user space: the current point after a close.
    float m_subpathX { 0 };
    float m_subpathY { 0 };
    std::array<State, kMaxStates> m_states {};
    int m_stateCount { 0 };
    PathCache m_cache;
    PathCache m_rectCache;
    PathCache m_dashCache;
    PathCache m_userCache;
    PathCache m_seamCache;
    PathCache m_fineCache;
    PathCache* m_current { &m_cache };
    float m_tessTol { 0.25f };
    float m_distTol { 0.01f };
    float m_fringeWidth { 1 };
    float m_devicePixelRatio { 1 };
    int m_viewWidth { 0 };
    int m_viewHeight { 0 };
    VgRasterPolicy m_rasterPolicy { VgRasterPolicy::Auto };
    VgRaster m_raster;
    std::vector<uint8_t> m_mask;
    // Fill and stroke gradient textures; 0 when none.
    std::array<int, 2> m_gradientTextures {};
    std::vector<int> m_retiredTextures;
    size_t m_flattenPosition { 0 };
};

} // namespace vesko
