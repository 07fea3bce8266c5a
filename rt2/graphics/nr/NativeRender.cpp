#include "rt2/graphics/nr/NativeRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "rt2/core/Log.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/ContentNodes.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NrStream.h"
#include "rt2/graphics/nr/OpenGLRenderer.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/iOS/periphery/FPSBoardIos.h"
#include "rt2/script/bindings/nr/NrBindings.h"

namespace vesko::NativeRender {

namespace {

struct CallbackEntry {
    nr::DisplayNode* node;
    nr::FrameCallback callback;
};

struct State {
    std::unique_ptr<nr::DisplayList> displayList;
    std::unique_ptr<nr::Renderer> renderer;
    // Held by pointer so that shutdown can start them afresh once they are empty.
    std::unique_ptr<HandleTable> nodes = std::make_unique<HandleTable>();
    std::unique_ptr<HandleTable> filters = std::make_unique<HandleTable>();
    std::unique_ptr<HandleTable> renderBuffers = std::make_unique<HandleTable>();
    std::map<std::string, std::string, std::less<>> fonts;
    std::vector<CallbackEntry> callbacks;
    // A size given before nrInit, for the renderer that init makes.
    bool hasEarlySize { false };
    float earlyWidth { 0 }, earlyHeight { 0 };
    // Set while updateCallbackList runs: removals then leave a hole that the pass skips and
    // compacts afterwards, so no entry is skipped or called after its removal.
    bool inCallbackPass { false };
    uint64_t sceneGeneration { 0 };
    // Set while the buffer a script made active was refused for its size: renders draw
    // nothing (not into the buffer or the screen behind it) until another is made active.
    bool bufferRefused { false };
};

State& state()
{
    // Never destroyed: script objects that own nodes can outlive the process's static
    // destruction, and their destructors still reach the tables.
    static State& instance = *std::make_unique<State>().release();
    return instance;
}

std::string pointText(float x, float y)
{
    char text[128];
    std::snprintf(text, sizeof text, "%f,%f", static_cast<double>(x), static_cast<double>(y));
    return text;
}

// Sizes from scripts may be NaN, infinite or huge: they are clamped before they become ints.
int toCanvasSize(float value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    constexpr float kLargest = 1 << 24;
    return static_cast<int>(std::fmin(value, kLargest));
}

float sanitisedSize(float value)
{
    return static_cast<float>(toCanvasSize(value));
}

void endFrame()
{
    State& s = state();
    s.renderer->endFrame();
    if (s.displayList)
        s.displayList->flushDeletionQueues();
}

} // namespace

nr::DisplayList* displayList()
{
    return state().displayList.get();
}

nr::Renderer* renderer()
{
    return state().renderer.get();
}

HandleTable& nodeTable()
{
    return *state().nodes;
}

HandleTable& filterTable()
{
    return *state().filters;
}

HandleTable& renderBufferTable()
{
    return *state().renderBuffers;
}

nr::DisplayNode* node(int id)
{
    return state().nodes->getAs<nr::DisplayNode>(id);
}

nr::FilterRecord* filter(int id)
{
    return state().filters->getAs<nr::FilterRecord>(id);
}

nr::RenderBufferTarget* renderBuffer(int id)
{
    return state().renderBuffers->getAs<nr::RenderBufferTarget>(id);
}

const std::map<std::string, std::string, std::less<>>& customFonts()
{
    return state().fonts;
}

uint64_t sceneGeneration()
{
    return state().sceneGeneration;
}

void sceneChanged()
{
    ++state().sceneGeneration;
}

void init()
{
    State& s = state();
    sceneChanged();
    if (s.displayList) {
        logPrint(LOG_WARNING, "nr: nrInit called again; the display list is kept");
        return;
    }
    fpsBoard_onNativeRenderInitialized();
    s.displayList = std::make_unique<nr::DisplayList>();
    auto renderer = std::make_unique<nr::OpenGLRenderer>();
    if (s.hasEarlySize)
        renderer->setPendingSize(s.earlyWidth, s.earlyHeight);
    renderer->init(WebGLHost::currentNativeContext());
    s.renderer = std::move(renderer);
}

void setRenderMode(int)
{
}

void resize(float width, float height)
{
    sceneChanged();
    // Scaled first, then clamped: the canvas takes ints and the renderer's GL sizes must stay
    // within what a texture can be.
    float w = sanitisedSize(width * ScreenMetrics::getCanvasScaleX());
    float h = sanitisedSize(height * ScreenMetrics::getCanvasScaleY());
    ScreenMetrics::setCanvasWidth(static_cast<int>(w));
    ScreenMetrics::setCanvasHeight(static_cast<int>(h));
    nr::Renderer* r = renderer();
    if (!r) {
        // Games size the stage before their first display object starts the renderer.
        State& s = state();
        s.hasEarlySize = true;
        s.earlyWidth = w;
        s.earlyHeight = h;
        return;
    }
    if (r->hasContext())
        r->resize(w, h);
    else
        r->setPendingSize(w, h);
}

void update(const int32_t* words, size_t count)
{
    if (count > 0)
        sceneChanged();
    nr::runStream(words, count, displayList());
}

void updateCallbackList(float dt)
{
    State& s = state();
    if (!s.callbacks.empty())
        sceneChanged();
    const bool outer = !s.inCallbackPass;
    s.inCallbackPass = true;
    for (size_t i = 0; i < s.callbacks.size(); ++i) {
        if (!s.callbacks[i].node)
            continue;
        // A copy: the callback may remove its own entry (or delete its node) while it runs.
        nr::FrameCallback callback = s.callbacks[i].callback;
        callback(dt);
    }
    if (outer) {
        s.inCallbackPass = false;
        std::erase_if(s.callbacks, [](const CallbackEntry& e) { return !e.node; });
    }
}

void addFrameCallback(nr::DisplayNode* node, nr::FrameCallback callback)
{
    removeFrameCallback(node);
    state().callbacks.push_back({ node, std::move(callback) });
}

void removeFrameCallback(nr::DisplayNode* node)
{
    State& s = state();
    for (CallbackEntry& entry : s.callbacks) {
        if (entry.node == node) {
            entry.node = nullptr;
            entry.callback = nullptr;
        }
    }
    if (!s.inCallbackPass)
        std::erase_if(s.callbacks, [](const CallbackEntry& e) { return !e.node; });
}

void customRender()
{
    State& s = state();
    if (!s.renderer)
        return;
    const nr::Matrix matrix { ScreenMetrics::getCanvasScaleX(), 0, 0, ScreenMetrics::getCanvasScaleY(), 0,
        0 };
    const uint64_t generation = s.sceneGeneration;
    // Nothing changed since the last stage frame: its commands and vertices are run again
    // without walking the tree.
    if (s.renderer->replayFrame(generation, matrix)) {
        if (s.displayList)
            s.displayList->flushDeletionQueues();
        return;
    }
    s.renderer->beginFrame();
    s.renderer->clear();
    nr::DisplayNode* root = s.displayList ? s.displayList->root() : nullptr;
    if (root)
        s.renderer->drawNode(root, matrix);
    else
        logPrint(LOG_ERROR, "%s render root is nullptr", "customRender");
    endFrame();
    // A frame during which something changed (a late image, a deletion) is not kept.
    if (root && s.sceneGeneration == generation)
        s.renderer->keepFrame(generation, matrix);
}

void renderDisplayObject(int id, float scale, bool useOffset, float x, float y)
{
    State& s = state();
    nr::DisplayNode* target = node(id);
    if (!s.renderer || !target || s.bufferRefused)
        return;
    float offsetX = 0, offsetY = 0;
    if (useOffset) {
        offsetX = -x;
        offsetY = -y;
    } else {
        nr::Rect& bounds = target->bounds();
        bounds = {};
        target->measureContentBounds(bounds);
        target->measureChildrenBounds(bounds);
        target->addFilterPadding(bounds);
    }
    const nr::Matrix matrix { scale, 0, 0, scale, offsetX * scale, offsetY * scale };
    sceneChanged();
    s.renderer->beginFrame();
    s.renderer->clear();
    s.renderer->drawNode(target, matrix);
    endFrame();
}

void renderDisplayObject2(int id, float x, float y)
{
    State& s = state();
    nr::DisplayNode* target = node(id);
    if (!s.renderer || !target || s.bufferRefused)
        return;
    sceneChanged();
    s.renderer->beginFrame();
    s.renderer->clear();
    s.renderer->drawNode(target, { 1, 0, 0, 1, x, y });
    endFrame();
}

void sendTextFieldData(int, std::string_view)
{
    logPrint(LOG_ERROR, "%s DEPRECATE TEXTFIELD INTERFACE !! ", "sendTextFieldData");
}

std::string localToGlobal(int id, float x, float y)
{
    nr::DisplayNode* target = node(id);
    if (!target)
        return "0,0";
    float outX, outY;
    target->getWorldMatrix().apply(x, y, outX, outY);
    return pointText(outX, outY);
}

std::string globalToLocal(int id, float x, float y)
{
    nr::DisplayNode* target = node(id);
    if (!target)
        return "0,0";
    float outX, outY;
    target->globalToLocal(x, y, outX, outY);
    return pointText(outX, outY);
}

void getPixels(int x, int y, int width, int height, uint8_t* target, size_t targetSize)
{
    if (nr::Renderer* r = renderer())
        r->getPixels(x, y, width, height, target, targetSize);
}

void activeBuffer(int id, int width, int height)
{
    sceneChanged();
    nr::Renderer* r = renderer();
    if (!r)
        return;
    nr::RenderBufferTarget* target = id > 0 ? renderBuffer(id) : nullptr;
    // 0 keeps its meaning (the target's smallest size); anything else is kept within what GL
    // takes for a texture.
    const int largest = r->hasContext() ? static_cast<nr::OpenGLRenderer*>(r)->maxTextureSize() : 1 << 14;
    auto side = [largest](int value) { return value == 0 ? 3 : std::clamp(value, 1, largest); };
    // A buffer's pixels are made (and zeroed) at once, on this thread: past the bound that would
    // stop the game for many seconds, so such a buffer is refused and stays as it was.
    State& s = state();
    s.bufferRefused = target && int64_t(side(width)) * side(height) > kMaxRenderBufferPixels;
    if (s.bufferRefused) {
        logPrint(LOG_ERROR, "nr: a render buffer of %d x %d pixels is refused (more than %lld)", side(width),
            side(height), static_cast<long long>(kMaxRenderBufferPixels));
        return;
    }
    r->activateTarget(target, side(width), side(height));
}

void setCustomFont(std::string_view name, std::string_view path)
{
    sceneChanged();
    state().fonts.insert_or_assign(std::string(name), std::string(path));
}

namespace {

template <typename Read> double textQuery(const char* name, int id, Read read)
{
    if (!displayList()) {
        logPrint(LOG_WARNING, "%s no displaylist!", name);
        return -1;
    }
    nr::DisplayNode* target = node(id);
    if (!target || target->renderType() != nr::RenderType::Text)
        return -1;
    return read(static_cast<nr::TextNode*>(target));
}

} // namespace

double getTextFieldWidth(int id)
{
    return textQuery("getTextFieldWidth", id, [](nr::TextNode* text) { return text->getWidth(); });
}

double getTextFieldHeight(int id)
{
    return textQuery("getTextFieldHeight", id, [](nr::TextNode* text) { return text->getHeight(); });
}

double getTextWidth(int id)
{
    return textQuery("getTextWidth", id, [](nr::TextNode* text) { return text->textWidth(); });
}

double getTextHeight(int id)
{
    return textQuery("getTextHeight", id, [](nr::TextNode* text) { return text->textHeight(); });
}

void deleteNode(int id)
{
    sceneChanged();
    nr::DisplayNode* target = node(id);
    if (!target)
        return;
    if (target->renderType() == nr::RenderType::Bitmap && displayList()) {
        if (nr::BitmapDataRecord* record = static_cast<nr::BitmapNode*>(target)->bitmapData())
            record->removeUser(id);
    }
    if (NrNode* owner = target->owner()) {
        target->setOwner(nullptr);
        owner->forgetNode();
    }
    // Without an owner the node is held by its id alone (a queued deletion, or command 140).
    std::unique_ptr<nr::DisplayNode> doomed(target);
}

void deleteFilter(int id)
{
    sceneChanged();
    nr::FilterRecord* record = filter(id);
    if (!record)
        return;
    if (record->owner)
        record->owner->forgetRecord();
    state().filters->free(id);
    std::unique_ptr<nr::FilterRecord> doomed(record);
}

void deleteRenderBuffer(int id)
{
    sceneChanged();
    nr::RenderBufferTarget* target = renderBuffer(id);
    if (!target)
        return;
    if (target->owner)
        target->owner->forgetTarget();
    if (nr::Renderer* r = renderer())
        r->forgetTarget(target);
    state().renderBuffers->free(id);
    std::unique_ptr<nr::RenderBufferTarget> doomed(target);
}

void releaseRenderBuffer(int id)
{
    if (nr::DisplayList* list = displayList())
        list->queues().renderBufferIds.push_back(id);
    else
        deleteRenderBuffer(id);
}

void shutdown()
{
    State& s = state();
    s.fonts.clear();
    s.hasEarlySize = false;
    if (s.displayList) {
        // The renderer is still there while the last queued records go.
        std::unique_ptr<nr::DisplayList> list = std::move(s.displayList);
        list->flushDeletionQueues();
        list.reset();
    }
    s.renderer.reset();
    // With nothing left, the next start numbers its objects from 1 again, as a fresh process does.
    for (std::unique_ptr<HandleTable>* table : { &s.nodes, &s.filters, &s.renderBuffers }) {
        if ((*table)->live() == 0)
            *table = std::make_unique<HandleTable>();
    }
}

} // namespace vesko::NativeRender
