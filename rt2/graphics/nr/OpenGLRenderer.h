#pragma once

#include <GLES2/gl2.h>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/nr/Renderer.h"
#include "rt2/graphics/nr/ShaderPrograms.h"

namespace vesko {
class CanvasRenderingContext2D;
class NativeContext;
class WebGLBuffer;
class WebGLRenderingContext;
class WebGLTexture;
} // namespace vesko

namespace vesko::nr {

class BitmapDataRecord;
class BitmapNode;
class ContainerNode;
struct FilterRecord;
struct TextureFrame;

// Whether a quad's source region is stored turned by 90 degrees in its texture.
enum class QuadRotation { None, Rotated };

// What the vertices of a draw are known to carry as colour.
enum class VertexColours { Any, OpaqueWhite };

// The native display-list renderer over a WebGL context of its own (never shown to scripts, so
// the GL state mirror stays in step). The walk over the display list records quads and render
// commands; endFrame uploads the arrays and executes the commands. Main thread only.
//
// Content nodes (text, graphics, particles) draw themselves through DisplayNode::drawContent
// with the public recording operations below: pushQuad or drawTexturedQuad, then a draw command
// for the texture they name (commands().drawText / drawGraphics, resolved through
// DisplayNode::contentTexture when the frame executes), and getContext2D to rasterise into.
class OpenGLRenderer final : public Renderer {
public:
    OpenGLRenderer();
    ~OpenGLRenderer() override;

    // Makes the WebGL context, the programs, the buffers and the 2D context. Without a main GL
    // context to draw through, logs and leaves the renderer without one (a later frame tries again).
    void init(NativeContext* nativeContext = nullptr);
    bool hasContext() const override { return m_gl != nullptr; }

    void beginFrame() override;
    void drawNode(DisplayNode* node, const Matrix& matrix) override;
    void endFrame() override;
    bool replayFrame(uint64_t generation, const Matrix& matrix) override;
    void keepFrame(uint64_t generation, const Matrix& matrix) override;
    void resize(float width, float height) override;
    void getPixels(int x, int y, int width, int height, uint8_t* buffer, size_t size) override;
    void activateTarget(RenderBufferTarget* target, int width, int height) override;
    void forgetTarget(RenderBufferTarget* target) override
    {
        Renderer::forgetTarget(target);
        if (m_boundTarget == target)
            m_boundTarget = nullptr;
    }
    // Binds `target` (null: the screen) now, outside any frame.
    void activeBuffer(RenderBufferTarget* target);
    void setViewport(float width, float height);

    WebGLRenderingContext* webgl() const { return m_gl.get(); }
    CanvasRenderingContext2D* getContext2D();

    // ---- The content atlas ----
    // Text and graphics are rasterised into places of one texture, which a frame takes once
    // (one copy when something was drawn) and draws from with merged draws.
    // The 2D context drawing into the atlas, made on first use; null without one.
    CanvasRenderingContext2D* atlasContext();
    // The atlas's side now. It starts small, because the software rasteriser draws into a small
    // target many times faster than into a large one, and grows to atlasMaxSide() when what is
    // shown does not fit.
    int atlasSide() const { return m_atlasSide; }
    int atlasMaxSide() const { return m_atlasMaxSide; }
    // Gives `slot` room for `width` x `height` pixels, keeping its place when that still fits;
    // false when the atlas has no room left (it starts afresh with the next frame, larger when
    // it can grow and a fresh start would not be enough).
    bool placeInAtlas(AtlasSlot& slot, int width, int height);
    bool inAtlas(const AtlasSlot& slot) const
    {
        return slot.generation == m_atlasGeneration && slot.width > 0;
    }
    // Queues drawing into `slot`: its pixels (gutter included) are cleared and `draw` runs with
    // `transform` when the frame takes the atlas. Every queued place is cleared before any is
    // drawn, so that the clears go to GL together; text draws after graphics, so that the lines
    // draw together as well.
    void queueAtlasDraw(const AtlasSlot& slot, const std::array<float, 6>& transform, bool text,
        std::function<void(CanvasRenderingContext2D&)> draw);
    // The atlas's texture as of the last finished drawing.
    WebGLTexture* atlasTexture() const { return m_atlasTexture.get(); }
    // Says how the atlas draws recorded next sample it: nearest where each of their pixels
    // lies on one atlas pixel (linear filtering would give the same colours at more cost on a
    // software rasteriser), linearly otherwise. Written into the frame only when it changes.
    void writeAtlasSampling(bool nearest);
    ShaderProgramCache* programs() const { return m_programs.get(); }
    // The texture of a bitmap data, made on first use; null when it has none.
    WebGLTexture* getTexture(int bitmapDataId);
    // The largest side GL takes for a texture (sizes that reach GL are clamped to it).
    int maxTextureSize() const;

    // ---- Recording (the walk and the content nodes) ----
    // Draws `node` and its children at offset (x, y) in the current matrix; the count of objects
    // drawn.
    int drawDisplayObject(DisplayNode* node, float x, float y);
    void pushQuad(QuadRotation rotation, float sx, float sy, float sw, float sh, float dx, float dy, float dw,
        float dh, float textureWidth, float textureHeight);
    // Appends a mesh: positions and uvs in pairs, indices as floats. False (nothing written)
    // for a mesh that cannot be drawn as given, with a warning when `warn`.
    bool pushMesh(const std::vector<float>& positions, const std::vector<float>& uvs,
        const std::vector<float>& indices, QuadRotation rotation, const Rect& source, const Rect& destination,
        float textureWidth, float textureHeight, bool warn = true);
    void drawTexturedQuad(BitmapDataRecord* data, const TextureFrame& region, bool smoothing,
        const Rect& source, const Rect& destination);
    // Writes the draw command of a bitmap data (filtered when the state carries a filter).
    void writeDraw(int bitmapDataId, int triangles, int kind);
    void setDrawOffset(float x, float y)
    {
        m_drawOffsetX = x;
        m_drawOffsetY = y;
    }
    float drawOffsetX() const { return m_drawOffsetX; }
    float drawOffsetY() const { return m_drawOffsetY; }
    // Writes the blend mode when it differs from the last one written.
    void writeBlendMode(int mode);
    void pushClipRect(float x, float y, float width, float height);
    void popClipRect(float x, float y, float width, float height);
    // A state drawing into a cleared render target of the given size, taken from the pool of
    // released targets (one of that size first) or made; it becomes current.
    std::unique_ptr<RenderState> createTargetState(float width, float height);
    void setCurrentState(RenderState& state);
    // Puts the state's target back in the pool: a later target state of this frame or the next
    // takes it (the frame's commands run in order, so what was drawn from it is drawn first).
    void releaseTargetState(std::unique_ptr<RenderState> state);
    // Stage frames run again from the kept one, without walking the tree.
    uint64_t framesReplayed() const { return m_framesReplayed; }
    // The render targets waiting in the pool.
    size_t pooledTargets() const { return m_targetPool.size(); }

private:
    struct Executor;

    void execute();
    void bindTarget(RenderBufferTarget* target, float width, float height);
    void drawTexture(
        WebGLTexture* texture, int triangles, int indexOffset, VertexColours colours = VertexColours::Any);
    // Whether every vertex of the quads that `triangles` draw from `indexOffset` of the static
    // quad indices is opaque white; the vertex buffer holds floats [vertexBase, uploadEnd).
    bool quadsAreOpaqueWhite(int vertexBase, int uploadEnd, int indexOffset, int triangles) const;
    void drawWithFilter(WebGLTexture* texture, int triangles, int indexOffset, FilterRecord* filter,
        float width, float height);
    void useProgram(ProgramRecord* program);
    void setUniforms(ProgramRecord* program, FilterRecord* filter, float width, float height);
    void setBlendFactors(GLenum source, GLenum destination);
    void uploadQuadIndices();
    // Takes what was drawn into the atlas for the commands that run next.
    void finishAtlas();
    // Puts `floats` vertex floats at the start of the vertex buffer, sending GL only the blocks
    // that differ from what it holds.
    void uploadVertices(const float* data, size_t floats);
    // Deletes the pooled targets that no frame has taken for a while.
    void trimTargetPool();
    // Ends the frame so far (executing it) and begins the next when the arrays cannot take
    // `floats` and `indices` more.
    void makeRoom(int floats, int indices);
    uint32_t vertexColour() const;

    // The walk's pieces.
    int drawChildren(ContainerNode* node, float x, float y);
    int drawChild(DisplayNode* child, float x, float y);
    void drawBitmap(BitmapNode* node);
    int drawQuadBatch(DisplayNode* node);
    int drawMesh(DisplayNode* node);
    int drawCached(DisplayNode* node, float x, float y);
    int drawFiltered(DisplayNode* node, float x, float y);
    int drawMaskedOrBlended(DisplayNode* node, float x, float y);
    int drawClipped(DisplayNode* node, float x, float y);
    // The three paths for a node without filters (or whose one filter the draw carries).
    int drawUnfiltered(DisplayNode* node, float x, float y);
    // A full quad of the target's size with its texture, filtered by `filterId` when not 0.
    void drawTargetQuad(const RenderState& target, int filterId);

    std::unique_ptr<WebGLRenderingContext> m_gl;
    ObjectRef<WebGLBuffer> m_vertexBuffer;
    ObjectRef<WebGLBuffer> m_indexBuffer;
    std::unique_ptr<ShaderProgramCache> m_programs;
    std::unique_ptr<CanvasRenderingContext2D> m_context2D;
    NativeContext* m_nativeContext { nullptr };
    float m_viewportWidth { 2 }, m_viewportHeight { 2 };
    RenderBufferTarget* m_boundTarget { nullptr };
    WebGLProgram* m_currentProgram { nullptr };
    ProgramRecord* m_currentRecord { nullptr };
    GLenum m_blendSource { GL_ONE }, m_blendDestination { GL_ONE_MINUS_SRC_ALPHA };
    bool m_quadIndicesLoaded { true };
    bool m_initFailed { false };
    // The nodes on the draw stack, so that a mask that is an ancestor of what it masks is caught.
    std::vector<DisplayNode*> m_drawStack;
    // The cached node being drawn into its own target (drawn as itself, not from the cache).
    DisplayNode* m_cacheBypass { nullptr };
    // Released targets of filtered and masked drawing, kept for the next ones instead of being
    // made and deleted per node and frame.
    struct PooledTarget {
        int id { 0 };
        float width { 0 }, height { 0 };
        uint64_t releasedInFrame { 0 };
    };
    std::vector<PooledTarget> m_targetPool;
    // What the vertex buffer holds from its start (its first m_uploadedFloats are known); the
    // buffer's storage is allocated once at its largest size.
    std::vector<float> m_uploaded;
    size_t m_uploadedFloats { 0 };
    // The last stage frame, kept to be run again while nothing changes.
    struct KeptFrame {
        bool valid { false };
        uint64_t generation { 0 };
        Matrix matrix;
        float width { 0 }, height { 0 };
    } m_kept;
    // Set when the frame being recorded ran out of room and executed a part of itself.
    bool m_frameSplit { false };
    // The texture of each image that bitmap data show, shared by all their records.
    std::unordered_map<int, std::weak_ptr<void>> m_imageTextures;
    std::unique_ptr<CanvasRenderingContext2D> m_atlasContext;
    ObjectRef<WebGLTexture> m_atlasTexture;
    int m_atlasSide { 0 };
    int m_atlasMaxSide { 0 };
    uint64_t m_atlasGeneration { 1 };
    int m_shelfX { 0 }, m_shelfY { 0 }, m_shelfHeight { 0 };
    bool m_atlasFull { false };
    // Set when the atlas ran out of room in a way that starting afresh at its side would not
    // cure: a node larger than the side allows, or no room within kAtlasRefillFrames of a
    // fresh start (what is shown does not fit).
    bool m_atlasGrow { false };
    // Frames since the atlas last started afresh, up to kAtlasRefillFrames.
    int m_atlasFramesSinceFresh { 0 };
    bool m_atlasNeedsClear { true };
    struct AtlasDraw {
        AtlasSlot slot;
        std::array<float, 6> transform {};
        bool text { false };
        std::function<void(CanvasRenderingContext2D&)> draw;
    };
    std::vector<AtlasDraw> m_atlasDraws;
    // The atlas sampling the frame's commands last asked for: -1 none yet, 0 linear, 1 nearest.
    int m_atlasSamplingWritten { -1 };
    // Whether all of the atlas changed (it was cleared) since the texture last took it.
    bool m_atlasChangedAll { true };
    uint64_t m_framesReplayed { 0 };
};

} // namespace vesko::nr
