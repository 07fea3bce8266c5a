/*
 * Tests how vesko_native.createCanvas, getContext and VeskoNative::setMainCanvasIfNone decide
 * which HTMLCanvasElement becomes the host's main canvas. Each test starts the script engine with
 * the DOM binding hooks added. It then drives canvases through script or direct calls and reads
 * host.main and each canvas's flags.
 */
#include "rt2/graphics/HTMLCanvasElement.h"
#include "rt2/script/bindings/DomBindings.h"
#include "rt2/script/bindings/VeskoNative.h"
#include "tests/rt2/script/VeskoNativeTestFixture.h"

namespace vesko::test {
namespace {

// Canvas objects made by vesko_native, with the DOM's script classes installed.
class VeskoNativeCanvasTest : public VeskoNativeTest {
protected:
    void SetUp() override
    {
        VeskoNativeTest::SetUp();
        // Added before start() so the DOM hooks run while the engine builds its script classes.
        addDomBindingHooks();
        start();
    }
};

TEST_F(VeskoNativeCanvasTest, CreateCanvasMakesPlainAndMainCanvases)
{
    checkScript(R"JS(
        var plain = vesko_native.createCanvas(false);
        assertEqual(plain.width, 300);
        assertEqual(plain.height, 150);
    )JS");
    // A canvas made with false stays out of host.main.
    EXPECT_EQ(host.main.get(), nullptr);

    // createCanvas(true) makes the canvas main, adds it to the document and stores it in
    // host.main.
    eval("var first = vesko_native.createCanvas(true);");
    HTMLCanvasElement* first = host.main.get();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isMainCanvas());
    EXPECT_TRUE(first->isAddedToDocument());

    // A second main canvas takes host.main over instead of being refused, unlike
    // setMainCanvasIfNone below.
    eval("var second = vesko_native.createCanvas(true);");
    HTMLCanvasElement* second = host.main.get();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isMainCanvas());
    // The script still holds the first canvas, which is no longer main.
    EXPECT_FALSE(first->isMainCanvas());
}

TEST_F(VeskoNativeCanvasTest, GetContextWantsACanvas)
{
    checkScript(R"JS(
        assertEqual(vesko_native.getContext({}, 0, 0), null, "a plain object");
        assertEqual(vesko_native.getContext(undefined, 1, 0), null, "nothing");
        // No context kinds are installed in this test: the canvas has none to give.
        assertEqual(vesko_native.getContext(vesko_native.createCanvas(false), 0, 0), null);
    )JS");
}

TEST_F(VeskoNativeCanvasTest, MainCanvasOfferGoesToTheFirstCanvasOnly)
{
    auto first = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement());
    auto second = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement());
    // setMainCanvasIfNone only takes a canvas while host.main is empty, so the second offer
    // returns false and leaves that canvas's flag unset.
    EXPECT_TRUE(VeskoNative::setMainCanvasIfNone(first.get()));
    EXPECT_EQ(host.main.get(), first.get());
    EXPECT_TRUE(first->isMainCanvas());
    EXPECT_FALSE(VeskoNative::setMainCanvasIfNone(second.get()));
    EXPECT_FALSE(second->isMainCanvas());

    // With the native renderer drawing, no canvas becomes main, but the answer says there was none.
    host.main = nullptr;
    host.rendererInitialised = true;
    EXPECT_TRUE(VeskoNative::setMainCanvasIfNone(second.get()));
    EXPECT_EQ(host.main.get(), nullptr);
    EXPECT_FALSE(second->isMainCanvas());
}

} // namespace
} // namespace vesko::test
