/*
 * Draws the display list through a WebGL context. The base Renderer records each frame as a word
 * buffer of render commands (m_commands) plus vertex and index arrays, and execute turns those
 * words into GL calls. init makes the context, one dynamic vertex buffer and one static buffer of
 * quad indices; beginFrame and endFrame bracket a frame, and makeRoom executes early when the
 * arrays fill, splitting the frame. Bitmap textures are made lazily by getTexture and cached on
 * their BitmapDataRecord, with records of one image sharing a texture. Text and vector graphics go
 * through a shelf-packed 2D-canvas atlas, queued by placeInAtlas and queueAtlasDraw and drawn by
 * finishAtlas before execute. A frame of bitmap drawing alone can be kept and replayed by
 * keepFrame and replayFrame.
 */
#include "rt2/graphics/nr/OpenGLRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "rt2/core/Log.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageSystem.h"
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/NrRecords.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"

namespace vesko::nr {

namespace {

// The static quad indices cover every quad the frame's vertex array can hold, so that a frame
// of quads alone is uploaded once and its segments draw on as one run of indices. 16-bit
// indices reach 65,535: at most 16,384 quads.
constexpr int kFloatsPerQuad = 4 * Renderer::kFloatsPerVertex;
// 16,384 quads × 4 vertices = 65,536 vertices, numbered 0 to 65,535.
constexpr int kStaticQuads = 16384;
// Six indices per quad, for its two triangles: 98,304 in all.
constexpr int kQuadIndexCount = kStaticQuads * 6;
// The content atlas's first and largest sides. Mesa's software rasteriser draws a frame's labels
// into an atlas of 512 pixels about ten times faster than into one of 1024.
constexpr int kAtlasFirstSide = 512;
constexpr int kAtlasMaxSide = 1024;
// An atlas that fills again within this many frames of starting afresh grows.
constexpr int kAtlasRefillFrames = 1;
// The vertex array's last float lies within the last static quad.
static_assert((Renderer::kVertexFloats - 1) / kFloatsPerQuad <= kStaticQuads);
static_assert(kStaticQuads * 4 - 1 <= 0xFFFF);

// A float from the command stream as a GL integer: NaN gives 0 and the value is kept within a
// range no viewport or texture comes near, so the conversion is always defined.
GLint toGLInt(float value)
{
    // Example: 2.7 gives 2 (truncated toward zero), 3e9 gives 10,000,000, and infinity or NaN
    // gives 0.
    if (!std::isfinite(value))
        return 0;
    return static_cast<GLint>(std::clamp(value, -1.0e7f, 1.0e7f));
}

std::shared_ptr<void> holdTexture(ObjectRef<WebGLTexture> texture)
{
    // The reference taken out of the ObjectRef is given back by release() when the last shared_ptr
    // copy goes, so a cached texture lives while any record holds it.
    WebGLTexture* raw = texture.leak();
    return std::shared_ptr<void>(raw, [](void* p) { static_cast<WebGLTexture*>(p)->release(); });
}

} // namespace

OpenGLRenderer::OpenGLRenderer() = default;

OpenGLRenderer::~OpenGLRenderer()
{
    // Buffers, targets and programs exist only when a context was made.
    if (m_gl) {
        m_gl->deleteBuffer(m_vertexBuffer.get());
        m_gl->deleteBuffer(m_indexBuffer.get());
        m_vertexBuffer = nullptr;
        m_indexBuffer = nullptr;
        setActiveTarget(nullptr);
        m_targetPool.clear();
        // Every render target goes with the context its GL objects live in.
        HandleTable& targets = NativeRender::renderBufferTable();
        // Render-buffer ids run from 1 to the table's used count; each is deleted through
        // NativeRender while its context is still alive.
        for (size_t id = 1; id <= targets.used(); ++id)
            NativeRender::deleteRenderBuffer(static_cast<int>(id));
        m_programs.reset();
        m_boundTarget = nullptr;
        m_currentProgram = nullptr;
        m_currentRecord = nullptr;
    }
    m_context2D.reset();
    m_atlasDraws.clear();
    m_atlasTexture = nullptr;
    m_atlasContext.reset();
    // Textures cached on bitmap data belong to this context: they go before it does.
    if (DisplayList* list = NativeRender::displayList())
        list->forgetTextures();
    // The context goes last, after every object made in it.
    m_gl.reset();
}

int OpenGLRenderer::maxTextureSize() const
{
    // Without a context, or when it reports 0 or less, the size used is 4096.
    return m_gl && m_gl->maxTextureSize() > 0 ? m_gl->maxTextureSize() : 4096;
}

void OpenGLRenderer::init(NativeContext* nativeContext)
{
    if (!WebGLHost::mainContext()) {
        // Logs only the first failure in a row, since beginFrame, getContext2D and atlasContext
        // call init again while there is no context.
        if (!m_initFailed)
            logPrint(LOG_ERROR, "OpenGLRenderer::init: no GL context to draw through");
        m_initFailed = true;
        return;
    }
    m_initFailed = false;
    // Programs of an earlier context are dropped before a new context is made.
    m_programs.reset();
    // The display list draws its own smooth edges: no multisampled drawing buffer.
    m_gl = std::make_unique<WebGLRenderingContext>(nullptr,
        WebGLRenderingContext::kDefaultAttributes & ~WebGLRenderingContext::kAttributeAntialias,
        static_cast<int>(rootState().width), static_cast<int>(rootState().height));
    if (!m_gl->glContext()) {
        m_gl.reset();
        m_initFailed = true;
        return;
    }
    m_gl->setRuntimeRenderer();
    // The renderer uploads every texture format the device takes.
    m_gl->enableSupportedExtensions();
    m_programs = std::make_unique<ShaderProgramCache>(m_gl.get());
    makeRootState();
    m_nativeContext = nativeContext;

    WebGLRenderingContext& gl = *m_gl;
    gl.disable(GL_DEPTH_TEST);
    gl.disable(GL_CULL_FACE);
    gl.enable(GL_BLEND);
    // Premultiplied-alpha blending; the factors are recorded so that setBlendFactors skips a call
    // that would set them again.
    gl.blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m_blendSource = GL_ONE;
    m_blendDestination = GL_ONE_MINUS_SRC_ALPHA;
    gl.colorMask(true, true, true, true);
    gl.activeTexture(GL_TEXTURE0);

    m_vertexBuffer = gl.createBuffer();
    gl.bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer.get());
    // Room for the whole vertex array at once; frames later write parts of it with bufferSubData.
    gl.bufferDataSize(
        GL_ARRAY_BUFFER, GLsizeiptr(kVertexFloats) * GLsizeiptr(sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
    // The mirror of the buffer's contents starts zeroed with nothing known, so the first upload
    // sends every block.
    m_uploaded.assign(size_t(kVertexFloats), 0.0f);
    m_uploadedFloats = 0;
    m_indexBuffer = gl.createBuffer();
    // uploadQuadIndices writes into whichever element buffer is bound, so the bind comes first.
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer.get());
    uploadQuadIndices();

    // The texture program is made current, with no filter and sizes of -1.
    ProgramRecord* program = m_programs->getProgram(ShaderIndex::Texture);
    useProgram(program);
    setUniforms(program, nullptr, -1, -1);

    // A size given before the context existed is applied now; otherwise the viewport takes the
    // root size.
    if (hasPendingSize()) {
        forgetPendingSize();
        resize(pendingWidth(), pendingHeight());
    } else {
        setViewport(rootState().width, rootState().height);
    }
}

CanvasRenderingContext2D* OpenGLRenderer::getContext2D()
{
    // A renderer used before its first frame still gets a context here; null when init fails.
    if (!m_gl)
        init(m_nativeContext);
    if (!m_gl)
        return nullptr;
    // Made on first use: most games never draw text or vector graphics through the renderer.
    if (!m_context2D) {
        m_context2D = std::make_unique<CanvasRenderingContext2D>(nullptr);
        m_context2D->setTextAlign("left");
        m_context2D->setTextBaseline("middle");
    }
    return m_context2D.get();
}

CanvasRenderingContext2D* OpenGLRenderer::atlasContext()
{
    if (!m_gl)
        init(m_nativeContext);
    if (!m_gl)
        return nullptr;
    if (!m_atlasContext) {
        m_atlasContext = std::make_unique<CanvasRenderingContext2D>(nullptr);
        m_atlasContext->setTextAlign("left");
        m_atlasContext->setTextBaseline("middle");
        // The side is capped both at 1024 and at what the 2D context's textures allow; below 64
        // pixels there is no atlas, and callers get null.
        m_atlasMaxSide = std::min(kAtlasMaxSide, std::max(m_atlasContext->getMaxTextureSize(), 0));
        if (m_atlasMaxSide < 64) {
            m_atlasContext.reset();
            m_atlasSide = m_atlasMaxSide = 0;
            return nullptr;
        }
        // Starts at 512 pixels, or smaller when the limit is.
        m_atlasSide = std::min(kAtlasFirstSide, m_atlasMaxSide);
        m_atlasFramesSinceFresh = 0;
        m_atlasGrow = false;
        m_atlasContext->resize(m_atlasSide, m_atlasSide);
        m_atlasNeedsClear = true;
        m_atlasTexture = nullptr;
    }
    // A pending clear wipes the whole square and marks all of it changed, so finishAtlas takes a
    // full snapshot instead of copying a box.
    if (std::exchange(m_atlasNeedsClear, false)) {
        m_atlasChangedAll = true;
        m_atlasContext->setTransform(1, 0, 0, 1, 0, 0);
        m_atlasContext->clearRect(0, 0, float(m_atlasSide), float(m_atlasSide));
    }
    return m_atlasContext.get();
}

bool OpenGLRenderer::placeInAtlas(AtlasSlot& slot, int width, int height)
{
    // A slot that is still placed in this atlas and large enough is reused as it is.
    if (inAtlas(slot) && width <= slot.width && height <= slot.height)
        return true;
    const int padded = 2 * kAtlasGutter;
    // Once the atlas is full, every placement fails for the rest of the frame until beginFrame
    // starts it afresh.
    if (m_atlasFull || width < 1 || height < 1)
        return false;
    const bool canGrow = m_atlasSide < m_atlasMaxSide;
    // A place too large for the current side marks the atlas full and set to grow when it would
    // fit the largest side, so the next frame doubles it; a place too large even for that fails
    // every time.
    if (width + padded > m_atlasSide || height + padded > m_atlasSide) {
        if (canGrow && width + padded <= m_atlasMaxSide && height + padded <= m_atlasMaxSide)
            m_atlasFull = m_atlasGrow = true;
        return false;
    }
    // Places go left to right along a shelf as tall as its tallest place, and one that would pass
    // the right edge opens a new shelf below. Example: on a 512 side with the shelf at x 450, a
    // place 100 wide starts the next shelf at x 0.
    if (m_shelfX + width + padded > m_atlasSide) {
        m_shelfY += m_shelfHeight;
        m_shelfX = 0;
        m_shelfHeight = 0;
    }
    if (m_shelfY + height + padded > m_atlasSide) {
        m_atlasFull = true;
        // Places of nodes that grew are not given back until the atlas starts afresh, so a
        // full atlas most often only needs that; it grows when a fresh one could not hold one
        // frame's nodes.
        m_atlasGrow = canGrow && m_atlasFramesSinceFresh < kAtlasRefillFrames;
        return false;
    }
    // The slot keeps a gutter on every side and records the atlas generation it was placed in.
    slot = { m_shelfX + kAtlasGutter, m_shelfY + kAtlasGutter, width, height, m_atlasGeneration };
    m_shelfX += width + padded;
    m_shelfHeight = std::max(m_shelfHeight, height + padded);
    return true;
}

void OpenGLRenderer::queueAtlasDraw(const AtlasSlot& slot, const std::array<float, 6>& transform, bool text,
    std::function<void(CanvasRenderingContext2D&)> draw)
{
    // Nothing is drawn now: finishAtlas runs the draw later under the given transform.
    m_atlasDraws.push_back({ slot, transform, text, std::move(draw) });
}

void OpenGLRenderer::finishAtlas()
{
    // A moved-from vector's contents are unspecified, so it is cleared explicitly.
    std::vector<AtlasDraw> draws = std::move(m_atlasDraws);
    m_atlasDraws.clear();
    if (draws.empty() || !m_atlasContext)
        return;
    CanvasRenderingContext2D& context = *m_atlasContext;
    context.setTransform(1, 0, 0, 1, 0, 0);
    // What changed: the box (left, top, right, bottom) around every queued place.
    std::array<int, 4> changed { m_atlasSide, m_atlasSide, 0, 0 };
    for (const AtlasDraw& queued : draws) {
        const AtlasSlot& slot = queued.slot;
        const int left = slot.x - kAtlasGutter;
        const int top = slot.y - kAtlasGutter;
        const int right = slot.x + slot.width + kAtlasGutter;
        const int bottom = slot.y + slot.height + kAtlasGutter;
        // Each place is cleared with its gutter before anything draws, so old content at a reused
        // place does not show through.
        context.clearRect(float(left), float(top), float(right - left), float(bottom - top));
        // Example: places at (10,10) 20×20 and (100,50) 30×10 with gutter G give the box from
        // (10−G, 10−G) to (130+G, 60+G).
        changed = { std::min(changed[0], left), std::min(changed[1], top), std::max(changed[2], right),
            std::max(changed[3], bottom) };
    }
    // Non-text draws go first and text after, each group keeping its queued order.
    std::stable_partition(draws.begin(), draws.end(), [](const AtlasDraw& queued) { return !queued.text; });
    for (const AtlasDraw& queued : draws) {
        // Each draw runs under its own transform, which is reset to identity after the last one.
        const auto& [a, b, c, d, e, f] = queued.transform;
        context.setTransform(a, b, c, d, e, f);
        queued.draw(context);
    }
    context.setTransform(1, 0, 0, 1, 0, 0);
    m_atlasContext->flush();
    // Drawn from where the 2D context draws: no copy. Switching GL contexts waits for the other
    // context's drawing, so the frame's draws see the atlas finished, and the next frame's
    // atlas drawing waits for them.
    if (ObjectRef<WebGLTexture> texture = context.drawingTexture()) {
        m_atlasTexture = std::move(texture);
        m_atlasChangedAll = false;
        return;
    }
    // The texture keeps what did not change: only the changed box is copied into it.
    if (m_atlasTexture && m_atlasTexture->name() && !m_atlasChangedAll) {
        context.copyRegionToTexture(
            m_atlasTexture->name(), changed[0], changed[1], changed[2] - changed[0], changed[3] - changed[1]);
        return;
    }
    m_atlasTexture = m_atlasContext->getSnapshotTexture();
    // A failed snapshot leaves everything marked changed, so the next finish tries a whole
    // snapshot again.
    m_atlasChangedAll = !m_atlasTexture;
}

void OpenGLRenderer::uploadQuadIndices()
{
    std::vector<uint16_t> indices(kQuadIndexCount);
    // Quad q covers vertices 4q to 4q+3 as triangles (0,1,2) and (0,2,3): quad 1 gives
    // 4,5,6,4,6,7.
    for (int q = 0; q < kStaticQuads; ++q) {
        const auto base = static_cast<uint16_t>(q * 4);
        uint16_t* out = &indices[static_cast<size_t>(q) * 6];
        out[0] = base;
        out[1] = base + 1;
        out[2] = base + 2;
        out[3] = base;
        out[4] = base + 2;
        out[5] = base + 3;
    }
    m_gl->bufferDataBytes(
        GL_ELEMENT_ARRAY_BUFFER, indices.data(), indices.size() * sizeof(uint16_t), GL_STATIC_DRAW);
    // execute uploads them again only after custom indices have replaced them.
    m_quadIndicesLoaded = true;
}

void OpenGLRenderer::setViewport(float width, float height)
{
    if (!m_gl) {
        logPrint(LOG_ERROR, "OpenGLRenderer::setViewport: gl context is null");
        return;
    }
    m_viewportWidth = width;
    m_viewportHeight = height;
    // Only the current program's projection is updated now; others get it from setUniforms when
    // they are next used. Example: 800×600 gives (400, −300).
    if (m_currentRecord) {
        for (const ProgramRecord::Uniform& uniform : m_currentRecord->uniforms) {
            if (uniform.name == "projectionVector")
                m_gl->uniform2f(uniform.location, width * 0.5f, height * -0.5f);
        }
    }
    m_gl->viewport(0, 0, toGLInt(width), toGLInt(height));
}

void OpenGLRenderer::resize(float width, float height)
{
    if (!m_gl) {
        logPrint(LOG_ERROR, "OpenGLRenderer::resize: gl context is null");
        return;
    }
    // Binding the default framebuffer keeps m_boundTarget, now null, true to what GL has bound.
    m_boundTarget = nullptr;
    m_gl->bindFramebuffer(GL_FRAMEBUFFER, nullptr);
    rootState().width = width;
    rootState().height = height;
    setViewport(width, height);
    logPrint(LOG_INFO, "resize: %f, %f", static_cast<double>(width), static_cast<double>(height));
}

void OpenGLRenderer::activateTarget(RenderBufferTarget* target, int width, int height)
{
    // The target is allocated or reallocated at the given size in this context before it is bound;
    // without a context the base Renderer handles it.
    if (target) {
        if (m_gl)
            target->resize(m_gl.get(), width, height);
        else
            Renderer::activateTarget(target, width, height);
    }
    setActiveTarget(target);
    activeBuffer(target);
}

void OpenGLRenderer::activeBuffer(RenderBufferTarget* target)
{
    if (!m_gl) {
        logPrint(LOG_ERROR, "OpenGLRenderer::activeBuffer: gl context is null");
        return;
    }
    // A target binds at its own size and the screen at the root size; the viewport and projection
    // follow.
    if (target)
        bindTarget(target, static_cast<float>(target->width), static_cast<float>(target->height));
    else
        bindTarget(nullptr, rootState().width, rootState().height);
}

void OpenGLRenderer::bindTarget(RenderBufferTarget* target, float width, float height)
{
    m_boundTarget = target;
    m_gl->bindFramebuffer(GL_FRAMEBUFFER, target ? target->framebuffer.get() : nullptr);
    setViewport(width, height);
}

void OpenGLRenderer::getPixels(int x, int y, int width, int height, uint8_t* buffer, size_t size)
{
    if (!m_gl) {
        logPrint(LOG_ERROR, "OpenGLRenderer::getPixels: gl context is null");
        return;
    }
    if (width <= 0 || height <= 0 || !buffer)
        return;
    // Computed in 64 bits, so 4 bytes per pixel for any int width and height cannot overflow.
    const uint64_t needed = uint64_t(4) * uint64_t(width) * uint64_t(height);
    if (needed > size) {
        logPrint(LOG_ERROR, "OpenGLRenderer::getPixels: %d x %d pixels need %llu bytes, the buffer has %zu",
            width, height, static_cast<unsigned long long>(needed), size);
        return;
    }
    // The renderer's callers speak the stage's coordinates, whose rows run down from the top,
    // as every other entry point does (positions, localToGlobal, a surface's draw offset): (x, y)
    // is the canvas's own pixel there and the rows come top first, as getImageData gives them.
    // Every target is drawn with the stage's top at GL's last row, so the rows are read from
    // the bound target's height down and turned over.
    const int targetHeight = toGLInt(m_viewportHeight);
    // Example: a target 600 rows high with y 10 and height 100 reads GL rows 490 to 589, which are
    // then turned over.
    const int64_t glY = int64_t(targetHeight) - y - height;
    if (glY < std::numeric_limits<GLint>::min() || glY > std::numeric_limits<GLint>::max())
        return;
    m_gl->readPixelsNative(x, static_cast<GLint>(glY), width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer, size,
        ElementType::Uint8);
    const size_t rowBytes = size_t(4) * static_cast<size_t>(width);
    // height / 2 swaps: with 5 rows, rows 0↔4 and 1↔3 trade places and row 2 stays.
    for (int row = 0; row < height / 2; ++row) {
        uint8_t* top = buffer + static_cast<size_t>(row) * rowBytes;
        uint8_t* bottom = buffer + static_cast<size_t>(height - 1 - row) * rowBytes;
        std::swap_ranges(top, top + rowBytes, bottom);
    }
}

WebGLTexture* OpenGLRenderer::getTexture(int bitmapDataId)
{
    DisplayList* list = NativeRender::displayList();
    // Id -1 names no bitmap data.
    BitmapDataRecord* record = list && bitmapDataId != -1 ? list->bitmapData(bitmapDataId) : nullptr;
    if (!record || !m_gl)
        return nullptr;
    WebGLRenderingContext& gl = *m_gl;
    // Fills the texture from the record's image; an image that is missing or not loaded yet
    // gives one transparent texel, and the record waits for it while the image may still come.
    auto uploadImage = [&gl, record](WebGLTexture* texture) {
        ImageSystem* images = ImageSystem::current();
        Image* image = images && record->sourceId >= 0
            ? images->getImage(static_cast<uint32_t>(record->sourceId))
            : nullptr;
        const bool loaded = image && image->isLoaded();
        // For an image that exists but is still loading, the transparent texel stays and nothing
        // is uploaded.
        if (record->waitingForImage && !loaded && image)
            return;
        // The wait is over, because the image arrived or is gone, so the scene is drawn again with
        // the filled texture.
        if (record->waitingForImage)
            NativeRender::sceneChanged();
        gl.bindTexture(GL_TEXTURE_2D, texture);
        gl.pixelStorei(GL_UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
        const GLenum format = loaded ? image->glFormat() : GL_RGBA;
        const GLenum type = loaded ? image->glType() : GL_UNSIGNED_BYTE;
        gl.texImage2D_image(
            GL_TEXTURE_2D, 0, static_cast<GLint>(format), format, type, loaded ? image : nullptr);
        // Only an image that exists but is not loaded keeps the record waiting; a missing image
        // ends the wait with the transparent texel.
        record->waitingForImage = image && !loaded;
    };
    if (record->cachedTexture) {
        auto* texture = static_cast<WebGLTexture*>(record->cachedTexture.get());
        // Only image-sourced records that are waiting retry their upload here; any other cached
        // texture is returned as it is.
        if (record->waitingForImage && record->sourceKind == BitmapDataRecord::SourceImage)
            uploadImage(texture);
        return texture;
    }

    auto makeTexture = [&gl] {
        ObjectRef<WebGLTexture> texture = gl.createTexture();
        gl.bindTexture(GL_TEXTURE_2D, texture.get());
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return texture;
    };

    switch (record->sourceKind) {
    case BitmapDataRecord::SourceRenderBuffer:
        // The record holds its own reference to the target's texture; a missing target, or one
        // without a texture, gives null and caches nothing, so the next call tries again.
        if (RenderBufferTarget* target = NativeRender::renderBuffer(record->sourceId);
            target && target->texture) {
            record->cachedTexture = holdTexture(target->texture);
            return target->texture.get();
        }
        return nullptr;
    case BitmapDataRecord::SourceImage: {
        // Records of one image share its texture (and so their draws merge).
        std::weak_ptr<void>& shared = m_imageTextures[record->sourceId];
        if (std::shared_ptr<void> held = shared.lock()) {
            ImageSystem* images = ImageSystem::current();
            Image* image = images && record->sourceId >= 0
                ? images->getImage(static_cast<uint32_t>(record->sourceId))
                : nullptr;
            // The shared texture was filled by the record that made it; this one only takes the
            // wait state, and its cached path retries the upload while it waits.
            record->waitingForImage = image && !image->isLoaded();
            record->cachedTexture = std::move(held);
            return static_cast<WebGLTexture*>(record->cachedTexture.get());
        }
        ObjectRef<WebGLTexture> texture = makeTexture();
        texture->addToImageCache(WebGLHost::currentImageCache());
        // Cleared so that uploadImage does not return early: a new texture must get its image or
        // the transparent texel.
        record->waitingForImage = false;
        uploadImage(texture.get());
        WebGLTexture* raw = texture.get();
        record->cachedTexture = holdTexture(std::move(texture));
        shared = record->cachedTexture;
        return raw;
    }
    case BitmapDataRecord::SourceCompressed: {
        // A compressed record with source id -1 reaches the warning below.
        if (record->sourceId == -1)
            break;
        BitmapDataRecord::CompressedTexture* data = record->compressed.get();
        // Absent or empty bytes give null and cache nothing.
        if (!data || data->bytes.getSize() == 0)
            return nullptr;
        ObjectRef<WebGLTexture> texture = makeTexture();
        gl.compressedTexImage2D(GL_TEXTURE_2D, data->level, static_cast<GLenum>(data->internalFormat),
            data->width, data->height, 0, data->bytes.getBytes(), data->bytes.getSize());
        // One level of linking: a mask that names another mask (or itself) is not followed.
        if (record->linkedBitmapDataId != -1 && record->linkedBitmapDataId != record->id) {
            BitmapDataRecord* mask = list->bitmapData(record->linkedBitmapDataId);
            if (mask && mask->linkedBitmapDataId == -1) {
                // The mask's texture comes from a recursive getTexture, and a mask that links
                // anything itself is not used.
                if (WebGLTexture* maskTexture = getTexture(mask->id))
                    texture->setAlphaMask(maskTexture);
            }
        }
        WebGLTexture* raw = texture.get();
        record->cachedTexture = holdTexture(std::move(texture));
        // The bytes are dropped once uploaded, and the cached texture serves later calls.
        record->compressed.reset();
        return raw;
    }
    default:
        break;
    }
    logPrint(LOG_WARNING, "%s getTexture id=%d type =%ld error ", "getTexture", bitmapDataId,
        static_cast<long>(record->sourceKind));
    return nullptr;
}

void OpenGLRenderer::beginFrame()
{
    // init runs again here when there was no context.
    if (!m_gl)
        init(m_nativeContext);
    trimTargetPool();
    // Drawing queued by a frame that never finished was not done: the atlas starts afresh, so
    // that every node draws into it again.
    if (!m_atlasDraws.empty()) {
        m_atlasDraws.clear();
        m_atlasFull = true;
    }
    // Counted only as far as the refill rule looks, so that it never wraps.
    if (m_atlasFramesSinceFresh < kAtlasRefillFrames)
        ++m_atlasFramesSinceFresh;
    if (std::exchange(m_atlasFull, false)) {
        // Full: every node takes a new place in an empty atlas.
        ++m_atlasGeneration;
        m_shelfX = m_shelfY = m_shelfHeight = 0;
        m_atlasNeedsClear = true;
        m_atlasFramesSinceFresh = 0;
        // Growth happens only at a fresh start, so the resized context has nothing placed in it;
        // doubling is capped, so 512 becomes 1024 and no more.
        if (std::exchange(m_atlasGrow, false) && m_atlasContext) {
            // A resized target starts cleared, and the texture drawn from is made again at the
            // new size when the frame's drawing is taken.
            m_atlasSide = std::min(m_atlasSide * 2, m_atlasMaxSide);
            m_atlasContext->resize(m_atlasSide, m_atlasSide);
        }
    }
    // A kept frame serves only until the next frame starts; keepFrame decides again at that
    // frame's end.
    m_kept.valid = false;
    m_frameSplit = false;
    // -1 matches neither sampling value, so the frame's first writeAtlasSampling always writes its
    // command.
    m_atlasSamplingWritten = -1;
    Renderer::beginFrame();
}

void OpenGLRenderer::writeAtlasSampling(bool nearest)
{
    // Only a change of sampling adds a command.
    if (m_atlasSamplingWritten == int(nearest))
        return;
    m_atlasSamplingWritten = int(nearest);
    m_commands.atlasSampling(nearest);
}

namespace {

// The words of each command that a kept frame may hold: drawing of bitmap data alone, with the
// state around it. Targets, filters and content textures are not replayed. 0 for any other.
int32_t replayableWords(int32_t id)
{
    // These are the word counts execute advances by for each command. A frame holding any other
    // command, such as targets, filters, text, graphics or atlas sampling, is not kept.
    switch (static_cast<RenderCommand>(id)) {
    case RenderCommand::Clear:
    case RenderCommand::UploadVertices:
    case RenderCommand::UploadIndices:
    case RenderCommand::Smoothing:
        return 3;
    case RenderCommand::Draw:
    case RenderCommand::ClearBuffers:
        return 4;
    case RenderCommand::Blend:
    case RenderCommand::PushStencilMask:
    case RenderCommand::PopStencilMask:
    case RenderCommand::CustomIndices:
        return 2;
    case RenderCommand::Scissor:
        return 5;
    case RenderCommand::ScissorOff:
    case RenderCommand::StencilOn:
    case RenderCommand::StencilOff:
        return 1;
    default:
        return 0;
    }
}

bool sameMatrix(const Matrix& a, const Matrix& b)
{
    // Exact comparison: a NaN element never matches, so such a frame is never replayed.
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

} // namespace

void OpenGLRenderer::keepFrame(uint64_t generation, const Matrix& matrix)
{
    m_kept.valid = false;
    // Frames split by makeRoom, or ending with a target active, are not kept.
    if (!m_gl || m_frameSplit || activeTarget())
        return;
    const int32_t* w = m_commands.words();
    const int32_t count = w[0];
    // Walks the commands by their word counts; word 0 of the buffer holds the total.
    for (int32_t p = 1; p < count;) {
        const int32_t words = replayableWords(w[p]);
        if (words == 0)
            return;
        p += words;
    }
    // Stores what a replay must match: the generation, the matrix and the renderer's size.
    m_kept = { true, generation, matrix, width(), height() };
}

bool OpenGLRenderer::replayFrame(uint64_t generation, const Matrix& matrix)
{
    // Every stored value must match and drawing must go to the screen; otherwise the caller draws
    // the frame afresh.
    if (!m_kept.valid || !m_gl || m_kept.generation != generation || !sameMatrix(m_kept.matrix, matrix)
        || m_kept.width != width() || m_kept.height != height() || activeTarget())
        return false;
    trimTargetPool();
    countFrame();
    ++m_framesReplayed;
    // execute runs the words and vertices still held in the buffers from the kept frame.
    execute();
    return true;
}

void OpenGLRenderer::endFrame()
{
    // The atlas is drawn before the commands run, so draws from it see this frame's content.
    finishAtlas();
    Renderer::endFrame();
    execute();
}

void OpenGLRenderer::drawNode(DisplayNode* node, const Matrix& matrix)
{
    RenderState& s = state();
    s.matrix = Matrix::concat(matrix, s.matrix);
    drawDisplayObject(node, 0, 0);
    // The node draws under matrix × state, and concatenating the inverse afterwards brings the
    // state matrix back.
    s.matrix = Matrix::concat(matrix.inverted(), s.matrix);
}

void OpenGLRenderer::makeRoom(int floats, int indices)
{
    // When both arrays still have room, nothing happens.
    if (m_vertexPosition + floats <= kVertexFloats && m_indexPosition + indices <= kIndexCount)
        return;
    // Executes what the frame holds; the deferred deletions wait for the frame's real end.
    m_frameSplit = true;
    finishAtlas();
    Renderer::endFrame();
    execute();
    Renderer::beginFrame();
    // The next part starts with no sampling written, so it writes its own before drawing from the
    // atlas.
    m_atlasSamplingWritten = -1;
}

void OpenGLRenderer::setBlendFactors(GLenum source, GLenum destination)
{
    // Skips the GL call when these factors are already set.
    if (source == m_blendSource && destination == m_blendDestination)
        return;
    m_blendSource = source;
    m_blendDestination = destination;
    m_gl->blendFunc(source, destination);
}

void OpenGLRenderer::useProgram(ProgramRecord* program)
{
    // Making the current program current again skips its attribute setup as well.
    if (program == m_currentRecord)
        return;
    m_currentRecord = program;
    m_currentProgram = program->program.get();
    WebGLRenderingContext& gl = *m_gl;
    gl.useProgram(program->program.get());
    for (const ProgramRecord::Attribute& attribute : program->attributes) {
        if (attribute.location < 0)
            continue;
        const auto location = static_cast<GLuint>(attribute.location);
        if (attribute.name == "aVertexPosition") {
            gl.enableVertexAttribArray(location);
            // Each vertex is 20 bytes: position as two floats at offset 0, texture coordinate as
            // two floats at 8, and colour as four normalised bytes at 16.
            gl.vertexAttribPointer(location, 2, GL_FLOAT, false, 20, 0);
        } else if (attribute.name == "aTextureCoord") {
            gl.enableVertexAttribArray(location);
            gl.vertexAttribPointer(location, 2, GL_FLOAT, false, 20, 8);
        } else if (attribute.name == "aColor") {
            gl.enableVertexAttribArray(location);
            gl.vertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, true, 20, 16);
        }
    }
}

void OpenGLRenderer::setUniforms(ProgramRecord* program, FilterRecord* filter, float width, float height)
{
    WebGLRenderingContext& gl = *m_gl;
    // Built-in names get the renderer's values; any other name is looked up among the filter's
    // uniform names and skipped with a warning when absent.
    for (ProgramRecord::Uniform& uniform : program->uniforms) {
        if (uniform.name == "projectionVector") {
            gl.uniform2f(uniform.location, m_viewportWidth * 0.5f, m_viewportHeight * -0.5f);
        } else if (uniform.name == "uTextureSize") {
            // Unfiltered draws pass −1 for both sides.
            gl.uniform2f(uniform.location, width, height);
        } else if (uniform.name == "uSampler") {
            // Texture unit 0 holds the drawn texture and unit 1 the alpha mask, as drawTexture and
            // drawWithFilter bind them.
            gl.uniform1i(uniform.location, 0);
        } else if (uniform.name == "uSamplerAlphaMask") {
            gl.uniform1i(uniform.location, 1);
        } else if (filter) {
            auto named = filter->uniformNames.find(uniform.name);
            if (named == filter->uniformNames.end() || named->second < 0
                || static_cast<size_t>(named->second) >= filter->uniformLayout.size()) {
                logPrint(LOG_WARNING, "%s%s", "filter custom: uniform not defined: ", uniform.name.c_str());
                continue;
            }
            const FilterRecord::UniformSlot& slot = filter->uniformLayout[static_cast<size_t>(named->second)];
            // A slot with no values, or one that starts past the value array, is left unset.
            if (slot.first < 0 || slot.count <= 0
                || static_cast<size_t>(slot.first) >= filter->uniformValues.size())
                continue;
            // Never more values than the uniform holds, whatever the filter was given.
            size_t count = std::min(
                static_cast<size_t>(slot.count), filter->uniformValues.size() - size_t(slot.first));
            // Example: a slot of 6 values with only 4 left in the array, for a uniform holding 3,
            // sends 3.
            count = std::min(count, uniform.capacity);
            const double* values = filter->uniformValues.data() + slot.first;
            auto floats = [&] {
                uniform.floats.assign(values, values + count);
                return uniform.floats.data();
            };
            // Values outside int32's range are clamped, and NaN and infinities send 0.
            auto ints = [&] {
                uniform.ints.clear();
                for (size_t i = 0; i < count; ++i)
                    uniform.ints.push_back(std::isfinite(values[i])
                            ? static_cast<GLint>(std::clamp(values[i], -2147483648.0, 2147483647.0))
                            : 0);
                return uniform.ints.data();
            };
            switch (uniform.type) {
            case GL_INT:
            case GL_BOOL:
            case GL_SAMPLER_2D:
            case GL_SAMPLER_CUBE:
                gl.uniformiv(1, uniform.location, ints(), count);
                break;
            case GL_FLOAT:
                gl.uniformfv(1, uniform.location, floats(), count);
                break;
            case GL_FLOAT_VEC2:
            case GL_FLOAT_VEC3:
            case GL_FLOAT_VEC4:
                // GL numbers FLOAT_VEC2, VEC3 and VEC4 consecutively, so this gives 2, 3 or 4
                // components.
                gl.uniformfv(2 + int(uniform.type - GL_FLOAT_VEC2), uniform.location, floats(), count);
                break;
            case GL_INT_VEC2:
            case GL_BOOL_VEC2:
                gl.uniformiv(2, uniform.location, ints(), count);
                break;
            case GL_INT_VEC3:
            case GL_BOOL_VEC3:
                gl.uniformiv(3, uniform.location, ints(), count);
                break;
            case GL_INT_VEC4:
            case GL_BOOL_VEC4:
                gl.uniformiv(4, uniform.location, ints(), count);
                break;
            case GL_FLOAT_MAT3:
                gl.uniformMatrixfv(3, uniform.location, false, floats(), count);
                break;
            case GL_FLOAT_MAT4:
                gl.uniformMatrixfv(4, uniform.location, false, floats(), count);
                break;
            default:
                break;
            }
        }
    }
}

bool OpenGLRenderer::quadsAreOpaqueWhite(int vertexBase, int uploadEnd, int indexOffset, int triangles) const
{
    // The run must start on a quad, at a multiple of 6 indices, and the vertex base must be at
    // least 1.
    if (vertexBase < 1 || indexOffset < 0 || indexOffset % 6 != 0 || triangles <= 0)
        return false;
    // Quads covered, rounded up: 4 triangles give 2 quads, and 3 also give 2.
    const int64_t quads = (int64_t(triangles) * 3 + 5) / 6;
    // Index offset 12 is quad 2, so its floats start 2 × kFloatsPerQuad after vertexBase.
    const int64_t first = vertexBase + int64_t(indexOffset / 6) * kFloatsPerQuad;
    const int64_t end = first + quads * kFloatsPerQuad;
    if (end > uploadEnd || end > int64_t(m_vertices.size()))
        return false;
    // Float 4 of each vertex is the colour word that aColor reads at byte 16.
    for (int64_t at = first + 4; at < end; at += kFloatsPerVertex) {
        uint32_t colour;
        std::memcpy(&colour, &m_vertices[static_cast<size_t>(at)], sizeof colour);
        // All four colour bytes must be 255, meaning untinted and fully opaque.
        if (colour != 0xFFFFFFFFu)
            return false;
    }
    return true;
}

void OpenGLRenderer::drawTexture(WebGLTexture* texture, int triangles, int indexOffset, VertexColours colours)
{
    if (!texture || triangles <= 0)
        return;
    WebGLRenderingContext& gl = *m_gl;
    // A texture with an alpha mask needs the mask program; opaque-white quads use the plain
    // texture program, and all others the vertex-coloured one.
    ProgramRecord* program = texture->alphaMask() ? m_programs->getProgram(ShaderIndex::EtcAlpha)
        : colours == VertexColours::OpaqueWhite   ? m_programs->plainTexture()
                                                  : m_programs->getProgram(ShaderIndex::Texture);
    if (WebGLTexture* mask = texture->alphaMask()) {
        gl.activeTexture(GL_TEXTURE1);
        gl.bindTexture(GL_TEXTURE_2D, mask);
        gl.activeTexture(GL_TEXTURE0);
    }
    gl.bindTexture(GL_TEXTURE_2D, texture);
    useProgram(program);
    setUniforms(program, nullptr, -1, -1);
    // The offset is in bytes, two per 16-bit index.
    gl.drawElements(GL_TRIANGLES, triangles * 3, GL_UNSIGNED_SHORT, int64_t(indexOffset) * 2);
}

void OpenGLRenderer::drawWithFilter(
    WebGLTexture* texture, int triangles, int indexOffset, FilterRecord* filter, float width, float height)
{
    if (!texture || !filter || triangles <= 0)
        return;
    WebGLRenderingContext& gl = *m_gl;
    ProgramRecord* program = nullptr;
    switch (filter->kind) {
    case FilterRecord::ColorTransform:
        if (WebGLTexture* mask = texture->alphaMask()) {
            program = m_programs->getProgram(ShaderIndex::ColorTransformEtcAlpha);
            gl.activeTexture(GL_TEXTURE1);
            gl.bindTexture(GL_TEXTURE_2D, mask);
            gl.activeTexture(GL_TEXTURE0);
        } else {
            program = m_programs->getProgram(ShaderIndex::ColorTransform);
        }
        break;
    case FilterRecord::Blur:
        program = m_programs->getProgram(ShaderIndex::Blur);
        break;
    case FilterRecord::Glow:
        program = m_programs->getProgram(ShaderIndex::Glow);
        break;
    case FilterRecord::Custom:
        // A custom program is made on first use, and again whenever the cache's generation differs
        // from the one it was made in.
        if (!filter->program || filter->programGeneration != m_programs->generation()) {
            filter->program = m_programs->getOrCreate("custom", filter->vertexSource, filter->fragmentSource);
            filter->programGeneration = m_programs->generation();
        }
        program = filter->program;
        break;
    // An unknown kind draws nothing.
    default:
        return;
    }
    gl.bindTexture(GL_TEXTURE_2D, texture);
    useProgram(program);
    setUniforms(program, filter, width, height);
    gl.drawElements(GL_TRIANGLES, triangles * 3, GL_UNSIGNED_SHORT, int64_t(indexOffset) * 2);
}

void OpenGLRenderer::uploadVertices(const float* data, size_t floats)
{
    // Blocks of 4 KB: a frame where a few sprites moved sends a few blocks, a still one none.
    constexpr size_t kBlock = 1024;
    // Never more floats than the mirror holds.
    floats = std::min(floats, m_uploaded.size());
    size_t runStart = 0;
    bool inRun = false;
    auto send = [&](size_t end) {
        m_gl->bufferSubData(GL_ARRAY_BUFFER, int64_t(runStart * sizeof(float)), data + runStart,
            (end - runStart) * sizeof(float));
        std::memcpy(m_uploaded.data() + runStart, data + runStart, (end - runStart) * sizeof(float));
        inRun = false;
    };
    for (size_t block = 0; block < floats; block += kBlock) {
        const size_t end = std::min(block + kBlock, floats);
        // A block reaching past what was ever uploaded has nothing to compare with, so it counts
        // as changed.
        const bool known = end <= m_uploadedFloats;
        const bool same = known
            && std::memcmp(m_uploaded.data() + block, data + block, (end - block) * sizeof(float)) == 0;
        // Consecutive changed blocks form one run, sent in one call when an unchanged block or the
        // end comes. Example: of 3000 floats with only the middle block changed, floats 1024 to
        // 2047 go at byte offset 4096.
        if (!same && !inRun) {
            runStart = block;
            inRun = true;
        } else if (same && inRun) {
            send(block);
        }
    }
    if (inRun)
        send(floats);
    // The known part only grows, so a shorter frame leaves the later blocks as they were last
    // sent.
    m_uploadedFloats = std::max(m_uploadedFloats, floats);
}

// Runs the frame's commands. Every argument is checked against what it names: a word count or
// a position past the arrays ends the run, an unknown target or texture skips the draw.
void OpenGLRenderer::execute()
{
    // finish runs even when there is no context.
    m_commands.finish();
    if (!m_gl)
        return;
    WebGLRenderingContext& gl = *m_gl;
    // Both buffers are bound before any upload or draw below uses them.
    gl.bindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer.get());
    gl.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer.get());
    const int32_t* w = m_commands.words();
    const int32_t count = w[0];
    auto f = [w](int32_t at) { return RenderCommandBuffer::asFloat(w[at]); };
    int indexOffset = 0;
    bool customIndices = false;
    const int maxSize = maxTextureSize();
    // Sizes below 1 or not finite become 1, and larger ones are capped at the texture limit.
    auto clampSize = [maxSize](float value) {
        if (!std::isfinite(value) || value < 1)
            return 1;
        return static_cast<int>(std::min(value, static_cast<float>(maxSize)));
    };
    // Negative triangle counts move nothing.
    auto advance = [&indexOffset](int triangles) { indexOffset += 3 * std::max(triangles, 0); };

    // Without custom indices every vertex belongs to a quad and the static indices reach all of
    // them: the first segment uploads the whole frame and the later ones only move the index
    // offset on (`segmentContinues`). A draw then waits until a command other than a draw of the
    // same bitmap data, or such a segment start, comes: the runs of one texture that the segments
    // cut apart become one draw call again.
    int32_t frameFirst = 0, frameEnd = 0;
    bool segmentContinues = false;
    struct PendingDraw {
        int32_t bitmapDataId { 0 };
        WebGLTexture* texture { nullptr };
        int triangles { 0 };
        int indexOffset { 0 };
    } pending;
    auto flushPending = [&] {
        if (pending.triangles > 0) {
            // Most bitmaps are drawn untinted and opaque: their draw needs no vertex colour.
            const VertexColours colours = frameEnd > 0
                    && quadsAreOpaqueWhite(frameFirst, frameEnd, pending.indexOffset, pending.triangles)
                ? VertexColours::OpaqueWhite
                : VertexColours::Any;
            drawTexture(pending.texture, pending.triangles, pending.indexOffset, colours);
        }
        pending.triangles = 0;
    };

    for (int32_t p = 1; p < count;) {
        const auto id = static_cast<RenderCommand>(w[p]);
        if (id == RenderCommand::UploadVertices) {
            const int32_t first = w[p + 1];
            const int32_t end = w[p + 2];
            // Example: with the frame uploaded from float 1, a segment starting at 1 + 3 ×
            // kFloatsPerQuad continues it at index offset 18 without a new upload.
            segmentContinues = !customIndices && frameEnd > 0 && first >= frameFirst && first <= end
                && end <= frameEnd && (first - frameFirst) % kFloatsPerQuad == 0;
        }
        // Unfiltered text and graphics merge with the draws next to them that use the same
        // texture (the content atlas).
        const bool keepsPending = id == RenderCommand::Draw || id == RenderCommand::DrawText
            || id == RenderCommand::DrawGraphics
            || ((id == RenderCommand::UploadVertices || id == RenderCommand::UploadIndices)
                && segmentContinues);
        // Any command that does not extend the pending draw issues it first, so state changes
        // apply only after the earlier draw.
        if (!keepsPending)
            flushPending();
        switch (id) {
        case RenderCommand::Clear:
            gl.clearColor(0, 0, 0, 0);
            gl.clear(GL_COLOR_BUFFER_BIT);
            p += 3;
            break;
        case RenderCommand::Draw: {
            const int32_t bitmapDataId = w[p + 1];
            const int triangles = std::max(w[p + 2], 0);
            // Draws of bitmap data that share a texture (records of one image) merge too.
            WebGLTexture* texture = pending.triangles > 0 && pending.bitmapDataId == bitmapDataId
                ? pending.texture
                : getTexture(bitmapDataId);
            // Example: a pending draw at offset 0 of 4 triangles ends at index 12, so a Draw at
            // offset 12 with the same texture adds its triangles to it.
            if (pending.triangles > 0 && pending.texture == texture
                && pending.indexOffset + 3 * pending.triangles == indexOffset) {
                pending.triangles += triangles;
            } else {
                flushPending();
                pending = { bitmapDataId, texture, triangles, indexOffset };
            }
            advance(triangles);
            p += 4;
            break;
        }
        case RenderCommand::Blend:
            // Word 1 selects the factors, and an unknown value keeps the current ones.
            switch (w[p + 1]) {
            case 0:
                setBlendFactors(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case 1:
                setBlendFactors(GL_ONE, GL_ONE);
                break;
            case 2:
                setBlendFactors(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case 3:
                setBlendFactors(GL_ZERO, GL_SRC_ALPHA);
                break;
            default:
                break;
            }
            p += 2;
            break;
        case RenderCommand::BindTarget: {
            const int32_t targetId = w[p + 1];
            RenderBufferTarget* active = activeTarget();
            // Target id 0 rebinds the active target at its own size; an unknown id, or a target
            // without a framebuffer, falls back to the screen.
            if (targetId == 0 && active) {
                bindTarget(active, float(active->width), float(active->height));
            } else if (RenderBufferTarget* target = NativeRender::renderBuffer(targetId);
                       target && target->framebuffer) {
                bindTarget(target, float(clampSize(f(p + 2))), float(clampSize(f(p + 3))));
            } else {
                bindTarget(nullptr, rootState().width, rootState().height);
            }
            p += 4;
            break;
        }
        case RenderCommand::ResizeTarget:
            if (RenderBufferTarget* target = NativeRender::renderBuffer(w[p + 1]))
                target->resize(m_gl.get(), clampSize(f(p + 2)), clampSize(f(p + 3)));
            p += 4;
            break;
        case RenderCommand::Scissor: {
            // Uses the bound target's height, else the active target's, else the viewport's.
            float targetHeight = m_viewportHeight;
            if (m_boundTarget)
                targetHeight = float(m_boundTarget->height);
            else if (activeTarget())
                targetHeight = float(activeTarget()->height);
            const GLint width = std::min(std::max(toGLInt(f(p + 3)), 0), maxSize);
            const GLint height = std::min(std::max(toGLInt(f(p + 4)), 0), maxSize);
            gl.enable(GL_SCISSOR_TEST);
            // Example: a target 600 high and a word 2 of −110 give scissor y 490.
            gl.scissor(toGLInt(f(p + 1)), toGLInt(targetHeight + f(p + 2)), width, height);
            p += 5;
            break;
        }
        case RenderCommand::ScissorOff:
            gl.disable(GL_SCISSOR_TEST);
            p += 1;
            break;
        case RenderCommand::StencilOn:
            // The bound target gets its depth-stencil buffer on demand before the test is switched
            // on.
            if (m_boundTarget)
                m_boundTarget->ensureStencil();
            gl.enable(GL_STENCIL_TEST);
            p += 1;
            break;
        case RenderCommand::StencilOff:
            gl.disable(GL_STENCIL_TEST);
            p += 1;
            break;
        case RenderCommand::PushStencilMask:
        case RenderCommand::PopStencilMask: {
            const int32_t level = w[p + 1];
            const bool push = id == RenderCommand::PushStencilMask;
            // Drawing the mask quad needs a program, so the texture program is used when none is
            // current.
            if (!m_currentRecord)
                useProgram(m_programs->getProgram(ShaderIndex::Texture));
            gl.colorMask(false, false, false, false);
            // Push draws the mask quad where the stencil equals level and increments it, so later
            // draws pass only at level + 1; pop decrements from level + 1 back down and then tests
            // for level again.
            gl.stencilFunc(GL_EQUAL, push ? level : level + 1, 0xFF);
            gl.stencilOp(GL_KEEP, GL_KEEP, push ? GL_INCR : GL_DECR);
            gl.drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, int64_t(indexOffset) * 2);
            // The mask quad took one quad's six indices of the stream.
            indexOffset += 6;
            gl.stencilFunc(GL_EQUAL, push ? level + 1 : level, 0xFF);
            gl.colorMask(true, true, true, true);
            gl.stencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            p += 2;
            break;
        }
        case RenderCommand::ClearBuffers:
            if (w[p + 1])
                gl.clear(GL_COLOR_BUFFER_BIT);
            if (w[p + 2])
                gl.clear(GL_DEPTH_BUFFER_BIT);
            if (w[p + 3])
                gl.clear(GL_STENCIL_BUFFER_BIT);
            p += 4;
            break;
        case RenderCommand::UploadVertices: {
            const int32_t first = w[p + 1];
            const int32_t end = w[p + 2];
            if (segmentContinues) {
                // A continuing segment only moves the index offset to its first quad: quad number
                // × 6.
                indexOffset = (first - frameFirst) / kFloatsPerQuad * 6;
                p += 3;
                break;
            }
            // Bounds outside the array skip the upload but still reset the index offset.
            if (first >= 1 && first <= end && end <= kVertexFloats) {
                // Quads alone: everything the frame wrote so far, in one upload.
                const int32_t last = customIndices ? end : std::clamp(m_vertexPosition, end, kVertexFloats);
                uploadVertices(m_vertices.data() + first, size_t(last - first));
                if (!customIndices) {
                    frameFirst = first;
                    frameEnd = last;
                }
            }
            // The uploaded range starts at buffer offset 0, so the indices start over.
            indexOffset = 0;
            p += 3;
            break;
        }
        case RenderCommand::DrawTarget: {
            RenderBufferTarget* target = NativeRender::renderBuffer(w[p + 1]);
            drawTexture(target ? target->texture.get() : nullptr, w[p + 2], indexOffset);
            // The offset advances even when the target is missing, so later draws keep their
            // indices.
            advance(w[p + 2]);
            p += 3;
            break;
        }
        case RenderCommand::DrawFiltered:
            drawWithFilter(
                getTexture(w[p + 1]), w[p + 2], indexOffset, NativeRender::filter(w[p + 3]), -1, -1);
            advance(w[p + 2]);
            p += 5;
            break;
        case RenderCommand::DrawTargetFiltered: {
            RenderBufferTarget* target = NativeRender::renderBuffer(w[p + 1]);
            if (target)
                drawWithFilter(target->texture.get(), w[p + 2], indexOffset, NativeRender::filter(w[p + 3]),
                    float(target->width), float(target->height));
            advance(w[p + 2]);
            p += 4;
            break;
        }
        case RenderCommand::DrawText:
        case RenderCommand::DrawGraphics:
        case RenderCommand::DrawTextFiltered:
        case RenderCommand::DrawGraphicsFiltered: {
            const bool text = id == RenderCommand::DrawText || id == RenderCommand::DrawTextFiltered;
            const bool filtered
                = id == RenderCommand::DrawTextFiltered || id == RenderCommand::DrawGraphicsFiltered;
            DisplayNode* node = NativeRender::node(w[p + 1]);
            // A container's own graphics have no id of their own: the command names the container.
            const bool kindMatches = node
                && (text ? node->renderType() == RenderType::Text
                         : node->renderType() == RenderType::Graphics
                            || node->renderType() == RenderType::GraphicsContainer);
            // A wrong or missing node is logged, and its triangles are stepped over by the advance
            // below.
            if (!kindMatches) {
                logPrint(
                    LOG_ERROR, "%s%d", text ? "draw text id error = " : "draw graphic id error = ", w[p + 1]);
            } else if (filtered) {
                drawWithFilter(
                    node->contentTexture(), w[p + 2], indexOffset, NativeRender::filter(w[p + 3]), -1, -1);
            } else {
                WebGLTexture* texture = node->contentTexture();
                const int triangles = std::max(w[p + 2], 0);
                if (texture && pending.triangles > 0 && pending.texture == texture
                    && pending.indexOffset + 3 * pending.triangles == indexOffset) {
                    pending.triangles += triangles;
                } else {
                    flushPending();
                    // No bitmap data: a later Draw resolves its own texture to compare.
                    pending = { std::numeric_limits<int32_t>::min(), texture, triangles, indexOffset };
                }
            }
            advance(w[p + 2]);
            // The filtered forms carry the filter id in one more word.
            p += filtered ? 4 : 3;
            break;
        }
        case RenderCommand::CustomIndices:
            // Only 1 turns custom indices on.
            customIndices = w[p + 1] == 1;
            p += 2;
            break;
        case RenderCommand::UploadIndices: {
            if (segmentContinues) {
                // The vertex segment continued the frame, so the static quad indices still apply
                // and this upload is skipped.
                segmentContinues = false;
                p += 3;
                break;
            }
            if (customIndices) {
                const int32_t first = w[p + 1];
                const int32_t end = w[p + 2];
                if (first >= 1 && first <= end && end <= kIndexCount)
                    gl.bufferDataBytes(GL_ELEMENT_ARRAY_BUFFER, m_indices.data() + first,
                        size_t(end - first) * sizeof(uint16_t), GL_STREAM_DRAW);
                // Custom indices replace the buffer's contents, so the static quads are uploaded
                // again before the next quad segment.
                m_quadIndicesLoaded = false;
            } else if (!m_quadIndicesLoaded) {
                uploadQuadIndices();
            }
            indexOffset = 0;
            p += 3;
            break;
        }
        case RenderCommand::AtlasSampling:
            // The texture keeps its filter from frame to frame: it is set only when it changes.
            if (WebGLTexture* texture = m_atlasTexture.get(); texture && texture->name()) {
                // A word of 1 selects GL_NEAREST for the atlas, and any other value GL_LINEAR.
                const bool smoothing = w[p + 1] != 1;
                if (texture->smoothing() != smoothing) {
                    const GLint filter = smoothing ? GL_LINEAR : GL_NEAREST;
                    gl.bindTexture(GL_TEXTURE_2D, texture);
                    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                    gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                    texture->setSmoothing(smoothing);
                }
            }
            p += 2;
            break;
        case RenderCommand::Smoothing:
            if (WebGLTexture* texture = getTexture(w[p + 1])) {
                // Here the sense runs the other way: 1 selects GL_LINEAR and any other value
                // GL_NEAREST.
                const GLint filter = w[p + 2] == 1 ? GL_LINEAR : GL_NEAREST;
                gl.bindTexture(GL_TEXTURE_2D, texture);
                gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            }
            p += 3;
            break;
        default:
            logPrint(LOG_ERROR, "openGLRender undefined cmd id: %d", w[p]);
            // An unknown id is stepped over one word at a time.
            p += 1;
            break;
        }
    }
    // The last merged draw is issued after the loop.
    flushPending();
}

} // namespace vesko::nr
