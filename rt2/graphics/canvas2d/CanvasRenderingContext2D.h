#pragma once

#include <GLES2/gl2.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/RenderingContext.h"
#include "rt2/graphics/canvas2d/CanvasText.h"
#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko {

class CanvasRenderTarget;
class Image;
class Shared2dContext;
class VectorRenderer;
class WebGLTexture;

// What 2D canvases need from the runtime that owns them: the shared 2D GL context every canvas
// draws through. Installed with the runtime's hooks; without it a canvas records nothing.
struct Canvas2DHost {
    std::function<Shared2dContext*()> shared2dContext;

    static void install(Canvas2DHost host);
    static Shared2dContext* currentShared2dContext();
};

// The 2D context of a canvas element (or the native renderer's private one, without a canvas).
// It keeps the canvas-level drawing state with its save stack and records paths, fills, strokes,
// clips, text and images into the vector renderer; the GL work happens once per frame, when the
// frame is ended: by the present of the main canvas, a resize, or any read or copy of its pixels.
//
// Everything the canvas stores (transform, alpha, composite, fill and stroke style with gradient
// buffers, line width and cap, font, align, baseline, clip regions) survives a frame's end: each
// new frame applies it to the renderer again, and restore re-applies what the renderer could not
// restore itself. Calls with arguments that are not finite numbers do nothing. Main thread only.
class CanvasRenderingContext2D final : public RenderingContext {
public:
    // Sizes and lengths from scripts beyond these are refused before anything is allocated.
    static constexpr int kMaxSide = HTMLCanvasElement::kMaxDimension;
    static constexpr size_t kMaxSaveDepth = 1024;
    // The number of the composite operation clear (see setComposite).
    static constexpr int kClearOperation = 27;
    // Whether the composite operation keeps nothing of the destination where the source is
    // transparent (source-in, source-out, destination-in, destination-atop, copy): a shape or
    // image drawn with it changes the whole canvas, wherever it lies.
    static constexpr bool clearsUncovered(int operation)
    {
        return operation == 2 || operation == 3 || operation == 6 || operation == 8 || operation == 10;
    }

    // A gradient or solid colour as the canvas keeps it, so that it can be applied again.
    struct Style {
        uint32_t color { 0 };
        bool gradient { false };
        int gradientKind { 0 };
        std::vector<uint8_t> gradientBytes;
        // A pattern: the image or canvas snapshot it repeats, how (1 x, 2 y) and where.
        ObjectRef<Image> patternImage;
        ObjectRef<WebGLTexture> patternTexture;
        int patternWidth { 0 };
        int patternHeight { 0 };
        int patternRepeat { 0 };
        std::array<float, 6> patternTransform { 1, 0, 0, 1, 0, 0 };

        static Style solid(uint32_t color)
        {
            Style style;
            style.color = color;
            return style;
        }
    };

    // A clip region in force: its outline in device space, and its rule.
    struct Clip {
        std::vector<float> commands;
        bool evenOdd { false };
    };

    struct State {
        std::array<float, 6> transform { 1, 0, 0, 1, 0, 0 };
        float globalAlpha { 1 };
        int composite { 1 };
        // The renderer's own defaults, which the script layer's "#000000" matches.
        Style fill { Style::solid(0x000000FF) };
        Style stroke { Style::solid(0x000000FF) };
        float lineWidth { 1 };
        int lineCap { 0 };
        int lineJoin { 0 };
        float miterLimit { 10 };
        std::vector<float> lineDash;
        float lineDashOffset { 0 };
        bool imageSmoothing { true };
        uint32_t shadowColor { 0 };
        float shadowBlur { 0 };
        float shadowOffsetX { 0 };
        float shadowOffsetY { 0 };
        CanvasFontInfo font;
        CanvasTextAlign align { CanvasTextAlign::Left };
        CanvasTextBaseline baseline { CanvasTextBaseline::Alphabetic };
        // Every clip made in this state and the ones it was saved from, oldest first.
        std::vector<Clip> clips;
    };

    // `canvas` may be null; the size is then 300 x 150 until resized.
    explicit CanvasRenderingContext2D(HTMLCanvasElement* canvas);
    ~CanvasRenderingContext2D() override;

    // Lets canvas elements make 2D contexts. Idempotent.
    static void registerCanvasFactory();

    void createScriptObject(JSContextRef context) override;

    // ---- Frames and size ----
    void flush();
    GLuint getTextureId() const;
    void resize(int width, int height) override;
    void setWidth(int width);
    void setHeight(int height);
    void makeCurrent() override;
    void prepareForPresent() override;
    int width() const;
    int height() const;
    bool frameBegun() const { return m_frameBegun; }

    // ---- Transform and state ----
    void scale(float x, float y);
    void rotate(float radians);
    void translate(float x, float y);
    void transform(float a, float b, float c, float d, float e, float f);
    void setTransform(float a, float b, float c, float d, float e, float f);
    void save();
    void restore();
    // What setting the canvas's width or height does: the canvas cleared, the state, the
    // save stack, the clips and the path back to their defaults.
    void reset();
    void setGlobalAlpha(float alpha);
    void setComposite(int operation);
    const State& state() const { return m_state; }

    // ---- Layers ----
    // https://html.spec.whatwg.org/multipage/canvas.html#dom-context-2d-beginlayer
    // Saves the state, then draws on a fresh transparent surface of the canvas's size, with the
    // transform and styles kept but no clip, full alpha, source-over and no shadow.
    // A drawing call under a filter draws in a layer of its own with `keepAlpha`: the global
    // alpha then applies to what is drawn before the filter runs, as browsers do, and the
    // filtered pixels go onto the canvas at full alpha.
    void beginLayer(bool keepAlpha = false);
    // Ends the innermost layer: its pixels go through `filter` (see CanvasFilterOps.h), the state
    // saved by beginLayer comes back, and the result is drawn onto what the layer was begun over
    // with that state's alpha, composite, shadow and clip. Nothing happens without a layer, and
    // nothing is drawn of a layer begun under a transform that cannot be inverted.
    void endLayer(const std::vector<float>& filter);
    size_t layerDepth() const { return m_layers.size(); }

    // ---- Styles ----
    void setFillColor(uint32_t rgba);
    void setStrokeColor(uint32_t rgba);
    void setFillGradient(int kind, const uint8_t* bytes, size_t length);
    void setStrokeGradient(int kind, const uint8_t* bytes, size_t length);
    // A pattern of an image, of another canvas (as it is now) or of a canvas's snapshot (as it
    // was then), repeated along x (repeat & 1) and y (repeat & 2), placed by the pattern's
    // transform. Nothing changes without a source.
    void setPattern(bool fill, Image* image, HTMLCanvasElement* canvas, WebGLTexture* snapshot, int repeat,
        const std::array<float, 6>& transform);
    // The pixels of `canvas` as they are now, kept whatever is drawn on it later (a copy only
    // when it changed since the last one); null for a canvas without a context.
    ObjectRef<WebGLTexture> canvasSnapshot(HTMLCanvasElement* canvas);
    void setLineWidth(float width);
    void setLineCap(int cap);
    // 1 round, 2 bevel, anything else miter.
    void setLineJoin(int join);
    void setMiterLimit(float limit);
    // Non-negative finite lengths; anything else leaves the dashes as they are.
    void setLineDash(std::vector<float> dashes, float offset);
    void setImageSmoothing(bool enabled);
    // The shadow of fills, strokes and text (not of images); transparent for none.
    void setShadow(uint32_t rgba, float blur, float offsetX, float offsetY);

    // ---- Paths and drawing ----
    void beginPath();
    void closePath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void quadraticCurveTo(float cx, float cy, float x, float y);
    void bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void arc(float x, float y, float radius, float startAngle, float endAngle, bool anticlockwise);
    void rect(float x, float y, float w, float h);
    void arcTo(float x1, float y1, float x2, float y2, float radius);
    void fill(bool evenOdd = false);
    void stroke();
    void clip(bool evenOdd = false);
    void fillRect(float x, float y, float w, float h);
    void strokeRect(float x, float y, float w, float h);
    // Sets the current path aside for a path object's calls, and brings it back.
    void pushPath();
    void popPath();
    // The point in canvas pixels, against the current path.
    bool isPointInPath(float x, float y, bool evenOdd);
    bool isPointInStroke(float x, float y);
    void clearRect(int x, int y, int w, int h);

    // ---- Text ----
    void setFontInfo(float size, bool bold, bool italic);
    // letterSpacing and wordSpacing in canvas pixels, fontKerning, small capitals, lang and
    // whether the direction is right to left.
    void setTextStyle(float letterSpacing, float wordSpacing, bool kerning, bool smallCaps,
        std::string_view language, bool rightToLeft);
    // What measureText reports of the text in the current font.
    CanvasTextMetrics measureText(std::string_view text);
    void setFontPath(std::string_view path);
    void setTextBaseline(std::string_view name);
    void setTextAlign(std::string_view name);
    float getTextWidth(std::string_view text);
    // The font's ascent and descent at the current size.
    std::array<float, 2> getFontExtents();
    int cutText(std::string_view text, float width);
    // A `maxWidth` that is not NaN condenses wider text to it.
    void fillText(
        std::string_view text, float x, float y, float maxWidth = std::numeric_limits<float>::quiet_NaN());
    void strokeText(
        std::string_view text, float x, float y, float maxWidth = std::numeric_limits<float>::quiet_NaN());

    // ---- Images and pixel transfer ----
    void drawImage(Image* image, float dx, float dy);
    void drawImage(Image* image, float dx, float dy, float dw, float dh);
    void drawImage(
        Image* image, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh);
    void drawCanvas(HTMLCanvasElement* canvas, float dx, float dy);
    void drawCanvas(HTMLCanvasElement* canvas, float dx, float dy, float dw, float dh);
    void drawCanvas(HTMLCanvasElement* canvas, float sx, float sy, float sw, float sh, float dx, float dy,
        float dw, float dh);
    // Draws the dirty rectangle of the pixel block (clipped to the block) at (dx + dirtyX,
    // dy + dirtyY). Refused: non-positive or oversized blocks, a buffer shorter than the block.
    void putImageData(const uint8_t* bytes, size_t length, int width, int height, int dx, int dy, int dirtyX,
        int dirtyY, int dirtyWidth, int dirtyHeight);
    // RGBA rows from the top into `out` (at least width x height x 4 bytes); pixels outside the
    // canvas read as transparent black. False (nothing written) for bad sizes or a short buffer.
    bool getImageData(int x, int y, int width, int height, uint8_t* out, size_t length);
    std::string toDataURL() override;
    // The canvas as a JPEG data URL at the quality 0..1 (other values: the default).
    std::string toJpegDataURL(float quality) override;
    // The script path of the written file; "" when nothing could be written.
    std::string toTempFilePathSync(
        int x, int y, int width, int height, int destWidth, int destHeight, bool jpeg, float quality);
    void copyToTexture(GLuint texture, GLenum target, GLint level, GLenum format) override;
    void copySubImage(GLuint texture, GLenum target, GLint level, GLint xOffset, GLint yOffset) override;
    ObjectRef<WebGLTexture> getSnapshotTexture() override;
    ObjectRef<WebGLTexture> presentedPicture(bool shown) override;
    bool hasNewPicture() const override { return m_newPicture; }
    bool keepsPresentedPicture() const override { return true; }
    // Copies the canvas's pixels x..x+width, y..y+height (rows from the top; cut to the canvas)
    // into the same place of `texture`, a 2D texture at least the canvas's size, after what was
    // drawn.
    void copyRegionToTexture(GLuint texture, int x, int y, int width, int height);
    // Hands what was drawn over as a texture, without a copy: everything recorded is drawn into
    // `reuse` (reallocated at the canvas size) or, without it, into the canvas's own texture,
    // which the result then owns. The canvas lets the texture go and starts its next frame on a
    // fresh, cleared one. For contexts that are not shown, like the native renderer's: a shown
    // canvas would present a texture it no longer owns. Null only when the context cannot draw.
    ObjectRef<WebGLTexture> renderToTexture(WebGLTexture* reuse);
    // The texture the context draws into, as an object to draw from, for contexts that are not
    // shown and keep their pixels from frame to frame (the native renderer's content atlas):
    // after flush() it holds what was drawn, with no copy made. The context keeps the GL
    // texture: the object names nothing (name 0) once the context lets it go or is deleted. Null
    // when the context cannot draw or has open layers.
    ObjectRef<WebGLTexture> drawingTexture();
    int getMaxTextureSize() const;

    // How many snapshot copies were made (the copy is reused while the canvas is unchanged).
    int snapshotCopyCount() const { return m_snapshotCopies; }
    VectorRenderer* renderer() const { return m_renderer.get(); }

private:
    bool isUsable() const { return m_target && m_renderer; }
    void beginFrame();
    void beginFrameIfNeeded();
    void endFrame(bool force);
    void bindTarget();
    // Builds the target and draws a fill that leaves no trace (see the constructor).
    void warmUp();
    void applyStateToRenderer();
    void applyStyle(const Style& style, bool fill);
    void emitPendingMoveTo();
    // Whether the path has a point to go on from (a move not yet given to the renderer too).
    bool hasCurrentPoint() const;
    // Whether the rectangle, mapped through the transform, touches the target.
    bool touchesTarget(float x, float y, float w, float h) const;
    void queueQuad(ObjectRef<Image> image, ObjectRef<WebGLTexture> texture, int ownTexture, float u0,
        float v0, float u1, float v1, float dx, float dy, float dw, float dh);
    CanvasText& text();
    void drawTextRun(std::string_view text, float x, float y, float maxWidth, bool stroke);
    // Reads a rectangle of the canvas (any part outside reads as zeros).
    void readPixels(int x, int y, int width, int height, uint8_t* out);
    // Leaves the object drawingTexture handed out naming nothing: its texture is going.
    void forgetDrawingTexture();

    // Ends every open layer without drawing it (a reset, a resize).
    void dropLayers();
    // The target the canvas shows: the one below every open layer.
    CanvasRenderTarget* baseTarget() const;

    State m_state;
    std::vector<State> m_saved;
    // The open layers, innermost last: the target each was begun over.
    std::vector<std::unique_ptr<CanvasRenderTarget>> m_layers;
    // For each open layer: whether it was drawn with the global alpha (see beginLayer).
    std::vector<bool> m_layersKeepAlpha;
    // For each open layer: whether it was begun under a transform that cannot be inverted, which
    // leaves the whole layer out, whatever the transform becomes inside it.
    std::vector<bool> m_layersHidden;
    size_t m_overflowSaves { 0 };
    // For each saved state: whether the renderer holds a matching save of this frame.
    std::vector<bool> m_rendererSaved;
    int m_rendererDepth { 0 };

    ObjectRef<Shared2dContext> m_shared;
    std::unique_ptr<CanvasRenderTarget> m_target;
    std::unique_ptr<VectorRenderer> m_renderer;
    std::unique_ptr<CanvasText> m_text;

    struct PendingMove {
        float x;
        float y;
        std::array<float, 6> transform;
        bool pending;
    };
    std::vector<PendingMove> m_savedMoves;
    std::array<float, 6> m_moveToTransform { 1, 0, 0, 1, 0, 0 };
    float m_moveToX { 0 };
    float m_moveToY { 0 };
    bool m_moveToPending { false };
    bool m_frameBegun { false };
    bool m_snapshotValid { false };
    // The pixels changed since presentedPicture last handed them over.
    bool m_newPicture { true };
    // Something was rendered (or the target rebuilt) since the last present.
    bool m_changedSincePresent { false };
    // The warm-up built the target before anything was presented: the next frame's end counts
    // as a rebuild, as it would have without the warm-up.
    bool m_builtUnshown { false };
    ObjectRef<WebGLTexture> m_snapshot;
    int m_snapshotCopies { 0 };
    // What drawingTexture handed out: it names the target's colour texture until that goes.
    ObjectRef<WebGLTexture> m_drawingTexture;
};

} // namespace vesko
