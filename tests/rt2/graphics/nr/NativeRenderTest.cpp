/*
 * Tests for the NativeRender entry points. They cover calls made with no display list, frame
 * rendering without a root, deferred deletion of released objects, the frame-callback pass, canvas
 * resizing, and selection of render-buffer targets. Every test runs inside the NrTest fixture,
 * which has already called init. Tests that call shutdown call init again before they end, so
 * TearDown finds the same state. Objects are created through ObjectRef::adopt. The tests then
 * release them to check when their native records disappear, which is at the end of the next
 * customRender.
 */
#include "rt2/graphics/nr/NativeRender.h"

#include <cmath>
#include <limits>
#include <utility>

#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/ContentNodes.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NrCommandTable.h"
#include "rt2/graphics/nr/Renderer.h"
#include "tests/rt2/graphics/nr/NrTestSupport.h"
#include "tests/support/LogCapture.h"

namespace vesko::test {
namespace {

using nr::DisplayNode;
using nr::NrCommand;

class NativeRenderTest : public NrTest { };

TEST_F(NativeRenderTest, EntryPointsBeforeInitDoNothingOrReportNoDisplayList)
{
    // Shutdown removes the display list, so each following call meets the no-display-list path.
    // They must return without crashing, and getTextWidth reports -1.
    NativeRender::shutdown();
    LogCapture log;
    EXPECT_EQ(NativeRender::getTextWidth(1), -1);
    EXPECT_TRUE(log.contains("getTextWidth no displaylist!"));
    NativeRender::customRender();
    NativeRender::activeBuffer(1, 10, 10);
    NativeRender::renderDisplayObject(1, 1, false, 0, 0);
    uint8_t pixel[4] = {};
    NativeRender::getPixels(0, 0, 1, 1, pixel, sizeof pixel);
    NativeRender::shutdown();
    EXPECT_FALSE(log.contains("render root is nullptr"));

    // Made before nrInit: no bitmap-data record, and nodes are deleted at once.
    ObjectRef<NativeBitmapData> data = ObjectRef<NativeBitmapData>::adopt(new NativeBitmapData());
    // An object made without a display list gets no native record, so its id stays -1.
    EXPECT_EQ(data->nativeId(), -1);
    auto early = ObjectRef<NrNode>::adopt(new NrNode(0));
    const int id = early->node()->id();
    // Releasing the last reference here removes the node at once, with no frame needed.
    early = nullptr;
    EXPECT_EQ(NativeRender::node(id), nullptr);
    // Restores the fixture's initialised state for TearDown.
    NativeRender::init();
}

TEST_F(NativeRenderTest, RenderWithoutRootAndTextQueries)
{
    LogCapture log;
    NativeRender::customRender();
    EXPECT_TRUE(log.contains("customRender render root is nullptr"));
    // Even with no root to draw, customRender still begins and ends one frame.
    EXPECT_EQ(NativeRender::renderer()->framesEnded(), 1u) << "the frame is still begun and ended";

    DisplayNode* bitmap = make(1);
    log.clear();
    EXPECT_EQ(NativeRender::getTextWidth(bitmap->id()), -1);
    // A node that is not a text field, or an id of 0, gives -1 without logging anything.
    EXPECT_EQ(NativeRender::getTextFieldHeight(0), -1);
    EXPECT_TRUE(log.lines().empty());
    DisplayNode* text = make(7);
    text->setWidth(120);
    EXPECT_EQ(NativeRender::getTextFieldWidth(text->id()), 120);

    NativeRender::sendTextFieldData(text->id(), "x");
    EXPECT_TRUE(log.contains("sendTextFieldData DEPRECATE TEXTFIELD INTERFACE !! "));
    NativeRender::setRenderMode(7);
    make(99);
    // Creating a node with an unrecognised script type is logged by its number.
    EXPECT_TRUE(log.contains("create unknown type(99) node"));
}

// Releasing an object does not delete its record straight away. Commands already queued in the
// current buffer can still resolve the record. It is removed at the end of the next customRender.
TEST_F(NativeRenderTest, CollectedObjectsAreDeletedAtTheEndOfTheNextFrame)
{
    nr::DisplayList* list = NativeRender::displayList();
    auto data = ObjectRef<NativeBitmapData>::adopt(new NativeBitmapData());
    const int dataId = data->nativeId();
    ASSERT_GT(dataId, 0);
    DisplayNode* node = make(1);
    const int nodeId = node->id();
    auto filter = ObjectRef<NativeFilter>::adopt(new NativeFilter());
    const int filterId = filter->record()->id;
    auto buffer = ObjectRef<NativeRenderBuffer>::adopt(new NativeRenderBuffer());
    const int bufferId = buffer->target()->id;

    data = nullptr;
    dropOwner(node);
    filter = nullptr;
    buffer = nullptr;
    // Commands of the current buffer still find every record.
    NrStreamBuilder b;
    b.command(static_cast<int32_t>(NrCommand::SetTexture), nodeId).i(dataId);
    b.command(static_cast<int32_t>(NrCommand::SetFilterPadding), filterId).f(1).f(1).f(1).f(1);
    b.run();
    EXPECT_NE(static_cast<nr::BitmapNode*>(NativeRender::node(nodeId))->bitmapData(), nullptr);
    EXPECT_TRUE(NativeRender::filter(filterId)->hasPadding);
    EXPECT_NE(NativeRender::renderBuffer(bufferId), nullptr);

    // The frame's end removes all four released records.
    NativeRender::customRender();
    EXPECT_EQ(list->bitmapData(dataId), nullptr);
    EXPECT_EQ(NativeRender::node(nodeId), nullptr);
    EXPECT_EQ(NativeRender::filter(filterId), nullptr);
    EXPECT_EQ(NativeRender::renderBuffer(bufferId), nullptr);
}

// The callback list is walked in a way that tolerates changes during the walk. A callback may
// remove itself, delete its own node, or register a new callback, and the new callback runs in the
// same pass.
TEST_F(NativeRenderTest, CallbackPassSurvivesRemovalAndDeletion)
{
    DisplayNode* a = make(10);
    DisplayNode* b = make(10);
    DisplayNode* c = make(10);
    const int bId = b->id();
    std::vector<std::string> calls;
    bool added = false;
    NativeRender::addFrameCallback(a, [&](float dt) {
        calls.push_back("a" + std::to_string(static_cast<int>(dt)));
        NativeRender::removeFrameCallback(a);
    });
    // b deletes its own node while its callback runs, as "oncomplete" may.
    NativeRender::addFrameCallback(b, [&, bId](float) {
        calls.push_back("b");
        NativeRender::deleteNode(bId);
    });
    NativeRender::addFrameCallback(c, [&](float) {
        calls.push_back("c");
        // std::exchange ensures only the first pass adds the extra callback. The second pass
        // therefore still shows exactly one "new".
        if (!std::exchange(added, true))
            NativeRender::addFrameCallback(make(10), [&](float) { calls.push_back("new"); });
    });
    NativeRender::updateCallbackList(16);
    EXPECT_EQ(calls, (std::vector<std::string> { "a16", "b", "c", "new" }));
    calls.clear();
    NativeRender::updateCallbackList(16);
    // In the second pass, a has removed itself and b's node is gone. Only c and the callback added
    // in the first pass remain.
    EXPECT_EQ(calls, (std::vector<std::string> { "c", "new" }));
}

TEST_F(NativeRenderTest, ResizeScalesAndClampsTheCanvas)
{
    // Each logical size is multiplied by its axis scale: 100 × 2 = 200 and 50 × 3 = 150.
    ScreenMetrics::setCanvasScaleX(2);
    ScreenMetrics::setCanvasScaleY(3);
    NativeRender::resize(100, 50);
    EXPECT_EQ(ScreenMetrics::getCanvasWidth(), 200);
    EXPECT_EQ(ScreenMetrics::getCanvasHeight(), 150);
    nr::Renderer* renderer = NativeRender::renderer();
    // The renderer only records the size here. The test message says it is applied once the
    // renderer has its GL context.
    EXPECT_TRUE(renderer->hasPendingSize()) << "applied when the renderer gets its GL context";
    EXPECT_EQ(renderer->pendingWidth(), 200);
    EXPECT_EQ(renderer->pendingHeight(), 150);

    // NaN becomes 0, and 1e30 is clamped to 1 << 24. An infinite size gives 0, and so does a
    // negative one.
    NativeRender::resize(std::numeric_limits<float>::quiet_NaN(), 1e30f);
    EXPECT_EQ(ScreenMetrics::getCanvasWidth(), 0);
    EXPECT_EQ(ScreenMetrics::getCanvasHeight(), 1 << 24);
    NativeRender::resize(-5, std::numeric_limits<float>::infinity());
    EXPECT_EQ(ScreenMetrics::getCanvasWidth(), 0);
    EXPECT_EQ(ScreenMetrics::getCanvasHeight(), 0);
}

TEST_F(NativeRenderTest, ActiveBufferSelectsLiveBuffersOnly)
{
    nr::Renderer* renderer = NativeRender::renderer();
    auto buffer = ObjectRef<NativeRenderBuffer>::adopt(new NativeRenderBuffer());
    nr::RenderBufferTarget* target = buffer->target();
    // Selecting a live buffer makes it the renderer's target and sizes it. The test pins a width
    // of 0 as 3.
    NativeRender::activeBuffer(target->id, 0, 64);
    EXPECT_EQ(renderer->activeTarget(), target);
    EXPECT_EQ(target->width, 3);
    EXPECT_EQ(target->height, 64);
    // An id of 0 selects the screen and leaves the buffer's size unchanged.
    NativeRender::activeBuffer(0, 100, 100);
    EXPECT_EQ(renderer->activeTarget(), nullptr);
    EXPECT_EQ(target->width, 3);
    NativeRender::activeBuffer(target->id, 8, 8);
    // An id with no live buffer selects no target.
    NativeRender::activeBuffer(target->id + 100, 9, 9);
    EXPECT_EQ(renderer->activeTarget(), nullptr);
    // A target that goes while active leaves the screen selected.
    NativeRender::activeBuffer(target->id, 8, 8);
    buffer = nullptr;
    // The released buffer is deleted at the end of this frame, and the renderer is left with no
    // active target rather than a dangling one.
    NativeRender::customRender();
    EXPECT_EQ(renderer->activeTarget(), nullptr);
}

// A buffer past the pixel bound would stop the main thread while GL makes it: it is refused, keeps
// its size, and renders draw nothing (neither into it nor onto the screen) until another target
// is made active.
TEST_F(NativeRenderTest, ABufferPastThePixelBoundIsRefused)
{
    nr::Renderer* renderer = NativeRender::renderer();
    auto buffer = ObjectRef<NativeRenderBuffer>::adopt(new NativeRenderBuffer());
    nr::RenderBufferTarget* target = buffer->target();
    nr::ContainerNode* node = container();
    NativeRender::activeBuffer(target->id, 16, 16);
    ASSERT_EQ(renderer->activeTarget(), target);
    NativeRender::activeBuffer(0, 0, 0);

    LogCapture log;
    // The bound is on the pixel count. 16384 × 16384 and 4097 × 4096 both exceed 4096 × 4096
    // pixels and are refused.
    NativeRender::activeBuffer(target->id, 16384, 16384);
    EXPECT_TRUE(log.contains("16384 x 16384 pixels is refused"));
    NativeRender::activeBuffer(target->id, 4097, 4096);
    EXPECT_TRUE(log.contains("4097 x 4096 pixels is refused"));
    EXPECT_EQ(renderer->activeTarget(), nullptr);
    EXPECT_EQ(target->width, 16);
    const uint64_t before = NativeRender::sceneGeneration();
    NativeRender::renderDisplayObject(node->id(), 1, false, 0, 0);
    NativeRender::renderDisplayObject2(node->id(), 0, 0);
    // The scene generation only advances when something is drawn, so an unchanged value shows both
    // render calls were skipped.
    EXPECT_EQ(NativeRender::sceneGeneration(), before) << "nothing was drawn";

    // At the bound, and the screen again: renders draw.
    NativeRender::activeBuffer(target->id, 8192, 2048);
    EXPECT_EQ(renderer->activeTarget(), target);
    EXPECT_EQ(target->width, 8192);
    NativeRender::activeBuffer(0, 0, 0);
    const uint64_t screen = NativeRender::sceneGeneration();
    NativeRender::renderDisplayObject2(node->id(), 0, 0);
    EXPECT_GT(NativeRender::sceneGeneration(), screen);
}

TEST_F(NativeRenderTest, NodesOutliveShutdownWhileTheirObjectsLive)
{
    DisplayNode* node = make(0);
    const int id = node->id();
    NativeRender::setCustomFont("Title", "/fonts/title.ttf");
    // A second font under the same name replaces the first path.
    NativeRender::setCustomFont("Title", "/fonts/other.ttf");
    EXPECT_EQ(NativeRender::customFonts().at("Title"), "/fonts/other.ttf");
    NativeRender::shutdown();
    EXPECT_TRUE(NativeRender::customFonts().empty());
    // Shutdown clears the fonts, but a node still held by its owner survives.
    EXPECT_EQ(NativeRender::node(id), node);
    owners.clear();
    EXPECT_EQ(NativeRender::node(id), nullptr) << "deleted at once without a display list";
    NativeRender::shutdown();
    // The first shutdown is repeated before init to bring the fixture back to an initialised
    // state.
    NativeRender::init();
}

TEST_F(NativeRenderTest, CacheAsBitmapReleasesItsRenderBuffer)
{
    DisplayNode* node = make(0);
    auto buffer = ObjectRef<NativeRenderBuffer>::adopt(new NativeRenderBuffer());
    const int bufferId = buffer->target()->id;
    // Detaches the target from its script object, so releasing the buffer does not collect it. The
    // node's cache then becomes the only thing holding the id.
    buffer->target()->owner = nullptr;
    buffer->forgetTarget();
    buffer = nullptr;
    node->setCacheAsBitmap(true);
    EXPECT_TRUE(node->dirty());
    node->setCache(std::make_unique<nr::NodeCache>(nr::NodeCache { bufferId }));
    // Turning cacheAsBitmap off drops the cache. Its render buffer survives until the end of the
    // frame, like any other released record.
    node->setCacheAsBitmap(false);
    EXPECT_EQ(node->cache(), nullptr);
    EXPECT_NE(NativeRender::renderBuffer(bufferId), nullptr) << "until the end of the frame";
    NativeRender::customRender();
    EXPECT_EQ(NativeRender::renderBuffer(bufferId), nullptr);
}

} // namespace
} // namespace vesko::test
