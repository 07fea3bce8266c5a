#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko {
class CanvasRenderingContext2D;
}

namespace vesko::nr {

class OpenGLRenderer;

// 0xRRGGBBAA from a script's 0xRRGGBB and an alpha of 0..1 (clamped; NaN counts as 0). A colour
// with bits above its 24 gets a full red byte, as the writer's larger values always meant.
uint32_t packColour(int32_t rgb, float alpha);

// Path commands, one float code followed by its floats.
enum class PathCommand : int { MoveTo = 1, LineTo = 2, QuadTo = 3, CubicTo = 4 };

// One path of a graphics node: its kind and commands. The renderer builds each into its 2D
// context and fills or strokes it.
class GraphicsPath {
public:
    enum class Kind : int { Fill = 1, GradientFill = 2, Stroke = 3 };

    explicit GraphicsPath(Kind kind)
        : m_kind(kind)
    {
    }
    virtual ~GraphicsPath() = default;

    Kind kind() const { return m_kind; }
    const std::vector<float>& commands() const { return m_commands; }

    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void quadTo(float cx, float cy, float x, float y);
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void rect(float x, float y, float w, float h);
    void roundRect(float x, float y, float w, float h, float ellipseWidth, float ellipseHeight);
    // An elliptic arc as at most four cubic segments (one per quarter turn) from `start` to `end`.
    void arc(float cx, float cy, float rx, float ry, float start, float end, bool anticlockwise);

    // Where the path was last put: arcs start with a move only when they begin elsewhere.
    float lastX { 0 }, lastY { 0 };

private:
    Kind m_kind;
    std::vector<float> m_commands;
};

class FillPath final : public GraphicsPath {
public:
    explicit FillPath(uint32_t colour)
        : GraphicsPath(Kind::Fill)
        , colour(colour)
    {
    }
    uint32_t colour;
};

// A gradient: its type (0 linear, other values radial), the matrix that maps the gradient's
// -1..1 box into the node, and the colour stops.
class GradientFillPath final : public GraphicsPath {
public:
    struct Stop {
        float ratio;
        uint32_t colour;
    };
    GradientFillPath(int type, const float matrix[6], std::vector<Stop> stops);
    int type;
    float matrix[6];
    std::vector<Stop> stops;
};

class StrokePath final : public GraphicsPath {
public:
    StrokePath(int thickness, uint32_t colour)
        : GraphicsPath(Kind::Stroke)
        , thickness(thickness)
        , colour(colour)
    {
    }
    int thickness;
    uint32_t colour;
};

// Vector drawing made of paths (script type 8, a container's own graphics, a text node's
// background, border and underlines). Drawing operations add to the current fill and stroke
// paths and grow the content bounds; the renderer rasterises the paths when the content changed.
class GraphicsNode : public DisplayNode {
public:
    // A graphics node of its own (script type 8).
    GraphicsNode();
    // The graphics of the node `ownerId`: part of it, with no id of its own.
    explicit GraphicsNode(int ownerId);
    ~GraphicsNode() override;

    int ownerId() const { return m_ownerId; }
    void measureContentBounds(Rect& r) override { r = m_contentBounds; }
    int drawContent(OpenGLRenderer& renderer, float x, float y) override;
    // The content atlas's texture when the node was last drawn from it, else its own.
    WebGLTexture* contentTexture() override;
    // Draws the paths into the renderer's 2D context and takes its pixels as the texture; 1
    // when a texture was made.
    int rasterise(OpenGLRenderer& renderer);
    // The scale the texture was rasterised for (x, y): that of the matrix it was drawn with.
    std::pair<float, float> rasterScale() const { return m_rasterScale; }
    // Builds each path into `context` and fills or strokes it.
    void drawPaths(CanvasRenderingContext2D& context) const;
    const Rect& contentBounds() const { return m_contentBounds; }
    void setContentBounds(const Rect& r) { m_contentBounds = r; }

    void beginFill(int32_t rgb, float alpha) { beginFillColour(packColour(rgb, alpha)); }
    void beginFillColour(uint32_t rgba);
    // `stops` holds `count` pairs of (ratio, colour 0xRRGGBBAA) words as the stream carries them.
    void beginGradientFill(int type, const float matrix[6], const std::vector<GradientFillPath::Stop>& stops);
    void endFill() { m_fill = nullptr; }
    void lineStyle(int thickness, int32_t rgb, float alpha)
    {
        lineStyleColour(thickness, packColour(rgb, alpha));
    }
    void lineStyleColour(int thickness, uint32_t rgba);
    void drawRect(float x, float y, float w, float h);
    void drawRoundRect(float x, float y, float w, float h, float ellipseWidth, float ellipseHeight);
    void drawCircle(float x, float y, float r);
    void drawEllipse(float x, float y, float w, float h);
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void curveTo(float cx, float cy, float ax, float ay);
    void cubicCurveTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay);
    void drawArc(float x, float y, float r, float start, float end, bool anticlockwise);
    void clear();
    // Drops the rasterised texture; the next frame makes it again.
    void dispose();

    const std::vector<std::unique_ptr<GraphicsPath>>& paths() const { return m_paths; }
    bool contentChanged() const { return m_contentChanged; }
    void clearContentChanged() { m_contentChanged = false; }
    int strokeBefore() const { return m_strokeBefore; }
    int strokeAfter() const { return m_strokeAfter; }
    float penX() const { return m_penX; }
    float penY() const { return m_penY; }

    // The renderer's rasterisation of the paths, kept between frames.
    ObjectRef<WebGLTexture> cachedTexture;

    // Grows the bounds by the arc of radius r about (x, y) from a0 to a1; non-finite angles add
    // nothing.
    void extendWithArc(float x, float y, float r, float a0, float a1);

private:
    template <typename Op> void forBothPaths(Op op)
    {
        if (m_fill)
            op(*m_fill);
        if (m_stroke)
            op(*m_stroke);
    }
    void changed();
    void extendX(float v);
    void extendY(float v);
    void extend(float x, float y)
    {
        extendX(x);
        extendY(y);
    }
    void setPen(float x, float y);

    int m_ownerId;
    Rect m_contentBounds;
    bool m_contentChanged { false };
    std::pair<float, float> m_rasterScale { 0.0f, 0.0f };
    AtlasSlot m_atlasSlot;
    // The renderer whose content atlas the node was last drawn from (null: its own texture).
    OpenGLRenderer* m_atlasOwner { nullptr };
    GraphicsPath* m_fill { nullptr };
    GraphicsPath* m_stroke { nullptr };
    float m_penX { 0 }, m_penY { 0 };
    float m_minX { 4096 }, m_minY { 4096 }, m_maxX { -4096 }, m_maxY { -4096 };
    int m_strokeBefore { 0 };
    int m_strokeAfter { 0 };
    bool m_includePen { true };
    std::vector<std::unique_ptr<GraphicsPath>> m_paths;
};

} // namespace vesko::nr
