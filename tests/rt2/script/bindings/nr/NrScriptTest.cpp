/*
 * Runs the built-in native-render writer script and its generated command table inside a script
 * engine whose vesko_native nr functions reach the real NrEntryPoints. It then checks the nodes,
 * bitmap data and filter records through NativeRender. SetUp installs the host and the binding
 * hooks, turns on the nativeRender option and starts the engine. Only after that does it define
 * vesko_native._webgame and evaluate the two scripts. Tests compare writer buffers word for word
 * with NrStreamBuilder and check the writer's hand-over rules, scene geometry, the script class
 * adapters and particle completion. TearDown stops the engine before NativeRender::shutdown().
 */
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/NrCommandTable.h"
#include "rt2/graphics/nr/NrEntryPoints.h"
#include "rt2/graphics/nr/NrStream.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/nr/NrBindings.h"
#include "tests/rt2/graphics/nr/NrTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko::test {
namespace {

using nr::NrCommand;

// A file that cannot be opened reads as an empty string, which SetUp's assertions turn into a
// failure.
std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Overrides only nativeRenderer, so vesko_native's nr functions drive the real entry points.
class RendererHost : public VeskoNativeHost {
public:
    VeskoNativeRenderer* nativeRenderer() override { return &entryPoints; }
    NrEntryPoints entryPoints;
};

// A script engine with vesko_native's nr functions over the real entry points, the renderer's
// script classes, and the built-in writer with its generated command table.
class NrScriptTest : public ScriptTestEngine {
protected:
    // The host is static because VeskoNative keeps a pointer to it and TearDown never clears that
    // pointer. A local host would leave the pointer dangling once SetUp returns.
    void SetUp() override
    {
        static RendererHost host;
        VeskoNative::setHost(&host);
        VeskoNative::addBindingHook();
        addNativeRendererBindingHook();
        options["nativeRender"] = "1";
        start();
        // VESKO_SOURCE_DIR, when set, replaces the compile-time source root for the writer script
        // only; the command table always comes from the generated root.
        const char* root = std::getenv("VESKO_SOURCE_DIR");
        const std::string commands
            = readFile(std::string(VESKO_GENERATED_ROOT) + "/rt2/script/builtin/nrcommands.js");
        const std::string writer = readFile(
            std::string(root ? root : VESKO_SOURCE_ROOT) + "/rt2/script/builtin/webgame/nativerender.js");
        ASSERT_FALSE(commands.empty());
        ASSERT_FALSE(writer.empty());
        // The part-shared object of the built-in script, as its first part makes it.
        eval("Object.defineProperty(vesko_native, '_webgame', { value: { logInfo: function (text) { "
             "console.log(text); }, "
             "logError: function (text) { console.error(text); } } });");
        // The command table is evaluated before the writer that uses it, both after _webgame
        // exists.
        engine().evaluateNoResult(commands, "vesko://native/nrcommands.js", 1);
        engine().evaluateNoResult(writer, "vesko://native/nativerender.js", 1);
        ASSERT_TRUE(evalBool("typeof vesko_native.NativeDisplayObject === 'function'"));
    }

    void TearDown() override
    {
        stop();
        NativeRender::shutdown();
    }

    // Reads an array-like script result through its length and indexes, truncating each number to
    // int32, so a writer buffer can be compared with native words.
    std::vector<int32_t> evalWords(const std::string& code)
    {
        JSValueRef value = evalValue(code);
        std::vector<int32_t> words;
        ValueRef array(context(), value);
        const int length = static_cast<int>(ValueRef(context(), array.get("length")).toNumber());
        for (int k = 0; k < length; ++k)
            words.push_back(
                static_cast<int32_t>(ValueRef(context(), array.getAt(static_cast<unsigned>(k))).toNumber()));
        return words;
    }
};

// Layer sits at (10, 20) and its children's y values are 30, 10 and 20. For items[1], local (1, 2)
// maps to (10 + 1, 20 + 10 + 2) = (11, 32), and for items[0] to (11, 52). Layer's global (11, 21)
// is its local (1, 1), and id 0 has no node, so it gives "0,0".
TEST_F(NrScriptTest, SceneBuiltThroughTheWriter)
{
    checkScript(R"JS(
        var D = vesko_native.NativeDisplayObject, T = D.TYPES;
        var stage = new D(T.stage);
        var layer = new D(T.container).setX(10).setY(20).setChildrenSortMode(1);
        stage.addChild(layer);
        var items = [30, 10, 20].map(function (y) {
            var b = new D(T.bitmap).setY(y).setWidth(8).setHeight(4);
            layer.addChild(b);
            return b;
        });
        var p = items[1].localToGlobal(1, 2);
        assertEqual(p.x, 11);
        assertEqual(p.y, 32);
        assertEqual(vesko_native.nrLocalToGlobal(items[0].nativeId, 1, 2), "11.000000,52.000000");
        assertEqual(vesko_native.nrGlobalToLocal(layer.nativeId, 11, 21), "1.000000,1.000000");
        assertEqual(vesko_native.nrLocalToGlobal(0, 1, 2), "0,0");
        var q = layer.globalToLocal(10, 20);
        assertEqual(q.x, 0);
        var ids = { stage: stage.nativeId, layer: layer.nativeId, items: items.map(function (i) { return i.nativeId; }) };
    )JS");
    // asContainer is null for a node that is not a container, which the assertion catches.
    auto* layer = NativeRender::node(static_cast<int>(evalNumber("ids.layer")))->asContainer();
    ASSERT_NE(layer, nullptr);
    std::vector<int> order;
    for (nr::DisplayNode* child : layer->children())
        order.push_back(child->id());
    // With sort mode 1 the children end up ordered by y (10, 20, 30), not by the order they were
    // added.
    EXPECT_EQ(order,
        (std::vector<int> { static_cast<int>(evalNumber("ids.items[1]")),
            static_cast<int>(evalNumber("ids.items[2]")), static_cast<int>(evalNumber("ids.items[0]")) }));
    // The children span x 0 to 8 and y 10 to 30 + 4 = 34, so the layer's rect is (0, 10, 8, 24) in
    // its own space.
    EXPECT_EQ(layer->measureNodeBounds(), (nr::Rect { 0, 10, 8, 24 }));
    nr::DisplayNode* stage = NativeRender::node(static_cast<int>(evalNumber("ids.stage")));
    EXPECT_EQ(NativeRender::displayList()->root(), stage);
    // The stage adds the layer's offset of (10, 20), moving the same rect to (10, 30).
    EXPECT_EQ(stage->measureNodeBounds(), (nr::Rect { 10, 30, 8, 24 }));
}

TEST_F(NrScriptTest, WriterBuffersMatchNativeStreams)
{
    // The first two words are overwritten with the command count and the words used, which the
    // builder's words also start with.
    std::vector<int32_t> written = evalWords(R"JS(
        var w = new vesko_native.NrCommandWriter(256);
        w.setX(5, 1.5);
        w.setTint(5, 0x112233);
        w.setVisible(5, true);
        w.setFilterSources(7, 4, "vs", "abcd", "a b ");
        w.setFilterUniforms(7, [1, 2.5]);
        w.setBeginGradientFill(5, 1, [1, 0, 0, 1, 0, 0], [[0, 0xff], [1, 0xff00]]);
        w.setSourceToNativeBitmapData(3, -1);
        w.setSourceToNativeBitmapData(3, 1, 9);
        w.setDataToBitmapNode(5, 3, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
        w.setTextProperty(5, "text", "h\u00e9llo\u0000!");
        w.setTextProperty(5, "textFieldWidth", NaN);
        w.setTextFlow(5, [{ text: "a" }, { text: "b", textColor: 0xff0000, bold: true }]);
        w.setFilterUniform(7, 1, [3]);
        w.setFilters(5, [7, 8]);
        w.i32[0] = w.count;
        w.i32[1] = w.used;
        Array.prototype.slice.call(w.i32.subarray(0, w.used));
    )JS");
    auto c = [](NrCommand command) { return static_cast<int32_t>(command); };
    NrStreamBuilder b;
    b.command(c(NrCommand::SetX), 5).f(1.5f);
    b.command(c(NrCommand::SetTint), 5).i(0x112233);
    b.command(c(NrCommand::SetVisible), 5).i(1);
    b.command(c(NrCommand::SetFilterSources), 7).i(4).text("vs").text("abcd").text("a b ");
    // A uniform array is written as its count followed by one double per value.
    b.command(c(NrCommand::SetFilterUniforms), 7).i(2).d(1).d(2.5);
    // After the fill type comes the stop count, 2, then six matrix floats and a ratio float and
    // color int for each stop.
    b.command(c(NrCommand::SetBeginGradientFill), 5).i(1).i(2).f(1).f(0).f(0).f(1).f(0).f(0);
    b.f(0).i(0xff).f(1).i(0xff00);
    b.command(c(NrCommand::SetSourceToNativeBitmapData), 3).i(-1);
    b.command(c(NrCommand::SetSourceToNativeBitmapData), 3).i(1).i(9);
    b.command(c(NrCommand::SetDataToBitmapNode), 5).i(3).i(1);
    for (int k = 1; k <= 10; ++k)
        b.f(static_cast<float>(k));
    // Zero characters are left out of texts: the reader stops at the first zero byte.
    const std::string hello = "h\xc3\xa9llo!";
    // The length word counts text words: the 7 UTF-8 bytes give 7 / 4 + 1 = 2.
    b.command(c(NrCommand::SetTextProperty), 5)
        .i(static_cast<int32_t>(hello.size() / 4 + 1))
        .i(10)
        .text(hello);
    // A NaN width is written as -1.
    b.command(c(NrCommand::SetTextProperty), 5).i(1).i(3).f(-1);
    b.command(c(NrCommand::SetTextProperty), 5).i(13).i(27).i(2);
    b.i(0).text("a");
    b.i(1).i(0xff0000).i(-1).f(-1).f(-1).i(1).i(-1).i(0).text("").text("b");
    b.command(c(NrCommand::SetFilterUniform), 7).i(1).i(1).d(3);
    b.command(c(NrCommand::SetFilters), 5).i(2).i(7).i(8);
    EXPECT_EQ(written, b.words());
    // And the interpreter takes the whole buffer.
    EXPECT_TRUE(nr::runStream(written.data(), written.size(), NativeRender::displayList()));
}

// The buffer holds 10 words: 2 header words plus 3 words for each setX. Two setX calls fill 8
// words, and a third would need 11, so the writer first hands over [count 2, used 8]. A flush then
// hands over [1, 5]. An empty buffer is never handed over, and a command longer than the whole
// buffer throws RangeError.
TEST_F(NrScriptTest, WriterHandsOverOnlyFullBuffersOfCommands)
{
    checkScript(R"JS(
        var handed = [];
        var update = vesko_native.nrUpdate;
        vesko_native.nrUpdate = function (words) { handed.push([words[0], words[1]]); };
        var w = new vesko_native.NrCommandWriter(10);
        w.flush();
        assertEqual(handed.length, 0, "an empty buffer is not handed over");
        w.setX(1, 1);
        w.setX(1, 2);
        w.setX(1, 3);
        assertEqual(JSON.stringify(handed), "[[2,8]]", "handed over before the command that would overflow");
        w.flush();
        assertEqual(JSON.stringify(handed), "[[2,8],[1,5]]");
        var thrown = null;
        try { w.setFilters(1, [1, 2, 3, 4, 5, 6]); } catch (e) { thrown = e; }
        assert(thrown instanceof RangeError, "a command larger than the buffer");
        // Doubles keep their alignment when the hand-over happens right before them.
        w.setX(1, 1);
        w.setX(1, 1);
        w.setFilterUniforms(2, [0.5]);
        assertEqual(w.used % 2, 0);
        assertEqual(w.f64[(w.used - 2) / 2], 0.5);
        vesko_native.nrUpdate = update;
    )JS");
}

// Covers the script classes: bitmap data made before nrInit has no record (-1), NrNode gets a
// positive id, and armature creation answers null with a log line. A texture whose source has
// imageId 12 yields a record of source kind 0 and id 12. A container given a number as its source
// logs the source error. The final flush sends the queued commands to the entry points before the
// C++ checks run.
TEST_F(NrScriptTest, ScriptClassesAndTheAdapter)
{
    LogCapture log;
    checkScript(R"JS(
        var before = new vesko_native.NativeBitmapData();
        assertEqual(before.nativeId, -1, "no record before nrInit");
        var node = new vesko_native.NrNode(0);
        assert(node.nativeId > 0);
        assertEqual(vesko_native.nrCreateArmatureDisplay(), null);

        var D = vesko_native.NativeDisplayObject;
        var bitmap = new D(D.TYPES.bitmap);
        var image = { imageId: 12 };
        var texture = { bitmapData: { source: image }, bitmapX: 0, bitmapY: 0, bitmapWidth: 16, bitmapHeight: 8,
            textureWidth: 16, textureHeight: 8, sourceWidth: 64, sourceHeight: 64, rotated: false,
            scale9Grid: { x: 2, y: 2, width: 4, height: 4 } };
        bitmap.setTexture(texture);
        var blur = { type: "blur", blurX: 4, blurY: 0 };
        var custom = { type: "custom", vertexSource: "v", fragmentSource: "f", uniforms: { strength: 1, tint: [1, 0, 0] } };
        bitmap.setFilters([blur, custom]);
        custom.setUniform("strength", 0.25);
        var surface = new vesko_native.NativeRenderSurface(32, 16);
        surface.draw(bitmap);
        var ids = { bitmap: bitmap.nativeId, data: texture.bitmapData._native.nativeId,
            filters: blur._natives.concat(custom._natives).map(function (f) { return f.nativeId; }) };
        new D(D.TYPES.container).setTexture({ bitmapData: { source: 5 } });
        vesko_native._webgame.nrWriter().flush();
    )JS");
    EXPECT_TRUE(log.contains("armature display objects are not supported"));
    EXPECT_TRUE(log.contains("-----bitmapData source error-----"));
    auto* bitmap
        = static_cast<nr::BitmapNode*>(NativeRender::node(static_cast<int>(evalNumber("ids.bitmap"))));
    ASSERT_NE(bitmap, nullptr);
    nr::BitmapDataRecord* record = bitmap->bitmapData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, static_cast<int>(evalNumber("ids.data")));
    EXPECT_EQ(record->sourceKind, 0);
    EXPECT_EQ(record->sourceId, 12);
    EXPECT_EQ(bitmap->getWidth(), 16);
    EXPECT_TRUE(bitmap->scale9Enabled());
    // A blur with blurY 0 makes one sub-filter and the custom filter another, two in all.
    ASSERT_EQ(bitmap->filterIds().size(), 2u) << "a one-way blur is one sub-filter";
    nr::FilterRecord* custom = NativeRender::filter(bitmap->filterIds()[1]);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->kind, 4);
    EXPECT_EQ(custom->uniformNames.at("tint"), 1);
    // Each uniform is stored as its value count followed by its values: strength is 1 value (0.25
    // after setUniform), and tint, at index 1, is 3 values (1, 0, 0).
    EXPECT_EQ(custom->uniformValues, (std::vector<double> { 1, 0.25, 3, 1, 0, 0 }));
}

// Both emitters are set up in script and flushed, then frames of 16 ms are run through
// nrUpdateCallbackList.
TEST_F(NrScriptTest, AFiniteEmitterCallsOncompleteOnce)
{
    checkScript(R"JS(
        var D = vesko_native.NativeDisplayObject;
        var emitter = new D(D.TYPES.particle);
        var endless = new D(D.TYPES.particle);
        var completed = 0;
        emitter.oncomplete = function () { completed++; };
        endless.oncomplete = function () { completed += 100; };
        // 32 ms of emission, particles of 20 ms, at most 10.
        emitter.setStartToParticle([2, 32, 3, 10, 10, 20]);
        endless.setStartToParticle([2, -1, 3, 10, 10, 20]);
        vesko_native._webgame.nrWriter().flush();
    )JS");
    for (int frame = 0; frame < 3; ++frame)
        eval("vesko_native.nrUpdateCallbackList(16);");
    // After 3 frames (48 ms), past the 32 ms of emission, nothing has completed, so completion
    // waits beyond the emission time.
    EXPECT_EQ(evalNumber("completed"), 0);
    for (int frame = 0; frame < 20; ++frame)
        eval("vesko_native.nrUpdateCallbackList(16);");
    // 20 more frames bring the count to exactly 1: the finite emitter calls oncomplete once, not
    // once per frame, and the endless one (-1) never adds its 100.
    EXPECT_EQ(evalNumber("completed"), 1);
}

} // namespace
} // namespace vesko::test
