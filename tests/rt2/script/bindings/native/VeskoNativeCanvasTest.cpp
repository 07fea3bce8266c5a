/*
 * Tests the canvas side of vesko_native: script-made plain and main canvases, getContext on bad
 * and bare arguments, the rule that picks the host's main canvas, and the renderer functions'
 * argument handling. Canvas tests read the recording host's main reference to see which canvas the
 * last setMainCanvas call chose. Renderer tests swap in a host whose FillingRenderer records what
 * it receives, then set the fixture's host back. That keeps the global host from pointing at the
 * local rendererHost once it is destroyed.
 */
#include <cstring>
#include <string>
#include <vector>

#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/page/DomBindings.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "tests/rt2/script/bindings/native/VeskoNativeTestFixture.h"

namespace vesko::test {
namespace {

// Canvas objects made by vesko_native, with the DOM's script classes installed.
class VeskoNativeCanvasTest : public VeskoNativeTest {
protected:
    // The base SetUp installs the vesko_native hook and the recording host but leaves start() to
    // each test; here the DOM hooks are added first, so the engine that start() builds has the
    // DOM's script classes.
    void SetUp() override
    {
        VeskoNativeTest::SetUp();
        addDomBindingHooks();
        start();
    }
};

// createCanvas(false) gives a default 300 by 150 canvas and leaves the host alone. Each
// createCanvas(true) makes a canvas that is added to the document and becomes main, taking the
// flag from the one before.
TEST_F(VeskoNativeCanvasTest, CreateCanvasMakesPlainAndMainCanvases)
{
    checkScript(R"JS(
        var plain = vesko_native.createCanvas(false);
        assertEqual(plain.width, 300);
        assertEqual(plain.height, 150);
    )JS");
    // A plain canvas never reaches setMainCanvas, so the recording host's reference stays null.
    EXPECT_EQ(host.main.get(), nullptr);

    eval("var first = vesko_native.createCanvas(true);");
    HTMLCanvasElement* first = host.main.get();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isMainCanvas());
    EXPECT_TRUE(first->isAddedToDocument());

    eval("var second = vesko_native.createCanvas(true);");
    HTMLCanvasElement* second = host.main.get();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isMainCanvas());
    // The script still holds the first canvas, which is no longer main.
    EXPECT_FALSE(first->isMainCanvas());
}

// getContext answers null both when its first argument is not a canvas and when the canvas has no
// context kind to offer.
TEST_F(VeskoNativeCanvasTest, GetContextWantsACanvas)
{
    checkScript(R"JS(
        assertEqual(vesko_native.getContext({}, 0, 0), null, "a plain object");
        assertEqual(vesko_native.getContext(undefined, 1, 0), null, "nothing");
        // No context kinds are installed in this test: the canvas has none to give.
        assertEqual(vesko_native.getContext(vesko_native.createCanvas(false), 0, 0), null);
    )JS");
}

// With the default offer, setMainCanvasIfNone installs the canvas and answers true only while the
// host has no main canvas; a later offer answers false and leaves its canvas unmarked.
TEST_F(VeskoNativeCanvasTest, MainCanvasOfferGoesToTheFirstCanvasOnly)
{
    auto first = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement());
    auto second = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement());
    EXPECT_TRUE(VeskoNative::setMainCanvasIfNone(first.get()));
    EXPECT_EQ(host.main.get(), first.get());
    EXPECT_TRUE(first->isMainCanvas());
    EXPECT_FALSE(VeskoNative::setMainCanvasIfNone(second.get()));
    EXPECT_FALSE(second->isMainCanvas());

    // With the native renderer drawing, no canvas becomes main, but the answer says there was none.
    host.main = nullptr;
    // The recording host's nativeRendererInitialised() returns this flag.
    host.rendererInitialised = true;
    EXPECT_TRUE(VeskoNative::setMainCanvasIfNone(second.get()));
    EXPECT_EQ(host.main.get(), nullptr);
    EXPECT_FALSE(second->isMainCanvas());
}

// Traces the offer kinds. A ContextRequest offer takes only an empty slot: probe gets it and
// answers true, other answers false. An InDocument offer replaces probe, which was taken on a
// context request, and clears probe's flag. Once a document canvas holds the slot, neither kind
// moves it.
TEST_F(VeskoNativeCanvasTest, MainCanvasTakenOutsideTheDocumentGivesWayToTheFirstOneAdded)
{
    using Offer = HTMLCanvasElement::MainCanvasOffer;
    auto probe = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement());
    auto other = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement());
    auto added = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement());
    auto later = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement());

    EXPECT_TRUE(VeskoNative::setMainCanvasIfNone(probe.get(), Offer::ContextRequest));
    EXPECT_EQ(host.main.get(), probe.get());
    EXPECT_FALSE(VeskoNative::setMainCanvasIfNone(other.get(), Offer::ContextRequest));
    EXPECT_EQ(host.main.get(), probe.get()) << "another context request changes nothing";

    // The offer answers false even though it takes the slot, because the host already had a main
    // canvas.
    EXPECT_FALSE(VeskoNative::setMainCanvasIfNone(added.get(), Offer::InDocument));
    EXPECT_EQ(host.main.get(), added.get());
    EXPECT_TRUE(added->isMainCanvas());
    EXPECT_FALSE(probe->isMainCanvas());

    // A main canvas of the document stays.
    EXPECT_FALSE(VeskoNative::setMainCanvasIfNone(later.get(), Offer::InDocument));
    EXPECT_FALSE(VeskoNative::setMainCanvasIfNone(probe.get(), Offer::ContextRequest));
    EXPECT_EQ(host.main.get(), added.get());
}

// A renderer that fills whatever target it is given, as the native renderer's read-back does.
class FillingRenderer : public VeskoNativeRenderer {
public:
    void init() override { }
    void setRenderMode(int) override { }
    void resize(float, float) override { }
    // Records whether the pointer it was handed is int32-aligned and copies the words, so the
    // update test can check both.
    void update(const int32_t* commands, size_t count) override
    {
        aligned = reinterpret_cast<uintptr_t>(commands) % alignof(int32_t) == 0;
        words.assign(commands, commands + count);
    }
    void updateCallbackList(float) override { }
    void customRender() override { }
    // std::to_string prints floats with six decimals and the bool as 0 or 1; the test compares
    // these exact strings.
    void renderDisplayObject(int id, float a, bool flag, float b, float c, float d, float e) override
    {
        calls.push_back(std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(flag) + " "
            + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) + " "
            + std::to_string(e));
    }
    void renderDisplayObject2(int, float, float, bool) override { }
    void sendTextFieldData(int id, std::string_view text) override
    {
        calls.push_back(std::to_string(id) + " " + std::string(text));
    }
    std::string localToGlobal(int, float, float) override { return "0,0"; }
    std::string globalToLocal(int, float, float) override { return "0,0"; }
    // Writes exactly targetSize bytes and adds them to filled, so the test sees the size the
    // binding passed, not the size the script asked for.
    void getPixels(int, int, int, int, uint8_t* target, size_t targetSize) override
    {
        std::memset(target, 0x7f, targetSize);
        filled += targetSize;
    }
    void activeBuffer(int, int, int) override { }
    void setCustomFont(std::string_view, std::string_view) override { }
    double getTextFieldWidth(int) override { return 0; }
    double getTextFieldHeight(int) override { return 0; }
    // Returning id times 1.5 shows which id arrived: a script "4" converts to 4 and comes back as
    // 6.
    double getTextWidth(int id) override { return id * 1.5; }
    double getTextHeight(int) override { return 0; }

    size_t filled { 0 };
    bool aligned { false };
    std::vector<int32_t> words;
    std::vector<std::string> calls;
};

// Keeps all the recording behaviour and adds only a renderer, which lives as long as the host.
class RendererHost : public RecordingNativeHost {
public:
    VeskoNativeRenderer* nativeRenderer() override { return &renderer; }
    FillingRenderer renderer;
};

// The first call asks for 512 by 512 into a 1 MiB (1 << 20 bytes) target that valueOf empties
// while the height is converted. filled ends at 4, the four bytes of the second call. So the first
// call handed over an empty target, which means the target is read only after every number is
// converted.
TEST_F(VeskoNativeCanvasTest, GetPixelsTakesItsTargetAfterTheNumbers)
{
    RendererHost rendererHost;
    VeskoNative::setHost(&rendererHost);
    // Converting the height runs script that shrinks the target's buffer to nothing: the
    // renderer must be handed the shrunk target, not the megabyte it had.
    checkScript(R"JS(
        var target = new Uint8Array(new ArrayBuffer(1 << 20, { maxByteLength: 1 << 20 }));
        vesko_native.nrGetPixels(0, 0, 512, { valueOf: function () { target.buffer.resize(0); return 512; } },
            target);
        assertEqual(target.byteLength, 0);
        vesko_native.nrGetPixels(0, 0, 1, 1, new Uint8Array(4));
    )JS");
    EXPECT_EQ(rendererHost.renderer.filled, 4u);
    VeskoNative::setHost(&host);
}

TEST_F(VeskoNativeCanvasTest, RendererFunctionsPassTheirArgumentsInPlace)
{
    RendererHost rendererHost;
    VeskoNative::setHost(&rendererHost);
    // Traced: nrRenderDisplayObject gets id 7, 0.5, the bool from 1, then 2, "3" as 3, 4.75, and
    // the missing last float as 0. nrSendTextFieldData truncates -2.9 to -2 and turns 42 into the
    // text "42". nrGetTextWidth("4") returns 4 * 1.5 = 6.
    checkScript(R"JS(
        vesko_native.nrRenderDisplayObject(7, 0.5, 1, 2, "3", 4.75);
        vesko_native.nrSendTextFieldData(-2.9, 42);
        assertEqual(vesko_native.nrGetTextWidth("4"), 6);
        assertEqual(vesko_native.nrRender(), undefined);
    )JS");
    // Missing arguments read as 0, numbers truncate to ints, anything converts to text.
    EXPECT_EQ(rendererHost.renderer.calls,
        (std::vector<std::string> { "7 0.500000 1 2.000000 3.000000 4.750000 0.000000", "-2 42" }));
    VeskoNative::setHost(&host);
}

TEST_F(VeskoNativeCanvasTest, UpdateHandsTheRendererAlignedWords)
{
    RendererHost rendererHost;
    VeskoNative::setHost(&rendererHost);
    // Two little-endian words at byte offset 1 of the buffer: the renderer gets them aligned.
    checkScript(R"JS(
        var bytes = new Uint8Array(9);
        bytes.set([1, 0, 0, 0, 2, 0, 0, 0], 1);
        vesko_native.nrUpdate(new Uint8Array(bytes.buffer, 1, 8));
    )JS");
    // aligned describes the pointer the renderer received, not the script's view, whose data
    // starts one byte past the buffer's start.
    EXPECT_TRUE(rendererHost.renderer.aligned);
    EXPECT_EQ(rendererHost.renderer.words, (std::vector<int32_t> { 1, 2 }));
    VeskoNative::setHost(&host);
}

} // namespace
} // namespace vesko::test
