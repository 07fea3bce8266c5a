#pragma once

#include <GLES2/gl2.h>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt2/graphics/vg/VgBackend.h"
#include "rt2/graphics/vg/VgTypes.h"

namespace vesko {

class GLContext;
class TextCommand;
struct ImageCommand;

enum class VgScreenTarget { No, Yes };

// A reduced paint program: the paint program's source with only the shader types of one kind of
// draw kept, linked with the paint program's vertex shader. It takes the same uniforms, and the
// types it keeps compute the same expressions, so a draw gives the same bytes through either.
struct VgGLPaintSubset {
    GLuint program { 0 };
    GLuint fragmentShader { 0 };
    GLint locViewSize { -1 };
    GLint locFlipY { -1 };
    GLint locFrag { -1 };
    GLint locTex { -1 };

    // Compiles `body` after `defines` and links it with the paint program's vertex shader in the
    // current context; false (with the error logged) when a step fails.
    bool compile(GLuint paintVertexShader, const std::string& defines, const std::string& body);
};

// The back end's programs (paint and its subsets, image, zero, blend, shadow) with their uniform
// locations. Compiling and linking them is the dearest part of making a back end on a software
// rasteriser, so one set is made per GL context and variant (screen target, edge anti-aliasing)
// and every back end on that context draws with it: each flush sets every uniform it relies on
// anew.
struct VgGLPrograms {
    GLuint program { 0 };
    GLuint vertexShader { 0 };
    GLuint fragmentShader { 0 };
    GLint locViewSize { -1 };
    GLint locTex { -1 };
    GLint locPaintTex { -1 };
    GLint locFlipY { -1 };
    GLint locFrag { -1 };
    // Plain and box-gradient colours, vertex colours, the stencil passes' white.
    VgGLPaintSubset colour;
    // Vertex colours (merged solid fills) and the stencil passes' white only.
    VgGLPaintSubset vertexColour;
    // Text in a colour.
    VgGLPaintSubset text;
    GLuint imageProgram { 0 };
    GLuint imageVertexShader { 0 };
    GLuint imageFragmentShader { 0 };
    GLint locImageViewSize { -1 };
    GLint locImageTex { -1 };
    GLint locImageFlipY { -1 };
    GLint locImageOpacity { -1 };
    // Shares the image program's vertex shader.
    GLuint zeroProgram { 0 };
    GLuint zeroFragmentShader { 0 };
    GLint locZeroViewSize { -1 };
    GLint locZeroFlipY { -1 };
    GLuint blendProgram { 0 };
    GLuint blendVertexShader { 0 };
    GLuint blendFragmentShader { 0 };
    GLint locBlendViewSize { -1 };
    GLint locBlendBackdrop { -1 };
    GLint locBlendSource { -1 };
    GLint locBlendFlipY { -1 };
    GLint locBlendMode { -1 };
    GLint locBlendPorterDuff { -1 };
    GLuint shadowProgram { 0 };
    GLuint shadowFragmentShader { 0 };
    GLint locShadowViewSize { -1 };
    GLint locShadowBackdrop { -1 };
    GLint locShadowSource { -1 };
    GLint locShadowFlipY { -1 };
    GLint locShadowStep { -1 };
    GLint locShadowShift { -1 };
    GLint locShadowWidths { -1 };
    GLint locShadowShiftN { -1 };
    GLint locShadowReach { -1 };
    GLint locShadowColor { -1 };
    GLint locShadowFinal { -1 };
    GLint locShadowSampleBox { -1 };
    GLint locShadowOperation { -1 };
    bool highPrecision { false };

    // Compiles and links the set in the current context; false (with the error logged) when
    // any step fails. The GL objects made so far are kept for deleteObjects.
    bool compile(bool screenTarget, bool edgeAntiAlias);
    // Deletes the set's GL objects in the current context.
    void deleteObjects();
};

// The vector renderer's OpenGL ES 2 back end. During a frame it records calls (fills, strokes,
// clips, clears, text and image commands) into flat arrays: call records, path records, one
// vertex array, one index array and the calls' uniform blocks. Consecutive fills or strokes with
// the same paint, blend, scissor and fringe merge into one call, and so do consecutive quads of
// one image (or canvas snapshot) with the same opacity and blend. The flush uploads the vertices
// and indices once and draws every call in order, with stencil fills, stencil strokes and an
// offscreen clip layer, through the GL state mirror. Sprites are the hot path of 2D games: image
// quads live in the frame's vertex array, draw with shared quad indices through a program that
// only samples and scales by opacity, and runs of them that sample one texture are one draw.
// A clear whose rectangle lies on whole pixels is a scissored GL clear, not a fill; clears
// recorded one after another are one draw of their quads that writes zero. Convex fills of
// solid colours carry their colour in the vertices, so that fills of different colours that do
// not overlap merge. The frame's plain text lines are rasterised at the start of the flush
// into one texture and drawn from the frame's vertices, lines of one paint together.
//
// GL work outside the flush (gradient textures) runs with the owning GL context current, and
// the context that was current before is made current again, so that a WebGL context current
// at the time keeps its bindings. Main thread only.
class VgGLBackend {
public:
    enum Flags : int { EdgeAntiAlias = 1, StencilStrokes = 2, Debug = 4 };

    enum CallType : int {
        StencilFill = 1,
        ConvexFill = 2,
        Stroke = 3,
        ClipPush = 5,
        ClipPop = 6,
        Text = 7,
        ImageDraw = 8,
        ClearRect = 9,
        // What lies between the two is drawn alone and becomes the shadow the end call casts.
        ShadowBegin = 10,
        ShadowEnd = 11,
        // A quad painted through a coverage mask made on the CPU.
        MaskFill = 12,
    };

    // `glContext` (may be null: whatever context is current) is made current for GL work done
    // while recording. `framebuffer` is the canvas framebuffer the clip layer composites into,
    // `stencilRenderbuffer` the stencil storage the layer attaches.
    VgGLBackend(int flags, VgScreenTarget screenTarget, GLContext* glContext, GLuint framebuffer,
        GLuint stencilRenderbuffer);
    ~VgGLBackend();
    VgGLBackend(const VgGLBackend&) = delete;
    VgGLBackend& operator=(const VgGLBackend&) = delete;

    // The operation table for VgContext, with this back end as its user pointer.
    VgBackend operations();

    bool create();
    int createTexture(int type, int width, int height, int flags, const unsigned char* data);
    bool deleteTexture(int image);
    int wrapTexture(GLuint texture, int width, int height);
    void setViewport(int width, int height);
    void flush(int flipY);
    void fill(const VgPaint& paint, const VgCompositeState& composite, const VgScissor& scissor, float fringe,
        const float* bounds, const VgPath* paths, int pathCount);
    void stroke(const VgPaint& paint, const VgCompositeState& composite, const VgScissor& scissor,
        float fringe, float strokeWidth, const VgPath* paths, int pathCount);
    // Uploads the mask into a texture of its own (deleted after the flush) and records a quad
    // painted through it.
    void fillMask(const VgPaint& paint, const VgCompositeState& composite, const VgScissor& scissor, float x,
        float y, int width, int height, const uint8_t* coverage);
    void clip(const VgCompositeState& composite, const VgPath* paths, int pathCount);
    void restoreClip();
    void shadowBegin();
    void shadowEnd(
        const VgColor& color, float blur, float offsetX, float offsetY, const VgCompositeState& composite);
    void clearRect(int x, int y, int width, int height);
    bool paintRect(int x, int y, int width, int height, const VgColor& color);
    void text(std::unique_ptr<TextCommand> command, const VgCompositeState& composite, const VgPaint& paint,
        const VgScissor& scissor);
    void image(std::unique_ptr<ImageCommand> command, const VgCompositeState& composite, const VgPaint& paint,
        const VgScissor& scissor);
    // Deletes every GL object the back end made.
    void destroy();

    // For tests and benchmarks.
    struct FrameStats {
        int calls { 0 };
        int vertices { 0 };
        int indices { 0 };
        bool wideIndices { false };
        // Triangles handed to GL, every stencil pass counted.
        long long triangles { 0 };
    };
    const FrameStats& lastFrameStats() const { return m_lastStats; }
    int callCount() const { return static_cast<int>(m_calls.size()); }
    int clipLayerWidth() const { return m_layer.width; }
    int clipLayerHeight() const { return m_layer.height; }
    GLuint clipLayerFramebuffer() const { return m_layer.framebuffer; }
    GLuint glTexture(int image) const;
    bool highPrecision() const { return m_programs && m_programs->highPrecision; }
    // Keeps every draw within 16-bit indices, as on a device without OES_element_index_uint.
    void disableWideIndices() { m_wideIndicesSupported = false; }

    static constexpr int kUniformVec4Count = 11;
    // Quads of one image draw: within the reach of 16-bit indices, or with 32-bit indices where
    // the device has them, within a bound that keeps the shared quad indices a modest buffer.
    static constexpr int kMaxShortQuads = 65536 / 4;
    static constexpr int kMaxWideQuads = 1 << 20;
    using UniformBlock = std::array<float, kUniformVec4Count * 4>;

private:
    struct TextureRecord {
        int id { 0 };
        GLuint texture { 0 };
        int width { 0 };
        int height { 0 };
        int type { 0 };
        int flags { 0 };
    };

    struct Call {
        CallType type { StencilFill };
        int image { 0 };
        int pathOffset { 0 };
        int pathCount { 0 };
        int coverOffset { 0 };
        int coverCount { 0 };
        int uniformOffset { 0 };
        std::array<GLenum, 4> blend {};
        int stripIndexCount { 0 };
        int triangleIndexCount { 0 };
        // Where the call's indices start, and the vertex they count from.
        int triangleIndexOffset { 0 };
        int stripIndexOffset { 0 };
        int firstVertex { 0 };
        int vertexBase { 0 };
        int commandIndex { -1 };
        // Image calls: their quads (4 vertices each from firstVertex), and the inner colour's
        // alpha of their paint, all the image program needs.
        int quadCount { 0 };
        float opacity { 1 };
        // Clear calls: clears recorded one after another join the call, their boxes (x, y,
        // width, height in canvas pixels) in the frame's clear boxes from clearOffset and as
        // quads (6 vertices each) from firstVertex.
        int clearOffset { 0 };
        int clearCount { 0 };
        // A clear to an opaque colour (a fill of whole pixels) instead of to transparent black;
        // such a call holds one box.
        bool clearPainted { false };
        VgColor clearColor {};
        // Text calls whose line was rasterised into the frame's text texture at the start of
        // the flush: quadCount quads (6 vertices each, none for an empty line) from firstVertex.
        bool batchedText { false };
        // Convex fills of solid colours: each path's colour comes with its vertices, so that
        // fills of different colours that do not overlap merge into one call.
        bool vertexColour { false };
        bool finished { false };
        // Fills and clips: the even-odd rule instead of non-zero.
        bool evenOdd { false };
        // Fills and images whose operation (source-in, copy, ...) clears what lies outside the
        // shape drawn.
        bool clearOutside { false };
        // Drawn alone onto a cleared target, then mixed with what was there before by the blend
        // program: a blend mode (VgBlendMode), or for text an operation that clears outside the
        // glyphs, as coverage factors (see drawGroupEnd).
        int blendMode { 0 };
        bool group { false };
        std::array<float, 4> porterDuff {};
        // Shadow ends: the Gaussian's standard deviation and the offset, in canvas pixels; the
        // premultiplied colour is in porterDuff, the operation's coverage factors (as for a
        // group) in shadowOperation.
        std::array<float, 3> shadow {};
        std::array<float, 4> shadowOperation { 1, 0, 1, -1 };
        // Groups: the canvas pixels the call can touch (min x, min y, max x, max y); an empty box
        // stands for the whole view.
        std::array<float, 4> groupBounds { 0, 0, -1, -1 };
        // Mask fills: the coverage texture.
        GLuint maskTexture { 0 };
    };

    struct PathRecord {
        int fillOffset { 0 };
        int fillCount { 0 };
        int stripOffset { 0 };
        int stripCount { 0 };
        bool reversed { false };
        // Fills of a solid colour: the premultiplied colour their vertices carry.
        std::array<float, 4> colour {};
    };

    struct ClipLayer {
        GLuint framebuffer { 0 };
        GLuint texture { 0 };
        int width { 0 };
        int height { 0 };
        bool on { false };
        bool dirty { false };
        int quadOffset { -1 };
    };

    struct MergeMemory {
        bool valid { false };
        VgPaint paint;
        VgCompositeState composite;
        VgScissor scissor;
        float fringe { 0 };
        std::array<float, 4> bounds {};
        // The box of each shape in the call, for the overlap test of a fill that would join it:
        // shapes in distant corners of the union box leave room between them. Past
        // kMergeBoxes, the union stands in for them.
        std::vector<std::array<float, 4>> boxes;
        // The call merged fills of different colours.
        bool mixedColours { false };
    };

    struct Command {
        std::unique_ptr<TextCommand> text;
        std::unique_ptr<ImageCommand> image;
    };

    TextureRecord* findTexture(int image);
    const TextureRecord* findTexture(int image) const;
    void checkError(const char* label);
    std::array<GLenum, 4> blendFactors(const VgCompositeState& composite) const;
    void convertPaint(UniformBlock& block, const VgPaint& paint, const VgScissor& scissor, float width,
        float fringe, float strokeThreshold);
    void convertCoveragePaint(
        UniformBlock& block, Call& call, const VgPaint& paint, const VgScissor& scissor, float plainShader);
    int allocUniforms(int count);
    int allocVertices(size_t count);
    void finishCall();
    // Indices of triangles that cover the convex polygon of `count` vertices from `first`
    // (relative to the call's base), broad ones first rather than a fan of slivers.
    void appendConvexTriangles(uint32_t first, int count);
    bool tryMerge(CallType type, const VgPaint& paint, const VgCompositeState& composite,
        const VgScissor& scissor, float fringe, size_t newVertices);
    void rememberMerge(const VgPaint& paint, const VgCompositeState& composite, const VgScissor& scissor,
        float fringe, const float* bounds);
    void appendFillPaths(const VgPath* paths, int pathCount, bool withStrips);
    // The quad over the whole view, in the frame's vertices (once per frame).
    void ensureScreenQuad();
    static bool clearsOutside(const VgCompositeState& composite);
    // The operation's Porter-Duff factors as Fs = [0] + [1] * backdrop alpha and
    // Fb = [2] + [3] * source alpha.
    static std::array<float, 4> coverageFactors(const VgCompositeState& composite);
    void forgetFrame();

    // Flush (VgGLFlush.cpp).
    void ensureClipLayer();
    bool uploadFrame();
    void setVertexBase(int base);
    // Appends the colours of the vertex-coloured fills after the vertices (one entry per
    // vertex, read through the colour attribute); false when the frame has none.
    bool appendVertexColours();
    void setUniforms(int uniformOffset, int image);
    void bindTexture(GLuint texture);
    void setStencilMask(GLuint mask);
    void setStencilFunc(GLenum func, GLint ref, GLuint mask);
    void setBlend(const std::array<GLenum, 4>& blend);
    void setScissorTest(bool on);
    // After clears: the scissor no longer cuts the draws that follow.
    void unscissor();
    void drawTriangles(const Call& call);
    void drawStrip(const Call& call);
    void drawStencilFill(const Call& call);
    void drawConvexFill(const Call& call);
    void drawStroke(const Call& call);
    // The mask on the first unit, the paint's texture on the second, then the quad.
    void drawMaskFill(const Call& call);
    void drawMaskQuad(const Call& call);
    void drawClipPush(const Call& call);
    void drawClipPop();
    void drawClear(const Call& call);
    // A new clear call at the end of the frame's calls (to transparent black, with no box yet).
    Call& beginClearCall();
    // Adds a box (x, y, width, height) to the last clear call, with its quad.
    void addClearBox(const std::array<int, 4>& box);
    // Clears the box to transparent black, or to `opaque` when given.
    void drawClearBox(const std::array<int, 4>& box, const VgColor* opaque = nullptr);
    void drawText(const Call& call);
    // Rasterises the lines of the frame's plain text calls into one texture, each with a copy
    // of its edge texels around it (what clamping to the edge would sample), and appends their
    // quads to the frame's vertices; lines that do not fit draw on their own.
    void prepareTextBatch();
    // Draws the batched text call at `first` together with the batched text calls right after
    // it that draw alike: one draw for the run. Returns the index of the run's last call.
    size_t drawTextRun(size_t first);
    // Draws the image call at `first` together with the image calls right after it that sample
    // the same texture with the same opacity and blend (sprites of one sheet): one draw for the
    // run. Returns the index of the run's last call.
    size_t drawImages(size_t first);
    // Which buffers the draws read: client memory (text), the frame's vertices with its indices,
    // or the frame's vertices with the shared quad indices (images).
    enum class Buffers { Client, Frame, Quads };
    void bindBuffers(Buffers buffers);
    // With the quad indices bound: makes them reach `quads` quads (at most one draw's worth) of
    // the index width in use, and returns that width's GL type.
    GLenum ensureQuadIndices(int quads);
    void compositeClipLayer();
    // Calls drawn as a group: the target's pixels go to the backdrop texture and the target is
    // cleared; after the call, what it drew goes to the source texture and the blend program
    // writes the mix of the two back.
    void ensureGroupTextures();
    // The window box of canvas pixels x..x+width, y..y+height through the viewport, clamped to
    // it; false when nothing of it is left.
    bool windowBox(double x, double y, double width, double height, std::array<GLint, 4>& box) const;
    // Copies the target's pixels within `box` (null: the viewport) into the texture.
    void copyTargetTo(GLuint texture, const std::array<GLint, 4>* box = nullptr);
    void drawGroupBegin(const Call* call = nullptr);
    void drawGroupEnd(const Call& call);
    void markGroup(Call& call, const VgCompositeState& composite, bool text);
    // Blurs the shape drawn since the shadow began (in the target) and writes the backdrop with
    // the shadow over it.
    void drawShadow(const Call& call);
    // Copies the canvas into the clip layer, which then stands for the canvas within the clip.
    void copyCanvasToLayer();
    // The stencil is shared by every canvas on the context and may hold anything when a flush
    // starts; a flush clears all of it before its first draw that counts in it, which leaves it
    // clear again. Frames without such draws never pay for the clear.
    void clearStencilOnce();
    // The intersection of the clip stack into the stencil: 0x80 inside, 0 elsewhere.
    void stencilClipStack();
    // Clears what the call did not draw on: its shape into the stencil with `drawShape`, then
    // the rest of the view to transparent.
    template <typename DrawShape> void clearOutsideShape(DrawShape drawShape);

    // Paint, Colour, VertexColour and Text are the paint family: each draw of theirs picks the
    // one its shader type needs when it sets its uniforms.
    enum class Program { None, Paint, Colour, VertexColour, Text, Image, Zero, Blend, Shadow };
    static bool paintFamily(Program program)
    {
        return program == Program::Paint || program == Program::Colour || program == Program::VertexColour
            || program == Program::Text;
    }
    // A full-quad pass over the group's box (or the whole target) that reads the source texture
    // (unit 1) and the backdrop (unit 0) and replaces the target's pixels; the end puts the
    // paint program and the state the other draws expect back.
    void beginGroupPass(Program program);
    void endGroupPass(const char* what);
    void useProgram(Program program);
    // The program of the paint family a draw of `block` uses, `active` being the one in use.
    static Program paintProgramFor(const UniformBlock& block, Program active);
    // The subset `program` names; null for the paint program and the programs outside the family.
    const VgGLPaintSubset* paintSubset(Program program) const;
    void setImageOpacity(float opacity);

    // Shader (VgGLShader.cpp): the context's set for this back end's variant, made on first use.
    bool usePrograms();

    int m_flags;
    bool m_screenTarget;
    GLContext* m_glContext;
    GLuint m_canvasFramebuffer;
    GLuint m_stencilRenderbuffer;
    GLenum m_frontFace;

    // The programs this back end draws with: the set its GL context keeps, or one of its own
    // (m_ownPrograms) when it has no context.
    const VgGLPrograms* m_programs { nullptr };
    std::unique_ptr<VgGLPrograms> m_ownPrograms;
    // The shadow being recorded: its begin call.
    int m_shadowBeginCall { -1 };
    // The group textures, the size of the clip layer.
    GLuint m_backdropTexture { 0 };
    GLuint m_sourceTexture { 0 };
    int m_groupWidth { 0 };
    int m_groupHeight { 0 };
    // The running group's window box, when it has one.
    std::array<GLint, 4> m_groupBox {};
    bool m_groupBoxed { false };
    bool m_wideIndicesSupported { false };
    GLuint m_vertexBuffer { 0 };
    GLuint m_indexBuffer { 0 };
    // Indices of m_quadIndexCapacity quads (2, 1, 0, 1, 2, 3 from each quad's first vertex),
    // made on the first image draw and grown as runs grow.
    GLuint m_quadIndexBuffer { 0 };
    int m_quadIndexCapacity { 0 };
    bool m_quadIndicesWide { false };

    float m_viewWidth { 0 };
    float m_viewHeight { 0 };

    std::vector<TextureRecord> m_textures;
    int m_nextTextureId { 1 };

    // Per frame.
    std::vector<Call> m_calls;
    std::vector<PathRecord> m_paths;
    std::vector<VgVertex> m_vertices;
    // Relative to each call's vertex base; packed to 16 bits at upload when they fit.
    std::vector<uint32_t> m_indices;
    std::vector<uint16_t> m_indices16;
    std::vector<UniformBlock> m_uniforms;
    std::vector<Call> m_clipStack;
    std::vector<Command> m_commands;
    std::vector<std::array<int, 4>> m_clearBoxes;
    std::vector<GLuint> m_maskTextures;
    MergeMemory m_merge;
    ClipLayer m_layer;

    // GL state caches of the running flush.
    Program m_activeProgram { Program::None };
    // Whether the running flush has given a program the uniforms it keeps for the whole flush,
    // by Program.
    std::array<bool, static_cast<size_t>(Program::Shadow) + 1> m_programReady {};
    // Whether the running flush has cleared the stencil.
    bool m_stencilClear { false };
    float m_imageOpacity { -1 };
    GLuint m_boundTexture { 0 };
    GLuint m_stencilMask { 0 };
    GLenum m_stencilFunc { 0 };
    GLint m_stencilFuncRef { 0 };
    GLuint m_stencilFuncMask { 0 };
    std::array<GLenum, 4> m_blend {};
    int m_vertexBase { -1 };
    // Where the vertex colours start in the uploaded vertices (-1: the frame has none).
    int m_colourOffset { -1 };
    Buffers m_buffers { Buffers::Client };
    GLuint m_boundIndexBuffer { 0 };
    bool m_wideIndices { false };
    int m_flipY { 0 };
    bool m_scissorTest { false };
    bool m_scissorWholeView { false };
    bool m_clearColorSet { false };
    int m_textIndex { 0 };
    // The frame's batched lines: their pixels (rows of kTextBatchWidth) and their texture.
    static constexpr int kTextBatchWidth = 1024;
    std::vector<uint8_t> m_textPixels;
    GLuint m_textTexture { 0 };
    int m_textTextureWidth { 0 };
    int m_textTextureHeight { 0 };

    FrameStats m_lastStats;
};

} // namespace vesko
