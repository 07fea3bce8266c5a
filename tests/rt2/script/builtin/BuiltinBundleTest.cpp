#include "rt2/script/builtin/BuiltinBundle.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <zlib.h>

#include "rt2/script/builtin/BuiltinBundleData.h"
#include "tests/support/LogCapture.h"
#include "tests/support/builtin/FakeNative.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace vesko {
namespace {

// The inflated string must match the table byte for byte in layout: each entry starts right after
// the previous entry's NUL, and nothing trails the last one.
TEST(BuiltinBundle, InflatesToTheScriptsEachEndedByNul)
{
    std::string bundle;
    // The one-argument form is checked against kBuiltinBundleData's inflatedSize, so it inflates
    // that table's stream into the given string.
    ASSERT_EQ(BuiltinBundle::inflateBuiltinScripts(bundle), Z_OK);
    ASSERT_EQ(bundle.size(), kBuiltinBundleData.inflatedSize);

    // Bundle order: QXMLParser.js, WAGame.js, WebGame.js, back to back, each followed by a NUL.
    size_t expectedOffset = 0;
    // Walks the entries in table order, carrying the offset where the next script must begin. For
    // example, scripts of lengths 10 and 20 must sit at offsets 0 and 11, and the bundle is then
    // 32 bytes long.
    for (const auto& entry : kBuiltinBundleData.entries) {
        EXPECT_EQ(entry.offset, expectedOffset);
        // ASSERT rather than EXPECT: the test stops here before indexing past the string's end on
        // the next line.
        ASSERT_LT(entry.offset + entry.length, bundle.size());
        EXPECT_EQ(bundle[entry.offset + entry.length], '\0');
        // The first NUL searched from the script's start must be its terminator, so a NUL inside a
        // script would show up as a smaller index.
        EXPECT_EQ(bundle.find('\0', entry.offset), entry.offset + entry.length) << "NUL inside a script";
        // One past the terminator, where the next entry (or the end of the bundle) must start.
        expectedOffset = entry.offset + entry.length + 1;
    }
    // After the last entry the carried offset is one past its NUL, and it must equal the size, so
    // no bytes follow the last script.
    EXPECT_EQ(expectedOffset, bundle.size());

    // script() returns a view into the inflated string, so these views are valid only while bundle
    // lives.
    std::string_view qxml = BuiltinBundle::script(bundle, BuiltinScript::QXMLParser);
    std::string_view webgame = BuiltinBundle::script(bundle, BuiltinScript::WebGame);
    // A word the XML parser script defines, used as a cheap check that the QXMLParser slice is the
    // right script.
    EXPECT_NE(qxml.find("DOMParser"), std::string_view::npos);
    // WebGame.js holds its parts in PARTS order, the image part included.
    size_t core = webgame.find("---- part 00-core.js");
    size_t dom = webgame.find("---- part 50-dom.js");
    size_t image = webgame.find("---- part image.js");
    ASSERT_NE(core, std::string_view::npos);
    ASSERT_NE(dom, std::string_view::npos);
    ASSERT_NE(image, std::string_view::npos);
    // Offsets must grow core, dom, image, which is the order the parts were assembled in.
    EXPECT_LT(core, dom);
    EXPECT_LT(dom, image);

    // The source URLs come from the enum alone and need no inflated bundle.
    EXPECT_STREQ(BuiltinBundle::sourceUrl(BuiltinScript::QXMLParser), "vesko://native/QXMLParser.js");
    EXPECT_STREQ(BuiltinBundle::sourceUrl(BuiltinScript::WebGame), "vesko://native/WebGame.js");
    EXPECT_STREQ(BuiltinBundle::sourceUrl(BuiltinScript::WAGame), "vesko://native/WAGame.js");
}

// script() must return a script only when its terminating NUL is inside the given text; a bundle
// cut short gives an empty view, not a truncated script.
TEST(BuiltinBundle, ACutBundleGivesNoScript)
{
    std::string bundle;
    ASSERT_EQ(BuiltinBundle::inflateBuiltinScripts(bundle), Z_OK);
    // Each script against its table entry (the bundle holds QXMLParser.js, WAGame.js, WebGame.js).
    const std::pair<BuiltinScript, size_t> scripts[]
        = { { BuiltinScript::QXMLParser, 0 }, { BuiltinScript::WAGame, 1 }, { BuiltinScript::WebGame, 2 } };
    // For each script, compare against the whole bundle first, then against a copy cut just before
    // the NUL.
    for (const auto& [which, index] : scripts) {
        const auto& entry = kBuiltinBundleData.entries[index];
        std::string_view whole(bundle);
        // Over the whole bundle the slice equals exactly offset..offset+length of the table entry,
        // with the NUL left out.
        EXPECT_EQ(BuiltinBundle::script(whole, which), whole.substr(entry.offset, entry.length));
        // Cut right before the script's NUL: the script is not whole.
        EXPECT_TRUE(BuiltinBundle::script(whole.substr(0, entry.offset + entry.length), which).empty());
    }
    // An empty bundle has no entries whose range fits, so every script is empty.
    EXPECT_TRUE(BuiltinBundle::script("", BuiltinScript::WebGame).empty());
}

// Parts left out of an assembled script leave their lines blank: every other part keeps its text
// and its line numbers; a name with no part changes nothing.
TEST(BuiltinBundle, PartsLeftOutKeepTheLinesOfTheOthers)
{
    // Each part starts with a blank line and then a "// ---- part NAME ----" header, and the title
    // line comes before the first part; the last part has no blank line after it.
    const std::string script = "// Title, assembled from its parts.\n"
                               "\n// ---- part a.js ----\nA1\nA2\n"
                               "\n// ---- part b.js ----\nB1\nB2\nB3\n"
                               "\n// ---- part c.js ----\nC1\n";
    auto lineOf = [](const std::string& text, std::string_view what) {
        const size_t at = text.find(what);
        return at == std::string::npos ? -1
                                       : static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
    };
    // b.js is a middle part; nothing.js matches no header and must be ignored without an error.
    const std::string_view leftOut[] = { "b.js", "nothing.js" };
    // withoutParts returns a new string and leaves script untouched, so both can be measured
    // below.
    const std::string pruned = BuiltinBundle::withoutParts(script, leftOut);
    // Equal newline counts show that a removed part's lines are blanked, not deleted, which keeps
    // the line numbers of later parts, and of errors reported in them, unchanged.
    EXPECT_EQ(std::count(pruned.begin(), pruned.end(), '\n'), std::count(script.begin(), script.end(), '\n'));
    EXPECT_EQ(pruned.find("B1"), std::string::npos);
    // The header line is blanked along with the body, so the pruned text shows no trace of the
    // part's name.
    EXPECT_EQ(pruned.find("part b.js"), std::string::npos);
    // Text before the removed part and text after it sit on the same lines as before.
    for (std::string_view kept : { "A1", "A2", "part c.js", "C1" })
        EXPECT_EQ(lineOf(pruned, kept), lineOf(script, kept)) << kept;
    // The last part runs to the end of the string with no header after it, so its end is found
    // differently; it must still be removed.
    const std::string_view last[] = { "c.js" };
    EXPECT_EQ(BuiltinBundle::withoutParts(script, last).find("C1"), std::string::npos);
}

// The built-in scripts in a bare engine, without stand-ins: only what the launch itself does.
class BuiltinLaunch : public test::ScriptTestEngine { };

// A stream that fails to inflate must leave no output, must make evaluateAtLaunch fail with a
// logged error, and must define none of the globals.
TEST_F(BuiltinLaunch, ABrokenBundleEvaluatesNothingAndLogsAnError)
{
    // Copies the compressed bytes so they can be damaged without touching the shared table.
    std::vector<unsigned char> broken(
        kBuiltinBundleData.compressed, kBuiltinBundleData.compressed + kBuiltinBundleData.compressedSize);
    // Damage the middle of the stream: its checksum no longer matches.
    for (size_t i = broken.size() / 2; i < broken.size() / 2 + 16; ++i)
        broken[i] ^= 0x5a;
    // The copy of the table points at the damaged buffer, so broken must outlive every use of data
    // below.
    BuiltinBundleData data = kBuiltinBundleData;
    data.compressed = broken.data();

    // Pre-filled so the test can see that a failed inflate clears the output instead of leaving
    // what was there.
    std::string out = "old";
    EXPECT_NE(BuiltinBundle::inflateBuiltinScripts(data, out), Z_OK);
    EXPECT_TRUE(out.empty());

    // The log capture is created after start() and before the launch, so it holds the launch's own
    // messages.
    start();
    test::LogCapture log;
    // The overload taking a table launches from that table, here the damaged one, instead of the
    // built-in bundle.
    EXPECT_FALSE(BuiltinBundle::evaluateAtLaunch(engine(), RunMode::Web, data));
    EXPECT_TRUE(log.contains("inflate built-in scripts failed"));
    // Neither global exists, so not even the scripts before the damaged bytes were evaluated.
    EXPECT_EQ(evalText("typeof DOMParser + ' ' + typeof document"), "undefined undefined");

    // A stream that inflates to less than the size the table expects is broken too.
    BuiltinBundleData longer = kBuiltinBundleData;
    // The stream itself is intact; only the expected size is one byte larger, so inflation ends
    // short and must report Z_DATA_ERROR and clear the output.
    longer.inflatedSize += 1;
    EXPECT_EQ(BuiltinBundle::inflateBuiltinScripts(longer, out), Z_DATA_ERROR);
    EXPECT_TRUE(out.empty());
}

// In package mode the launch succeeds but sets up no web environment.
TEST_F(BuiltinLaunch, RunModeOneLeavesTheWebEnvironmentOut)
{
    // runMode is a fixture setting read by start(), so it is set before the engine starts.
    runMode = RunMode::Package;
    start();
    ASSERT_TRUE(BuiltinBundle::evaluateAtLaunch(engine(), RunMode::Package));
    // Both names undefined shows that neither the XML parser nor the window globals were
    // evaluated.
    EXPECT_EQ(evalText("typeof DOMParser + ' ' + typeof window"), "undefined undefined");
}

// inflateAhead() prepares one bundle for the next launch. A second call while that bundle is still
// untaken starts nothing new, and the launch after the one that took it inflates its own bundle.
TEST_F(BuiltinLaunch, ABundleInflatedAheadServesOneLaunchAndTheNextInflatesItsOwn)
{
    BuiltinBundle::inflateAhead();
    BuiltinBundle::inflateAhead(); // the first is still untaken: nothing more starts
    // Both launches must give the same globals and no host reports, whichever way their bundle was
    // obtained.
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        start();
        // The fake native functions must exist before the launch, because the web scripts look up
        // vesko_native members while they run.
        engine().evaluateNoResult(test::kFakeNativeScript, "test://fake-native.js", 1);
        ASSERT_TRUE(BuiltinBundle::evaluateAtLaunch(engine(), RunMode::Web));
        EXPECT_EQ(evalText("typeof DOMParser + ' ' + typeof document"), "function object");
        // hostReports collects errors the engine reported to the host, so empty means the launch
        // threw nothing.
        EXPECT_TRUE(hostReports.empty());
        // Stops this engine so the next pass starts a fresh one with an empty global object.
        stop();
    }
}

// What a page can see of the window after the launch, read the same way at launch and with the
// parts that only make globals left for their first use: every own name in order before and after
// each is read, then each one's kind and attributes; the internals the parts share, sorted (a
// deferred part that chains a hook adds it when it runs; the one that settles the waiting parts
// left out); and the stack of an error thrown inside a deferred part.
constexpr const char* kWindowShape = R"JS((function () {
    var before = Object.getOwnPropertyNames(window);
    var attributes = before.map(function (name) {
        var kind = typeof window[name];
        var d = Object.getOwnPropertyDescriptor(window, name);
        return name + ':' + kind + ':' + (d ? (d.get ? 'a' : '') + (d.set ? 's' : '') + (d.writable ? 'w' : '')
            + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') : 'gone');
    });
    var wg = vesko_native._webgame;
    var helpers = ['settleDeferredParts', 'settleContextKind', 'standsIn', 'whenMade'];
    var internals = Object.getOwnPropertyNames(wg).filter(function (name) {
        return helpers.indexOf(name) < 0;
    }).sort().map(function (name) {
        return name + ':' + typeof wg[name];
    });
    var stack = '';
    try { new DOMMatrix('not a transform('); } catch (e) { stack = e.name + ' ' + e.stack; }
    // The drawing interfaces and what the parts add elsewhere.
    function members(object) {
        return Object.getOwnPropertyNames(object).map(function (name) {
            var d = Object.getOwnPropertyDescriptor(object, name);
            return name + ':' + (d.get ? 'a' : typeof d.value) + (d.enumerable ? 'e' : '');
        }).join(' ');
    }
    var drawing = ['CanvasRenderingContext2D', 'WebGLRenderingContext', 'WebGL2RenderingContext', 'WebGLBuffer',
        'Path2D', 'HTMLCanvasElement'].map(function (name) {
        return name + ' ' + window[name].name + ': ' + members(window[name]) + ' / ' + members(window[name].prototype);
    });
    drawing.push('document.fonts ' + typeof document.fonts + ' vesko ' + members(vesko));
    return [before.join(' '), Object.getOwnPropertyNames(window).join(' '), attributes.join(' '),
        internals.join(' '), drawing.join('\n'), stack].join('\n');
})())JS";

// Stand-ins for the native Web Audio graph and database, whose parts only look them up at launch.
constexpr const char* kAudioAndDatabase
    = "vesko_native.NativeAudioGraph = function () {}; vesko_native.indexedDB = { open: function () {} };";

// Small native drawing classes, as the native side registers them (the 2D one and a buffer class
// already globals; nameless, and prototypes without a constructor), for the drawing parts to
// complete.
constexpr const char* kDrawingClasses = R"JS((function (global, n) {
    function nativeClass(names, parent) {
        var cls = function () {};
        cls.prototype = Object.create(parent ? parent.prototype : Object.prototype);
        names.split(' ').forEach(function (name) {
            cls.prototype[name] = function () {};
        });
        return cls;
    }
    n.CanvasRenderingContext2D = nativeClass('save restore fill clip stroke clearRect setTransform fillRect drawImage');
    n.WebGLRenderingContext = nativeClass('texImage2D texSubImage2D getParameter isContextLost createBuffer getError');
    n.WebGL2RenderingContext = nativeClass('createVertexArray texImage3D', n.WebGLRenderingContext);
    n.WebGLBuffer = nativeClass('');
    global.CanvasRenderingContext2D = n.CanvasRenderingContext2D;
    global.WebGLBuffer = n.WebGLBuffer;
})(this, vesko_native);)JS";

// The window must look the same whether the deferred parts ran at launch or wait for their first
// use: same own names in the same order, same attributes, same internals and the same error stack.
TEST_F(BuiltinLaunch, PartsLeftForTheirFirstUseLeaveTheWindowAsTheLaunchMadeIt)
{
    std::string shapes[2];
    // Index 0 runs every part at launch and gives the reference shape; index 1 defers the parts
    // that only make globals.
    const DeferredParts modes[] = { DeferredParts::AtLaunch, DeferredParts::AtFirstUse };
    for (int i = 0; i < 2; ++i) {
        start();
        engine().evaluateNoResult(test::kFakeNativeScript, "test://fake-native.js", 1);
        engine().evaluateNoResult(kAudioAndDatabase, "test://audio-and-database.js", 1);
        // The drawing parts complete these native classes, so they must be globals before the
        // launch.
        engine().evaluateNoResult(kDrawingClasses, "test://drawing-classes.js", 1);
        ASSERT_TRUE(BuiltinBundle::evaluateAtLaunch(engine(), RunMode::Web, kBuiltinBundleData, modes[i]));
        // Before anything touches them, a waiting part's names are accessor properties on window
        // whose getter runs the part.
        if (modes[i] == DeferredParts::AtFirstUse) {
            // Not run yet, but every name is there.
            EXPECT_EQ(evalText("['AudioContext', 'Path2D', 'CanvasRenderingContext2D', "
                               "'WebGL2RenderingContext', 'WebSocket']"
                               ".map(function (name) {"
                               "    return typeof Object.getOwnPropertyDescriptor(window, name).get;"
                               "}).join() + ' ' + ('indexedDB' in window) + ' ' + ('DOMParser' in window)"
                               "+ ' ' + ('fonts' in document)"),
                "function,function,function,function,function true true true");
        }
        // Reading every own name in kWindowShape runs every deferred part, so the shape is taken
        // after all of them have replaced their accessors.
        shapes[i] = evalText(kWindowShape);
        // The first touch of a name ran its part, which made all of its names.
        EXPECT_EQ(evalText("typeof Object.getOwnPropertyDescriptor(window, 'webkitAudioContext').value + ' '"
                           "+ typeof new DOMParser().parseFromString('<a/>', 'text/xml').documentElement"),
            "function object");
        // A deferred part that throws when it first runs would show up here as a host report.
        EXPECT_TRUE(hostReports.empty());
        stop();
    }
    // The reference shape: AudioContext is a writable, configurable function that is not
    // enumerable.
    EXPECT_NE(shapes[0].find("AudioContext:function:wc"), std::string::npos);
    // indexedDB, unlike the interface names, is also enumerable.
    EXPECT_NE(shapes[0].find("indexedDB:object:wec"), std::string::npos);
    // The DOMMatrix parse error is a SyntaxError, and the next check shows its stack names the
    // WebGame.js source URL.
    EXPECT_NE(shapes[0].find("SyntaxError"), std::string::npos);
    EXPECT_NE(shapes[0].find("WebGame.js:"), std::string::npos);
    // The whole deferred shape must match the launch shape, including property order and the error
    // stack.
    EXPECT_EQ(shapes[1], shapes[0]);
}

TEST_F(BuiltinLaunch, ADeferredPartWhoseNativeSideIsMissingMakesNoNames)
{
    start();
    engine().evaluateNoResult(test::kFakeNativeScript, "test://fake-native.js", 1);
    ASSERT_TRUE(BuiltinBundle::evaluateAtLaunch(engine(), RunMode::Web));
    // A page's changes to a waiting name win over the part. A redefined DOMRect keeps its value,
    // its enumerable flag and its place before DOMMatrix. A deleted DOMMatrixReadOnly stays gone.
    // Assigning DOMPoint runs the part but keeps 7, with the non-enumerable attribute the part
    // gives it.
    EXPECT_EQ(evalText("'AudioContext' in window || 'indexedDB' in window"), "false");
    // What a page makes of a waiting name before its part runs stays, as if the part had run at
    // launch: a property redefined, a name deleted, a value written (which runs the part).
    EXPECT_EQ(evalText("Object.defineProperty(window, 'DOMRect',"
                       "    { value: 8, writable: true, enumerable: true, configurable: true });"
                       "delete window.DOMMatrixReadOnly;"
                       "window.DOMPoint = 7;"
                       "[DOMPoint, DOMRect, typeof DOMMatrix, 'DOMMatrixReadOnly' in window,"
                       " Object.getOwnPropertyDescriptor(window, 'DOMPoint').enumerable,"
                       " Object.getOwnPropertyDescriptor(window, 'DOMRect').enumerable,"
                       " Object.getOwnPropertyNames(window).indexOf('DOMRect')"
                       " < Object.getOwnPropertyNames(window).indexOf('DOMMatrix')].join(' ')"),
        "7 8 function false false true true");
}

// A native interface that a drawing part completes, deleted by the page before the part ran: gone
// afterwards, as it would be after a launch that ran the part, and the later parts still completed
// the interface as they would have at launch.
TEST_F(BuiltinLaunch, ANativeInterfaceThePageDeletedBeforeItsPartRanStaysDeleted)
{
    // The page deletes the native 2D context class before its part runs. The part must not bring
    // the global back, yet it must still add a constructor and createPattern to the native
    // prototype, and Path2D from a later part must work.
    start();
    engine().evaluateNoResult(test::kFakeNativeScript, "test://fake-native.js", 1);
    engine().evaluateNoResult(kDrawingClasses, "test://drawing-classes.js", 1);
    ASSERT_TRUE(BuiltinBundle::evaluateAtLaunch(engine(), RunMode::Web));
    // The prototype is reached through vesko_native because the global is gone after the delete.
    EXPECT_EQ(evalText("delete window.CanvasRenderingContext2D;"
                       "var proto = vesko_native.CanvasRenderingContext2D.prototype;"
                       "[typeof new Path2D(), 'CanvasRenderingContext2D' in window,"
                       " Object.prototype.hasOwnProperty.call(proto, 'constructor'),"
                       " typeof proto.createPattern].join(' ')"),
        "object false true function");
    // Completing an interface whose global was deleted must not throw.
    EXPECT_TRUE(hostReports.empty());
}

// The built-in scripts in a bare engine, over the small stand-ins of the native functions.
class WebGameScript : public test::ScriptTestEngine {
protected:
    // Each test gets a fresh engine launched in web mode over the fake native functions.
    // ASSERT_TRUE ends the setup on a failed launch, and every host report from the launch becomes
    // its own failure.
    void SetUp() override
    {
        start();
        engine().evaluateNoResult(test::kFakeNativeScript, "test://fake-native.js", 1);
        ASSERT_TRUE(BuiltinBundle::evaluateAtLaunch(engine(), RunMode::Web));
        for (const auto& report : hostReports)
            ADD_FAILURE() << "error while loading the built-in scripts: " << report.second;
    }
};

// With the GLBatch stream and the native renderer off, their parts are not evaluated at all.
TEST_F(WebGameScript, PartsOfSwitchesThatAreOffAreLeftOut)
{
    // Both are internals of parts behind switches that are off, so they must be missing, not
    // merely empty.
    EXPECT_EQ(
        evalText("typeof vesko_native._webgame.glbatchOps + ' ' + typeof vesko_native._webgame.nrCommands"),
        "undefined undefined");
    // An internal from a part that is always on, showing the bundle itself was evaluated.
    EXPECT_EQ(evalText("typeof vesko_native._webgame.contextSetup"), "object");
}

TEST_F(WebGameScript, GlobalsOfTheWindow)
{
    // The navigator, screen, timing, btoa and atob values are the fake's canned answers. Assigning
    // name in strict code must reach window.name without throwing, getGamepads returns a fresh
    // eight-slot array each call, and onResize updates innerWidth and screen.availHeight.
    checkScript(R"JS(
        assertEqual(window.window, window, 'window is the global');
        assertEqual(typeof document, 'object');
        assertEqual(document.readyState, 'loading');
        assertEqual(document.defaultView, window);
        assertEqual(self, window);
        assertEqual(globalThis, window);
        assertEqual(navigator.language, 'zh-CN');
        assertEqual(navigator.platform, 'iPhone');
        assertEqual(navigator.appVersion, '5.0 (iPhone) VeskoNative');
        assertEqual(JSON.stringify(navigator.getGamepads()), '[null,null,null,null,null,null,null,null]');
        assert(navigator.getGamepads() !== navigator.getGamepads(), 'a new array each time');
        assertEqual(innerWidth, 375);
        assertEqual(innerHeight, 667);
        assertEqual(screen.availWidth, 375);
        assertEqual(devicePixelRatio, 2);
        assertEqual(window.name, '');
        (function () { 'use strict'; name = 'named'; })();
        assertEqual(window.name, 'named', 'a strict assignment to name');
        assertEqual(performance.now(), 12.5);
        assertEqual(btoa('ab'), 'e:ab');
        assertEqual(atob('YWI='), 'd:YWI=');
        assertEqual((function () { try { URL.createObjectURL('x'); } catch (e) { return e.name; } })(), 'TypeError',
            'an object URL only of a Blob');
        assertEqual(typeof Promise.resolve, 'function');
        assert(Promise.toString().indexOf('[native code]') !== -1, "the engine's own Promise");
        alert('hi');
        assertEqual(vesko_native.fake.alerts[0], 'hi');
        vesko_native.onResize(800, 600);
        assertEqual(innerWidth, 800);
        assertEqual(screen.availHeight, 600);
    )JS");
}

TEST_F(WebGameScript, LocationIsParsedAndChangingItReloads)
{
    // launch() sets the page address and location splits it into parts. Setting location's search
    // or href, or calling reload, replace or a non-fragment assign, asks the native side to reload
    // with the resolved address; reload passes an empty string. A fragment-only assign stays in
    // the page: it updates href and makes no reload.
    checkScript(R"JS(
        vesko_native.launch('http://example.test:8080/games/a/index.html?x=1#top');
        assertEqual(location.href, 'http://example.test:8080/games/a/index.html?x=1#top');
        assertEqual(location.protocol, 'http:');
        assertEqual(location.host, 'example.test:8080');
        assertEqual(location.hostname, 'example.test');
        assertEqual(location.port, '8080');
        assertEqual(location.pathname, '/games/a/index.html');
        assertEqual(location.search, '?x=1');
        assertEqual(location.hash, '#top');
        assertEqual(location.origin, 'http://example.test:8080');
        assertEqual(document.URL, location.href);
        var reloads = vesko_native.fake.reloads;
        location.search = 'y=2';
        assertEqual(reloads[0], 'http://example.test:8080/games/a/index.html?y=2#top');
        location.reload();
        assertEqual(reloads[1], '');
        location.href = 'http://other.test/';
        assertEqual(reloads[2], 'http://other.test/');
        // Relative addresses resolve against the page's; another fragment stays in the page.
        location.href = '../b/next.html?z';
        assertEqual(reloads[3], 'http://example.test:8080/games/b/next.html?z');
        location.assign('#later');
        assertEqual(reloads.length, 4);
        assertEqual(location.href, 'http://example.test:8080/games/a/index.html?x=1#later');
        location.replace('index.html');
        assertEqual(reloads[4], 'http://example.test:8080/games/a/index.html');
    )JS");
}

TEST_F(WebGameScript, AnimationFrameQueuedDuringOnTickRunsAtTheNextTick)
{
    // onTick returns whether any callback was queued. Callbacks queued while a tick runs wait for
    // the next tick, ids count up by one, and a cancelled id never runs. In the trace, tick 16
    // runs first and second, tick 32 runs inner, and tick 48 finds nothing.
    checkScript(R"JS(
        var calls = [];
        assertEqual(vesko_native.onTick(1), false, 'nothing queued');
        requestAnimationFrame(function first(ms) {
            calls.push('first ' + ms);
            requestAnimationFrame(function () { calls.push('inner'); });
        });
        var cancelled = requestAnimationFrame(function () { calls.push('cancelled'); });
        var second = requestAnimationFrame(function () { calls.push('second'); });
        assertEqual(second, cancelled + 1, 'ids count up');
        cancelAnimationFrame(cancelled);
        assertEqual(vesko_native.onTick(16), true);
        assertEqual(calls.join(), 'first 16,second');
        assertEqual(vesko_native.onTick(32), true);
        assertEqual(calls.join(), 'first 16,second,inner');
        assertEqual(vesko_native.onTick(48), false);
    )JS");
}

// Reactions are microtasks: they run when the script call that queued them returns, before any
// timer, and what they queue runs in the same drain.
TEST_F(WebGameScript, PromiseReactionsRunAtTheEndOfTheScriptCallBeforeTimers)
{
    // Nothing queued here runs before this script call returns, so the order is read by the next
    // checkScript call.
    checkScript(R"JS(
        var order = [];
        setTimeout(function () { order.push('timer'); }, 0);
        Promise.resolve(1).then(function (v) { order.push('then ' + v); return v + 1; })
                          .then(function (v) { order.push('chained ' + v); });
        new Promise(function (resolve, reject) { reject(new Error('no')); })
            .catch(function (e) { order.push('caught ' + e.message); });
        queueMicrotask(function () { order.push('microtask'); });
        order.push('sync end');
        assertEqual(order.join(), 'sync end', 'nothing runs inside the script call');
    )JS");
    // Reactions ran in queue order, the chained one last because the first reaction queued it, and
    // the zero-delay timer waits for the fake's next tick.
    checkScript(R"JS(
        assertEqual(order.join(), 'sync end,then 1,caught no,microtask,chained 2', 'drained at its end');
        vesko_native.fake.tick(16);
        assertEqual(order.join(), 'sync end,then 1,caught no,microtask,chained 2,timer');
    )JS");
}

TEST_F(WebGameScript, PromiseCombinators)
{
    // The results are stored in out and read in the next call, because the combinators settle only
    // while the microtask queue drains.
    checkScript(R"JS(
        var out = {};
        Promise.all([1, Promise.resolve(2), { then: function (r) { r(3); } }])
            .then(function (v) { out.all = v.join(); });
        Promise.race([new Promise(function () {}), Promise.resolve('r')]).then(function (v) { out.race = v; });
        Promise.allSettled([Promise.reject('x'), 1]).then(function (v) {
            out.settled = v[0].status + ':' + v[0].reason + ',' + v[1].status + ':' + v[1].value;
        });
        Promise.resolve(5).finally(function () { out.fin = true; }).then(function (v) { out.after = v; });
        var p = Promise.resolve(); var loop = p.then(function () { return loop; });
        loop.catch(function (e) { out.cycle = e instanceof TypeError; });
    )JS");
    // A promise resolved with itself must reject with a TypeError instead of waiting forever.
    checkScript(R"JS(
        assertEqual(out.all, '1,2,3');
        assertEqual(out.race, 'r');
        assertEqual(out.settled, 'rejected:x,fulfilled:1');
        assertEqual(out.fin, true);
        assertEqual(out.after, 5);
        assertEqual(out.cycle, true);
    )JS");
}

TEST_F(WebGameScript, UnhandledRejectionsAreReportedOncePerFrame)
{
    // Rejections are collected during the call and reported at the next frame; late gets its
    // handler in the same script call, so it is never reported.
    checkScript(R"JS(
        var events = [];
        window.addEventListener('unhandledrejection', function (e) { events.push(e.reason); });
        var fake = vesko_native.fake;
        Promise.reject('lost');
        var late = Promise.reject('handled late');
        new Promise(function (resolve, reject) { reject(new Error('boom')); });
        late.catch(function () {});
    )JS");
    // Each fake.frame reports the rejections still unhandled at that point, and a rejection
    // already reported is not reported again at later frames.
    checkScript(R"JS(
        assertEqual(fake.uncaught.length, 0, 'reported at the frame');
        fake.frame(0);
        assertEqual(fake.uncaught.length, 2, 'two without a handler');
        assertEqual(String(fake.uncaught[0][1].message), 'lost');
        assertEqual(fake.uncaught[1][1].message, 'boom');
        assertEqual(events.join(), 'lost,Error: boom');
        fake.frame(16);
        assertEqual(fake.uncaught.length, 2, 'each is reported once');
        // A rejection of a derived promise that nobody handles is reported too.
        Promise.resolve().then(function () { throw 'inner'; });
    )JS");
    // The derived promise's rejection was queued in the previous call, so this frame reports it as
    // the third one.
    checkScript(R"JS(
        fake.frame(32);
        assertEqual(fake.uncaught.length, 3);
        assertEqual(events[2], 'inner');
    )JS");
}

TEST_F(WebGameScript, SetTimeoutWithAStringAndExtraArguments)
{
    // A string handler is evaluated in global scope, so its var becomes a global. Extra arguments
    // are passed to the callback, and a number as the handler makes no timer and returns 0. The
    // interval runs once on each of the two ticks before it is cleared, so it counts 2.
    checkScript(R"JS(
        window.fromString = 0;
        var id = setTimeout('fromString += 1; var declaredByTimer = 7;', 10);
        assert(id > 0, 'a timer id');
        var args = null;
        setTimeout(function (a, b) { args = a + b; }, 0, 'x', 'y');
        var interval = 0;
        var repeating = setInterval(function () { interval++; }, 0);
        assertEqual(setTimeout(42), 0, 'no timer for a number');
        vesko_native.fake.tick(16);
        assertEqual(fromString, 1);
        assertEqual(declaredByTimer, 7, 'evaluated in the global scope');
        assertEqual(args, 'xy');
        vesko_native.fake.tick(16);
        clearInterval(repeating);
        vesko_native.fake.tick(16);
        assertEqual(interval, 2);
    )JS");
}

TEST_F(WebGameScript, DocumentAndWindowLoadEventsInOrder)
{
    // onHtmlLoaded fires DOMContentLoaded on the document while readyState is interactive, then on
    // the window, then load with readyState complete. window.onload runs before the load listener
    // that was added earlier.
    checkScript(R"JS(
        var order = [];
        document.addEventListener('DOMContentLoaded', function () { order.push('doc ready ' + document.readyState); });
        window.addEventListener('DOMContentLoaded', function () { order.push('win ready'); });
        window.addEventListener('load', function () { order.push('load ' + document.readyState); });
        window.onload = function () { order.push('onload'); };
        vesko_native.onHtmlLoaded();
        assertEqual(order.join(), 'doc ready interactive,win ready,onload,load complete');
    )JS");
}

TEST_F(WebGameScript, WindowEventsFromTheRuntime)
{
    // The capture must exist before the script runs to hold the message for an error nobody
    // handles.
    test::LogCapture log;
    // onPause and onResume map to blur and focus. onError calls window.onerror with the error's
    // message, source and line and then the error listeners; with both removed, the error is only
    // logged.
    checkScript(R"JS(
        var seen = [];
        window.addEventListener('blur', function () { seen.push('blur'); });
        window.addEventListener('focus', function () { seen.push('focus'); });
        window.addEventListener('resize', function () { seen.push('resize ' + innerWidth); });
        vesko_native.onPause();
        vesko_native.onResume();
        vesko_native.onResize(100, 200);
        window.onerror = function (message, source, line, column, error) {
            seen.push('onerror ' + message + ' ' + source + ':' + line + ' ' + (error instanceof Error));
        };
        window.addEventListener('error', function (e) { seen.push('listener ' + e.message + ' ' + e.lineno); });
        var error = new Error('bad');
        error.sourceURL = 'game.js';
        error.line = 3;
        vesko_native.onError(error);
        assertEqual(seen.join('|'), 'blur|focus|resize 100|onerror bad game.js:3 true|listener bad 3');
        window.onerror = null;
        window.removeEventListener('error', window._listeners.error[0]);
        vesko_native.onError(new Error('nobody'));
    )JS");
    // Logged for the last onError, after the handler was cleared and the listener removed.
    EXPECT_TRUE(log.contains("unhandled error event"));
}

TEST_F(WebGameScript, TouchesReachTheCanvasesThatListen)
{
    // onTouch returns how many canvases had a listener for the event, so a canvas listening only
    // for load does not count. After the canvases, the document and then the window hear the touch
    // but are not counted. A removed listener no longer counts.
    checkScript(R"JS(
        var a = document.createElement('canvas');
        var b = document.createElement('canvas');
        var quiet = document.createElement('canvas');
        var got = [];
        a.addEventListener('touchstart', function (e) {
            got.push('a start ' + e.changedTouches[0].identifier + ' ' + e.touches.length + ' ' + e.pageX);
        });
        b.addEventListener('touchstart', function (e) { got.push('b start'); });
        a.addEventListener('touchend', function (e) {
            got.push('a end ' + e.touches.length + ' ' + e.changedTouches[0].clientY);
        });
        var onClick = function (e) { got.push('b click ' + e.x + ',' + e.pageY); };
        b.addEventListener('click', onClick);
        quiet.addEventListener('load', function () {});
        window.addEventListener('touchstart', function () { got.push('window'); });
        document.addEventListener('touchstart', function () { got.push('document'); });

        assertEqual(vesko_native.onTouch(0, [7, 8], [10, 20], [30, 40]), 2, 'two canvases listen');
        assertEqual(vesko_native.onTouch(2, [7], [11], [31]), 0, 'nobody listens to moves');
        assertEqual(vesko_native.onTouch(1, [7], [12], [32]), 1);
        assertEqual(vesko_native.onTouch(4, [0], [5], [6]), 1);
        // After the canvases, the document and the window hear the touch too.
        assertEqual(got.join('|'), 'a start 7 2 10|b start|document|window|a end 1 32|b click 5,6');
        var t = null;
        a.addEventListener('touchmove', function (e) { t = e.changedTouches[0]; });
        vesko_native.onTouch(2, [8], [21], [41]);
        assertEqual([t.identifier, t.screenX, t.clientY, t.radiusX, t.radiusY, t.rotationAngle, t.force].join(),
                    '8,21,41,2,2,0,1');
        b.removeEventListener('click', onClick);
        assertEqual(vesko_native.onTouch(4, [0], [5], [6]), 0, 'the listener is gone');
    )JS");
}

TEST_F(WebGameScript, CanvasContextsAndTheMainCanvasStyle)
{
    // getContext returns null for an unknown kind, returns the first context again for another
    // name of the same kind, and returns null for the other kind. The first canvas added to the
    // document becomes the main canvas, and only its style changes reach the native side, whose
    // recorded calls are compared as a list.
    checkScript(R"JS(
        var fake = vesko_native.fake;
        var canvas = document.createElement('canvas');
        assertEqual(canvas.getContext('bogus'), null);
        var gl = canvas.getContext('webgl', { antialias: false, stencil: true });
        assertEqual(fake.contexts[0].type, 1);
        assertEqual(fake.contexts[0].bits, 1 | 4 | 8);
        assertEqual(canvas.getContext('experimental-webgl'), gl, 'the same kind gives the first context');
        assertEqual(canvas.getContext('2d'), null, 'the other kind gives none');
        var plain = document.createElement('canvas');
        plain.getContext('2d');
        assertEqual(fake.contexts[1].type, 0);
        assertEqual(fake.contexts[1].bits, 7);
        assertEqual(plain.clientWidth, 300);
        assertEqual(plain.nativeTypeMarker, 1);

        plain.onAddToDocument();
        assertEqual(vesko_native.markMainCanvas(canvas), false, 'only the first canvas is main');
        plain.style.width = '320px';
        plain.style.left = 4;
        plain.style.transform = 'rotate(-90deg)';
        plain.style.transform = 'rotate(180deg)';
        plain.style.transform = 'matrix(1, 0, 0, 1, 5, 6)';
        assertEqual(fake.styleCalls.join('|'), 'Width=320|Left=4|transform=0,1,-1,0,0,0|transform=1,0,0,1,5,6');
        canvas.style.width = '10px';
        assertEqual(fake.styleCalls.length, 4, 'other canvases keep a plain style');
    )JS");
}

TEST_F(WebGameScript, TheMainCanvasWebGLContextDrawsToTheDrawingBufferOnce)
{
    // The native drawing buffer is presented once for each main canvas, the first time it gets a
    // WebGL context. A side canvas never presents it, and repeated getContext or onAddToDocument
    // calls do not present it again.
    checkScript(R"JS(
        var fake = vesko_native.fake;
        var side = document.createElement('canvas');
        side.getContext('webgl');
        assertEqual(fake.presented, 0, 'not the main canvas');
        var main = document.createElement('canvas');
        main.onAddToDocument();
        main.getContext('webgl');
        assertEqual(fake.presented, 1);
        main.getContext('webgl');
        main.onAddToDocument();
        assertEqual(fake.presented, 1, 'once');
        var made = vesko_native.createCanvas(true);
        assertEqual(vesko_native.markMainCanvas(side), false, 'createCanvas(true) made the main canvas');
        made.getContext('webgl');
        assertEqual(fake.presented, 2);
    )JS");
}

TEST_F(WebGameScript, ExternalInterfaceBothWays)
{
    test::LogCapture log;
    // ExternalInterface.call and closeLoadingView send JSON to the host. invokeCallback looks the
    // function name up among the registered callbacks and on window; a name found in neither is
    // only logged.
    checkScript(R"JS(
        var fake = vesko_native.fake;
        ExternalInterface.call('pay', { amount: 6 });
        assertEqual(fake.hostCalls[0], '{"functionName":"pay","value":{"amount":6}}');
        closeLoadingView();
        assertEqual(fake.hostCalls[1], '{"functionName":"@veskoCustomGameStarted","value":"1"}');
        var got = [];
        window.sendToJS = function (value) { got.push('window ' + value); };
        ExternalInterface.addCallback('goToLogin', function (value) { got.push('callback ' + value); });
        vesko_native.invokeCallback('{"functionName":"sendToJS","value":"v1"}');
        vesko_native.invokeCallback('{"functionName":"goToLogin","value":"v2"}');
        vesko_native.invokeCallback('{"functionName":"missingFunction","value":0}');
        assertEqual(got.join('|'), 'window v1|callback v2');
        assertEqual(getSystemInfo().brand, 'Apple');
        assertEqual(vesko_native.getSystemInfo().platform, 'ios');
    )JS");
    // The message for the name that was neither a callback nor a window function.
    EXPECT_TRUE(log.contains("window[missingFunction] is undefined!"));
}

TEST_F(WebGameScript, StorageForwardsToTheNativeStores)
{
    // Values are stored as strings, a missing key reads as null, and length and key() follow
    // insertions; setting an existing key replaces it without adding one.
    checkScript(R"JS(
        localStorage.setItem('a', 1);
        localStorage.setItem('b', 'two');
        assertEqual(localStorage.getItem('a'), '1');
        assertEqual(localStorage.getItem('none'), null);
        assertEqual(localStorage.length, 2);
        assertEqual(localStorage.key(1), 'b');
        localStorage.removeItem('a');
        assertEqual(localStorage.length, 1);
        localStorage.clear();
        assertEqual(localStorage.getItem('b'), null);
        sessionStorage.setItem('s', 'x');
        sessionStorage.setItem('s', 'y');
        assertEqual(sessionStorage.getItem('s'), 'y');
        assertEqual(sessionStorage.length, 1);
        sessionStorage.clear();
        assertEqual(sessionStorage.getItem('s'), null);
        assertEqual(sessionStorage.length, 0);
    )JS");
}

TEST_F(WebGameScript, XhrOverLoadResource)
{
    test::LogCapture log;
    // Replaces the network and file functions with recorders, so the test decides when each
    // request answers. GETs of one URL share a single download, request headers with the same name
    // are joined with a comma, and a GET sends no body. A GET that joins after the headers arrived
    // still gets the status and headers before its data.
    checkScript(R"JS(
        var fake = vesko_native.fake;
        var requests = [];
        // The network side: answers later, when the test says so.
        vesko_native.loadResource = function (url, method, headers, body, binary, callback, timeout) {
            requests.push({ url: url, method: method, headers: headers, body: body, binary: binary,
                            callback: callback, timeout: timeout });
            return requests.length;
        };
        var files = { 'http://h/data.txt': 'hello' };
        var reads = [];
        vesko_native.readResource = function (url, callback, mode, async) {
            reads.push(mode + ':' + async);
            if (!(url in files)) { callback.onError(''); return; }
            if (mode === 1) {
                var bytes = new Uint8Array(files[url].length);
                for (var i = 0; i < bytes.length; i++) bytes[i] = files[url].charCodeAt(i);
                callback.onSuccess(bytes.buffer);
            } else {
                callback.onSuccess(files[url]);
            }
        };

        var states = [];
        var events = [];
        var xhr = new XMLHttpRequest();
        xhr.onreadystatechange = function () { states.push(xhr.readyState); };
        xhr.addEventListener('progress', function (e) { events.push('progress ' + e.loaded + '/' + e.total); });
        xhr.onload = function () { events.push('load ' + xhr.responseText); };
        xhr.open('GET', 'http://h/data.txt');
        xhr.setRequestHeader('X-A', '1');
        xhr.setRequestHeader('X-A', '2');
        xhr.send('ignored for GET');
        // A second GET of the same URL shares the download.
        var twin = new XMLHttpRequest();
        twin.responseType = 'arraybuffer';
        twin.open('get', 'http://h/data.txt');
        twin.send();
        assertEqual(requests.length, 1, 'one download for two GETs');
        assertEqual(requests[0].method, 'get');
        assertEqual(requests[0].headers, '{"X-A":"1, 2"}');
        assertEqual(requests[0].body, '', 'no body for GET');
        requests[0].callback.onHeader('{"Content-Type":"text/plain","X-Count":"3"}', 200);
        // One more GET joins after the headers came: it gets them before its data.
        var late = new XMLHttpRequest();
        late.open('GET', 'http://h/data.txt');
        late.send();
        assertEqual(requests.length, 1, 'the late GET shares too');
        requests[0].callback.onSuccess('http://h/data.txt', '/cache/data.txt');
        assertEqual(late.status, 200, 'late status');
        assertEqual(late.getResponseHeader('X-Count'), '3', 'late headers');
        assertEqual(late.responseText, 'hello', 'late text');
        assertEqual(states.join(), '1,2,3,4');
        assertEqual(events.join('|'), 'progress 5/5|load hello');
        assertEqual(xhr.status, 200);
        assertEqual(xhr.getResponseHeader('Content-Type'), 'text/plain');
        assertEqual(xhr.getResponseHeader('content-type'), 'text/plain', 'HTTP names ignore case');
        assertEqual(xhr.getResponseHeader('X-Missing'), null);
        assertEqual(xhr.getAllResponseHeaders(), 'content-type: text/plain\r\nx-count: 3\r\n');
        assert(twin.response instanceof ArrayBuffer, 'arraybuffer response');
        assertEqual(twin.response.byteLength, 5);
        assertEqual(reads.join(), '0:true,1:true,0:true');

        // PUT sends its own request and body every time, even to the same URL.
        var put1 = new XMLHttpRequest(); put1.open('PUT', 'http://h/store'); put1.send('body-1');
        var put2 = new XMLHttpRequest(); put2.open('PUT', 'http://h/store'); put2.send('body-2');
        assertEqual(requests.length, 3);
        assertEqual(requests[1].body + ',' + requests[2].body, 'body-1,body-2');
        requests[2].callback.onSuccess('http://h/store', 'stored');
        assertEqual(put2.responseText, 'stored', 'the body received, not a file');
        assertEqual(put1.readyState, 1, 'the first PUT still waits');

        // Errors and time-outs.
        var failed = new XMLHttpRequest();
        var failEvents = [];
        failed.onerror = function () { failEvents.push('error ' + failed.status + ' ' + failed.readyState); };
        failed.open('GET', 'http://h/missing');
        failed.send();
        requests[3].callback.onError('{"url":"http://h/missing","path":"","code":404}');
        var slow = new XMLHttpRequest();
        slow.ontimeout = function () { failEvents.push('timeout ' + slow.readyState); };
        slow.timeout = 250;
        slow.open('GET', 'http://h/slow');
        slow.send();
        assertEqual(requests[4].timeout, 250);
        requests[4].callback.onTimeout('{}');
        // A failure the network manager reports is no answer: its status is 0.
        assertEqual(failEvents.join('|'), 'error 0 4|timeout 4');

        // A POST of a typed array and a Blob.
        var post = new XMLHttpRequest();
        post.open('POST', 'http://h/up');
        post.send(new Float32Array(4));
        assert(requests[5].body instanceof Float32Array, 'typed arrays go as they are');
        var blobPost = new XMLHttpRequest();
        blobPost.open('POST', 'http://h/up');
        blobPost.send(new Blob(['ab', new Uint8Array([99])], { type: 'Text/Plain' }));
        assertEqual(requests[6].body.byteLength, 3);
        assertEqual(requests[6].headers, '{"Content-Type":"text/plain"}');
    )JS");
    // Logged for the 404 reported to the failed GET.
    EXPECT_TRUE(log.contains("Downloading http://h/missing FAILED. errorCode: 404"));
}

TEST_F(WebGameScript, SynchronousXhrIsDoneWhenSendReturns)
{
    // With async false, send() loads and reads at once, so readyState is 4 and the parsed JSON
    // response is ready when send returns.
    checkScript(R"JS(
        vesko_native.loadResourceSync = function (url, method, headers, body, binary, callback) {
            callback.onSuccess(url, '/cache/x');
        };
        vesko_native.readResource = function (url, callback, mode, async) {
            assertEqual(async, false, 'read at once');
            callback.onSuccess('{"a":1}');
        };
        var xhr = new XMLHttpRequest();
        xhr.open('GET', 'http://h/sync.json', false);
        xhr.responseType = 'json';
        xhr.send();
        assertEqual(xhr.readyState, 4);
        assertEqual(xhr.status, 200);
        assertEqual(xhr.response.a, 1);
    )JS");
}

TEST_F(WebGameScript, DomParserReadsXml)
{
    // Entities, character references and CDATA are decoded, and a comment before the root becomes
    // a node. Sibling links are updated when a child is removed. Malformed XML, two roots or a
    // repeated attribute give a parsererror document instead of throwing.
    checkScript(R"JS(
        var text = '<?xml version="1.0"?>\n<!-- atlas -->\n<TextureAtlas imagePath="a.png">' +
                   '<SubTexture name="hero &amp; co" x="1" y="2"/><SubTexture name="b"><![CDATA[<raw>]]></SubTexture>' +
                   '<note>x &lt; y &#65;&#x42;</note></TextureAtlas>';
        var doc = new DOMParser().parseFromString(text, 'text/xml');
        var root = doc.documentElement;
        assertEqual(root.tagName, 'TextureAtlas');
        assertEqual(root.getAttribute('imagePath'), 'a.png');
        assertEqual(root.getAttribute('missing'), null);
        var subs = doc.getElementsByTagName('SubTexture');
        assertEqual(subs.length, 2);
        assertEqual(subs[0].getAttribute('name'), 'hero & co');
        assertEqual(subs.item(1).textContent, '<raw>');
        assertEqual(subs[0].attributes.length, 3);
        assertEqual(subs[0].attributes[1].name, 'x');
        assertEqual(subs[0].nextSibling, subs[1]);
        assertEqual(root.childNodes.length, 3);
        assertEqual(root.getElementsByTagName('note')[0].firstChild.nodeValue, 'x < y AB');
        assertEqual(doc.childNodes[0].nodeType, 8, 'the comment before the root');
        assertEqual(root.getElementsByTagName('*').length, 3);

        // Walking with sibling links, also after a child is taken out.
        var names = [];
        for (var node = root.firstChild; node; node = node.nextSibling)
            names.push(node.nodeName);
        assertEqual(names.join(), 'SubTexture,SubTexture,note');
        root.removeChild(subs[1]);
        assertEqual(subs[0].nextSibling.nodeName, 'note');
        assertEqual(root.lastChild.previousSibling, subs[0]);
        assertEqual(subs[1].nextSibling, null);

        var broken = new DOMParser().parseFromString('<a><b></a>', 'text/xml');
        assertEqual(broken.getElementsByTagName('parsererror').length, 1, 'the way games test for errors');
        assertEqual(broken.documentElement.tagName, 'parsererror');
        assert(broken.documentElement.textContent.indexOf('does not match') !== -1, 'the reason is given');
        assertEqual(new DOMParser().parseFromString('<a/><b/>').documentElement.tagName, 'parsererror');
        assertEqual(new DOMParser().parseFromString('<a x="1" x="2"/>').documentElement.tagName, 'parsererror');
    )JS");
}

TEST_F(WebGameScript, EncodeArgsDescribesObjectsOnce)
{
    // encodeArgs lists each distinct object once in o and refers to it by index in r, so a shared
    // object and a cycle stay finite and the result can go through JSON.stringify. It lists at
    // most 100 objects, so 150 objects in one array give 100 entries.
    checkScript(R"JS(
        var shared = { n: 1 };
        var cyclic = { shared: shared };
        cyclic.self = cyclic;
        var result = vesko_native.encodeArgs('a', 2, undefined, cyclic, shared);
        assertEqual(result.a[0].v, 'a');
        assertEqual(result.a[1].v, 2);
        assertEqual(result.a[2].t, 'undefined');
        assertEqual(result.a[3].r, 0);
        assertEqual(result.a[4].r, 1, 'the shared object is listed once');
        assertEqual(result.o.length, 2);
        assertEqual(result.o[0].m.self.r, 0);
        JSON.stringify(result);
        var many = [];
        for (var i = 0; i < 150; i++) many.push({ i: i });
        assertEqual(vesko_native.encodeArgs(many).o.length, 100, 'at most 100 objects');
    )JS");
}

} // namespace
} // namespace vesko
