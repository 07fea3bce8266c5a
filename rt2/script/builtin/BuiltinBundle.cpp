#include "rt2/script/builtin/BuiltinBundle.h"

#include <JavaScriptCore/JavaScript.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>
#include <zlib.h>

#include "rt2/core/Log.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/builtin/BuiltinBundleData.h"

namespace vesko {

namespace {

// The table entry of each script; the bundle holds them in the order QXMLParser.js, WAGame.js,
// WebGame.js.
const BuiltinBundleData::Entry& entryOf(const BuiltinBundleData& data, BuiltinScript which)
{
    switch (which) {
    case BuiltinScript::QXMLParser:
        return data.entries[0];
    case BuiltinScript::WAGame:
        return data.entries[1];
    case BuiltinScript::WebGame:
        break;
    }
    return data.entries[2];
}

// Parts of WebGame.js that begin with a guard returning at once unless the condition below holds
// (the same test, on what the engine set before any built-in script ran; no part before them
// changes it). When it does not hold, the launch leaves them out.
struct GuardedParts {
    const char* condition;
    std::array<std::string_view, 2> parts;
};

const GuardedParts kGuardedParts[] = {
    { "!!(vesko_native.nativeGLBatch && vesko_native.GLBatch)", { "glbatchcommands.js", "glbatch.js" } },
    { "!!(vesko_native.NrNode && (this.nativeRender || vesko_native.nativeRender))",
        { "nrcommands.js", "nativerender.js" } },
    // 50-dom.js sets wg.documentLayout from this option, and the part returns at once without it.
    { "!!(vesko_native.getOption && vesko_native.getOption('pageLayout') === 'document')",
        { "pagelayout.js" } },
};

// Parts of WebGame.js that only make globals, and internals that other parts look up when they
// are called rather than when they run: a page that never touches those names never pays for
// the part. Each name is made at once, where the part would have made it, as a stand-in that
// runs the part the first time a script reads or writes it; the part then makes its names in the
// stand-ins' places, so that the window's names keep their order. When the condition does not
// hold, the part runs in place (it returns at once then, making nothing).
struct DeferredPart {
    std::string_view part;
    const char* condition;
    // The globals it makes or completes, separated by spaces, in the order it makes them;
    // enumerable when it makes them by assignment. A path ("document.fonts") names a property of
    // the object it leads to from the window; "name?" one it makes only from vesko_native[name]
    // ("name?Other": from vesko_native.Other) unless the name is there already.
    const char* globals;
    bool enumerable;
    // What it puts on vesko_native._webgame for other parts, separated by spaces.
    const char* internals;
    // The context types it completes (wg.contextType's, separated by spaces): a canvas that makes
    // such a context runs it first.
    const char* kinds = "";
    // The last part of a run of parts that wait together (the one given when empty).
    std::string_view through = {};
    // Only for a web game: the mini-game environment of run mode 2 uses the contexts itself.
    bool webOnly = false;
};

// QXMLParser.js, a script of its own before WebGame.js, is deferred as a whole.
const DeferredPart kDeferredParser = { "QXMLParser.js", "true", "DOMParser", true, "" };

const DeferredPart kDeferredParts[] = {
    { "47-geometry.js", "true",
        "DOMPointReadOnly DOMPoint DOMRectReadOnly DOMRect DOMMatrixReadOnly DOMMatrix WebKitCSSMatrix",
        false, "matrixFromInit pointInit" },
    { "webaudio.js", "!!vesko_native.NativeAudioGraph",
        "BaseAudioContext AudioContext webkitAudioContext OfflineAudioContext webkitOfflineAudioContext "
        "AudioBuffer AudioParam AudioNode AudioDestinationNode AudioScheduledSourceNode "
        "AudioBufferSourceNode "
        "OscillatorNode GainNode StereoPannerNode PannerNode AudioListener BiquadFilterNode "
        "DynamicsCompressorNode AnalyserNode ConstantSourceNode ScriptProcessorNode AudioProcessingEvent "
        "Worklet AudioWorklet AudioWorkletNode AudioParamMap MediaElementAudioSourceNode",
        false, "" },
    { "indexeddb.js", "!!(vesko_native.indexedDB && typeof vesko_native.indexedDB.open === 'function')",
        "indexedDB IDBKeyRange IDBRequest IDBOpenDBRequest IDBDatabase IDBTransaction IDBObjectStore "
        "IDBIndex "
        "IDBCursor IDBCursorWithValue",
        true, "" },
    { "websocket.js", "true", "WebSocket CloseEvent", true, "" },
    // The drawing parts wait for the first context of their kind, or the first touch of what they
    // make. With the GLBatch stream on, its part wraps the contexts' set-up at launch.
    { "canvas2d.js",
        "!!vesko_native.CanvasRenderingContext2D && !(vesko_native.nativeGLBatch && vesko_native.GLBatch)",
        "CanvasGradient CanvasPattern vesko FontFace TextMetrics Path2D ImageData CanvasFilter "
        "CanvasRenderingContext2D document.fonts",
        true,
        "parseColourValue colourText colourNumber parseColorString cssColour syncTextDirection "
        "canvasFilterOps canvasHasOpenLayers",
        "0 3", {}, true },
    { "webgl.js",
        "!!vesko_native.WebGLRenderingContext && !(vesko_native.nativeGLBatch && vesko_native.GLBatch)",
        "WebGLRenderingContext WebGLUniformLocation WebGLActiveInfo WebGLShaderPrecisionFormat WebGLObject? "
        "WebGLBuffer? WebGLFramebuffer? WebGLProgram? WebGLRenderbuffer? WebGLShader? WebGLTexture? "
        "WebGL2RenderingContext? WebGLSampler? WebGLQuery? WebGLSync? WebGLTransformFeedback? "
        "WebGLVertexArrayObject?WebGLVertexArrayObjectOES",
        true,
        "webglPageInterface webglPageContext webglContextHandle webglSetBatchId webglBatchId isWebGLForward "
        "svgAtElementSize uniformLocationNumber",
        "1 2", "webgl2.js", true },
};

// Makes the stand-ins of one deferred part: defer(source, url, line, globals, enumerable,
// internals, kinds), with `evaluate(source, url, line)` the native function that runs a part's
// text. A global may be a path ("document.fonts"): the stand-in is then on the object the path
// leads to from the window, if there is one. A stand-in read while its part runs is undefined
// (the part looks its own names up before it makes them), and one written then becomes the value
// as an assignment would make it. A name that was there before (a native interface the part
// completes) is itself again while the part runs. Names the part did not make (it returned early,
// or threw) are gone afterwards, as if never made. A name the page redefined or deleted before
// the part ran keeps what the page made of it, as it would have had the part run at launch.
// What the helper puts on vesko_native._webgame:
// - settleDeferredParts() runs every part still waiting (a child window copies the globals);
// - settleContextKind(type) runs the parts waiting that complete the contexts of that type
//   (`kinds`, the types of wg.contextType), before a canvas makes one;
// - standsIn(object, name): whether object[name] is a stand-in still (reads nothing);
// - whenMade(object, name, fn) runs fn at once, or, while object[name] stands in for a waiting
//   part, right after that part has run: the later parts that complete what it makes.
constexpr const char kDeferHelper[] = R"((function (global, evaluate) {
    'use strict';
    var waiting = [];
    var stubs = [];
    function settleAll() {
        waiting.slice().forEach(function (entry) { entry.run(); });
    }
    // Called by every getContext (some games ask for their context each frame): nothing to copy
    // once no part waits.
    function settleKind(type) {
        if (!waiting.length)
            return;
        waiting.slice().forEach(function (entry) {
            if (entry.kinds.indexOf(' ' + type + ' ') >= 0)
                entry.run();
        });
    }
    // The waiting part whose stand-in object[name] is.
    function standingFor(object, name) {
        var now = object !== null && (typeof object === 'object' || typeof object === 'function')
            ? Object.getOwnPropertyDescriptor(object, name) : undefined;
        if (!now || !now.get)
            return null;
        for (var i = 0; i < stubs.length; i++) {
            if (stubs[i].get === now.get)
                return stubs[i].entry.state === 0 ? stubs[i].entry : null;
        }
        return null;
    }
    function standsIn(object, name) {
        return !!standingFor(object, name);
    }
    function whenMade(object, name, fn) {
        var entry = standingFor(object, name);
        if (entry)
            entry.after.push(fn);
        else
            fn();
    }
    function pathTarget(path) {
        var object = global;
        for (var i = 0; i + 1 < path.length; i++) {
            object = object[path[i]];
            if (object === null || (typeof object !== 'object' && typeof object !== 'function'))
                return null;
        }
        return object;
    }
    return function defer(source, url, line, globals, enumerable, internals, kinds) {
        // QXMLParser.js comes before the part that makes the internals.
        var wg = global.vesko_native && global.vesko_native._webgame;
        if (wg) {
            wg.settleDeferredParts = settleAll;
            wg.settleContextKind = settleKind;
            wg.standsIn = standsIn;
            wg.whenMade = whenMade;
        }
        var entry = { state: 0, kinds: ' ' + (kinds || '') + ' ', after: [], run: run };
        var own = [];
        function run() {
            if (entry.state !== 0)
                return;
            entry.state = 1;
            waiting.splice(waiting.indexOf(entry), 1);
            var pages = own.map(function (stub) {
                var before = Object.getOwnPropertyDescriptor(stub.object, stub.name);
                if (before && before.get === stub.get) {
                    // A name that was there before is itself again for the part.
                    if (stub.was)
                        Object.defineProperty(stub.object, stub.name, stub.was);
                    return null;
                }
                return before || 'deleted';
            });
            try {
                evaluate(source, url, line);
            } finally {
                entry.state = 2;
                source = null;
                stubs = stubs.filter(function (stub) { return stub.entry !== entry; });
                // The names it did not make are gone; the later parts complete what it made; then
                // what the page made of a name before stays, as over a part run at launch.
                own.forEach(function (stub) {
                    var now = Object.getOwnPropertyDescriptor(stub.object, stub.name);
                    if (now && now.get === stub.get)
                        delete stub.object[stub.name];
                });
                var after = entry.after;
                entry.after = [];
                after.forEach(function (fn) {
                    try {
                        fn();
                    } catch (e) {
                        if (wg && wg.reportLater)
                            wg.reportLater(e);
                    }
                });
                own.forEach(function (stub, i) {
                    var now = Object.getOwnPropertyDescriptor(stub.object, stub.name);
                    try {
                        if (pages[i] === 'deleted')
                            delete stub.object[stub.name];
                        else if (pages[i])
                            Object.defineProperty(stub.object, stub.name, pages[i]);
                        else if (now && now.set === stub.set)
                            Object.defineProperty(stub.object, stub.name, { set: undefined });
                    } catch (e) {
                        // A name the page made unconfigurable stays as it is.
                    }
                });
                own = null;
            }
        }
        function stand(object, name, enumerable) {
            var was = Object.getOwnPropertyDescriptor(object, name);
            if (was && !was.configurable)
                return;
            var stub = { object: object, name: name, entry: entry, was: was };
            stub.get = function () {
                if (entry.state === 1)
                    return undefined;
                run();
                return object[name];
            };
            stub.set = function (value) {
                if (entry.state === 1) {
                    Object.defineProperty(object, name,
                        { value: value, writable: true, enumerable: true, configurable: true });
                    return;
                }
                run();
                object[name] = value;
            };
            Object.defineProperty(object, name,
                { get: stub.get, set: stub.set, enumerable: was ? was.enumerable : enumerable, configurable: true });
            own.push(stub);
            stubs.push(stub);
        }
        globals.split(' ').forEach(function (word) {
            var mark = word.indexOf('?');
            var path = (mark < 0 ? word : word.substring(0, mark)).split('.');
            var object = word ? pathTarget(path) : null;
            var name = path[path.length - 1];
            if (!object)
                return;
            // "name?" (or "name?Native") only when vesko_native has that class, or the name is there.
            var needs = mark < 0 ? null : word.substring(mark + 1) || name;
            if (needs && !(global.vesko_native && global.vesko_native[needs])
                && !Object.prototype.hasOwnProperty.call(object, name))
                return;
            stand(object, name, enumerable);
        });
        internals.split(' ').forEach(function (name) {
            if (name && wg)
                stand(wg, name, true);
        });
        waiting.push(entry);
    };
}))";

// evaluate(source, url, line): runs a deferred part's text as the part of the built-in script it
// is. An exception is reported as one at launch would be, and does not reach the script that
// touched the name.
JSValueRef evaluateDeferredPart(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    if (argc < 3 || !JSValueIsString(context, argv[0]) || !JSValueIsString(context, argv[1]))
        return JSValueMakeUndefined(context);
    JSStringRef source = JSValueToStringCopy(context, argv[0], nullptr);
    JSStringRef url = JSValueToStringCopy(context, argv[1], nullptr);
    const double line = JSValueToNumber(context, argv[2], nullptr);
    JSValueRef exception = nullptr;
    if (source && url)
        JSEvaluateScript(
            context, source, nullptr, url, line >= 1 && line < 1e9 ? static_cast<int>(line) : 1, &exception);
    if (exception) {
        logPrint(LOG_ERROR, "load %s error", scriptStringToUtf8(url).c_str());
        ScriptEngine::fromContext(context, exception);
    }
    if (source)
        JSStringRelease(source);
    if (url)
        JSStringRelease(url);
    return JSValueMakeUndefined(context);
}

// The assembly tool's line before each part (tools/make_builtin_bundle.py).
constexpr std::string_view kPartLine = "\n// ---- part ";

bool holds(ScriptEngine& engine, const char* condition)
{
    JSGlobalContextRef context = engine.context();
    if (!context)
        return true;
    JSStringRef text = JSStringCreateWithUTF8CString(condition);
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(context, text, nullptr, nullptr, 1, &exception);
    JSStringRelease(text);
    // When in doubt the parts stay: their own guard decides then.
    return exception || !result || JSValueToBoolean(context, result);
}

// Leaves deferred parts for their first use in one engine: the defer function of kDeferHelper,
// made once per launch.
class Deferrer {
public:
    explicit Deferrer(ScriptEngine& engine)
        : m_context(engine.context())
    {
        JSStringRef text = JSStringCreateWithUTF8CString(kDeferHelper);
        JSValueRef exception = nullptr;
        JSValueRef helper = JSEvaluateScript(m_context, text, nullptr, nullptr, 1, &exception);
        JSStringRelease(text);
        if (exception || !helper || !JSValueIsObject(m_context, helper))
            return;
        JSStringRef name = JSStringCreateWithUTF8CString("evaluate");
        JSValueRef arguments[] = { JSContextGetGlobalObject(m_context),
            JSObjectMakeFunctionWithCallback(m_context, name, evaluateDeferredPart) };
        JSStringRelease(name);
        JSValueRef defer = JSObjectCallAsFunction(
            m_context, JSValueToObject(m_context, helper, nullptr), nullptr, 2, arguments, &exception);
        if (exception || !defer || !JSValueIsObject(m_context, defer))
            return;
        m_defer = JSValueToObject(m_context, defer, nullptr);
        JSValueProtect(m_context, m_defer);
    }
    ~Deferrer()
    {
        if (m_defer)
            JSValueUnprotect(m_context, m_defer);
    }
    Deferrer(const Deferrer&) = delete;
    Deferrer& operator=(const Deferrer&) = delete;

    // Makes the stand-ins of `part`, whose text `source` begins on `line` of the script at `url`;
    // false when it could not (the part must run now then).
    bool defer(std::string_view source, const char* url, int line, const DeferredPart& part)
    {
        if (!m_defer)
            return false;
        JSStringRef texts[] = { JSStringCreateWithUTF8CString(std::string(source).c_str()),
            JSStringCreateWithUTF8CString(url), JSStringCreateWithUTF8CString(part.globals),
            JSStringCreateWithUTF8CString(part.internals), JSStringCreateWithUTF8CString(part.kinds) };
        JSValueRef arguments[] = { JSValueMakeString(m_context, texts[0]),
            JSValueMakeString(m_context, texts[1]), JSValueMakeNumber(m_context, line),
            JSValueMakeString(m_context, texts[2]), JSValueMakeBoolean(m_context, part.enumerable),
            JSValueMakeString(m_context, texts[3]), JSValueMakeString(m_context, texts[4]) };
        for (JSStringRef text : texts)
            JSStringRelease(text);
        JSValueRef exception = nullptr;
        JSObjectCallAsFunction(m_context, m_defer, nullptr, 7, arguments, &exception);
        return !exception;
    }

private:
    JSGlobalContextRef m_context;
    JSObjectRef m_defer { nullptr };
};

// Evaluates WebGame.js (`text`, `length` characters followed by a NUL) with the parts that
// `deferred` names left for their first use: the rest runs in pieces between them, each at its
// own lines, and each deferred part gets its stand-ins where it would have run.
void evaluateDeferring(ScriptEngine& engine, Deferrer* deferrer, char* text, size_t length,
    std::span<const DeferredPart* const> deferred)
{
    const std::string_view whole(text, length);
    struct Cut {
        size_t begin;
        size_t end;
        const DeferredPart* part;
    };
    std::vector<Cut> cuts;
    for (const DeferredPart* part : deferred) {
        const std::string header = std::string(kPartLine) + std::string(part->part) + " ----\n";
        const size_t at = whole.find(header);
        if (at == std::string_view::npos)
            continue;
        size_t last = at;
        if (!part->through.empty()) {
            last = whole.find(std::string(kPartLine) + std::string(part->through) + " ----\n", at + 1);
            if (last == std::string_view::npos)
                continue;
        }
        const size_t end = whole.find(kPartLine, last + 1);
        cuts.push_back({ at + 1, end == std::string_view::npos ? length : end, part });
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.begin < b.begin; });
    const char* url = BuiltinBundle::sourceUrl(BuiltinScript::WebGame);
    size_t at = 0;
    int line = 1;
    auto skipTo = [&](size_t end) {
        line += static_cast<int>(std::count(text + at, text + end, '\n'));
        at = end;
    };
    auto evaluateUpTo = [&](size_t end) {
        // The piece ends where a NUL stands for a moment.
        const char kept = text[end];
        text[end] = '\0';
        engine.evaluateBuiltin(text + at, url, line);
        text[end] = kept;
        skipTo(end);
    };
    for (const Cut& cut : cuts) {
        if (cut.begin < at)
            continue;
        evaluateUpTo(cut.begin);
        if (deferrer && holds(engine, cut.part->condition)
            && deferrer->defer(whole.substr(at, cut.end - at), url, line, *cut.part))
            skipTo(cut.end);
        else
            evaluateUpTo(cut.end);
    }
    engine.evaluateBuiltin(text + at, url, line);
}

std::mutex g_aheadMutex;
std::future<std::string> g_ahead;

} // namespace

int BuiltinBundle::inflateBuiltinScripts(std::string& out)
{
    return inflateBuiltinScripts(kBuiltinBundleData, out);
}

int BuiltinBundle::inflateBuiltinScripts(const BuiltinBundleData& data, std::string& out)
{
    out.assign(data.inflatedSize, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &length, data.compressed,
        static_cast<uLong>(data.compressedSize));
    // A stream that ends early would leave zeros behind its end: that is a broken bundle too.
    if (status == Z_OK && length != out.size())
        status = Z_DATA_ERROR;
    if (status != Z_OK)
        out.clear();
    return status;
}

std::string BuiltinBundle::inflate()
{
    return inflate(kBuiltinBundleData);
}

std::string BuiltinBundle::inflate(const BuiltinBundleData& data)
{
    std::string out;
    int status = inflateBuiltinScripts(data, out);
    if (status != Z_OK)
        logPrint(LOG_ERROR, "inflate built-in scripts failed: %s (%d)", zError(status), status);
    return out;
}

std::string_view BuiltinBundle::script(std::string_view inflated, BuiltinScript which)
{
    return script(kBuiltinBundleData, inflated, which);
}

std::string_view BuiltinBundle::script(
    const BuiltinBundleData& data, std::string_view inflated, BuiltinScript which)
{
    const BuiltinBundleData::Entry& entry = entryOf(data, which);
    // The script and the NUL behind it must both lie inside the bundle.
    if (entry.offset > inflated.size() || entry.length >= inflated.size() - entry.offset)
        return {};
    if (inflated[entry.offset + entry.length] != '\0')
        return {};
    return inflated.substr(entry.offset, entry.length);
}

std::string BuiltinBundle::withoutParts(std::string_view script, std::span<const std::string_view> names)
{
    std::string out(script);
    out.resize(leaveOutParts(out.data(), out.size(), names));
    return out;
}

size_t BuiltinBundle::leaveOutParts(char* script, size_t length, std::span<const std::string_view> names)
{
    const std::string_view text(script, length);
    // Each named part runs from its header's line break to the next header's (or the end).
    std::vector<std::pair<size_t, size_t>> ranges;
    for (std::string_view name : names) {
        const std::string header = std::string(kPartLine) + std::string(name) + " ----\n";
        const size_t begin = text.find(header);
        if (begin == std::string_view::npos)
            continue;
        const size_t end = text.find(kPartLine, begin + 1);
        ranges.emplace_back(begin + 1, end == std::string_view::npos ? length : end);
    }
    std::sort(ranges.begin(), ranges.end());
    // The text only moves towards its start (a part's line breaks are never more than the part),
    // so the pages the bundle already has take it, and no second megabyte is touched.
    size_t at = 0;
    size_t to = 0;
    for (const auto& [begin, end] : ranges) {
        if (begin < at)
            continue;
        std::memmove(script + to, script + at, begin - at);
        to += begin - at;
        const auto lines = static_cast<size_t>(std::count(script + begin, script + end, '\n'));
        std::memset(script + to, '\n', lines);
        to += lines;
        at = end;
    }
    std::memmove(script + to, script + at, length - at);
    to += length - at;
    if (to < length)
        script[to] = '\0';
    return to;
}

const char* BuiltinBundle::sourceUrl(BuiltinScript which)
{
    switch (which) {
    case BuiltinScript::QXMLParser:
        return "vesko://native/QXMLParser.js";
    case BuiltinScript::WebGame:
        return "vesko://native/WebGame.js";
    case BuiltinScript::WAGame:
        return "vesko://native/WAGame.js";
    }
    return "";
}

bool BuiltinBundle::evaluateAtLaunch(ScriptEngine& engine, RunMode runMode)
{
    std::string bundle = takeInflatedAhead();
    if (bundle.empty())
        bundle = inflate(kBuiltinBundleData);
    return evaluateInflated(engine, runMode, kBuiltinBundleData, bundle, DeferredParts::AtFirstUse);
}

bool BuiltinBundle::evaluateAtLaunch(
    ScriptEngine& engine, RunMode runMode, const BuiltinBundleData& data, DeferredParts deferred)
{
    std::string bundle = inflate(data);
    return evaluateInflated(engine, runMode, data, bundle, deferred);
}

void BuiltinBundle::inflateAhead()
{
    std::lock_guard lock(g_aheadMutex);
    if (g_ahead.valid())
        return;
    try {
        g_ahead = std::async(std::launch::async, [] {
            std::string out;
            inflateBuiltinScripts(kBuiltinBundleData, out);
            return out;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the launch inflates the bundle itself.
    }
}

std::string BuiltinBundle::takeInflatedAhead()
{
    std::future<std::string> ahead;
    {
        std::lock_guard lock(g_aheadMutex);
        ahead = std::move(g_ahead);
    }
    return ahead.valid() ? ahead.get() : std::string();
}

bool BuiltinBundle::evaluateInflated(ScriptEngine& engine, RunMode runMode, const BuiltinBundleData& data,
    std::string& bundle, DeferredParts deferred)
{
    if (bundle.empty())
        return false;
    // script() has checked that a NUL ends each script inside the bundle.
    auto evaluate = [&](BuiltinScript which) {
        const std::string_view text = script(data, bundle, which);
        if (!text.empty())
            engine.evaluateBuiltin(text.data(), sourceUrl(which));
    };
    if (runMode != RunMode::Package) {
        std::optional<Deferrer> deferrer;
        if (deferred == DeferredParts::AtFirstUse)
            deferrer.emplace(engine);
        const std::string_view parser = script(data, bundle, BuiltinScript::QXMLParser);
        if (!deferrer || !deferrer->defer(parser, sourceUrl(BuiltinScript::QXMLParser), 1, kDeferredParser))
            evaluate(BuiltinScript::QXMLParser);
        std::vector<std::string_view> leftOut;
        for (const GuardedParts& guarded : kGuardedParts) {
            if (!holds(engine, guarded.condition))
                leftOut.insert(leftOut.end(), guarded.parts.begin(), guarded.parts.end());
        }
        const std::string_view webgame = script(data, bundle, BuiltinScript::WebGame);
        if (!webgame.empty()) {
            // Only WebGame.js's own characters change; the other scripts stay as they are.
            char* text = bundle.data() + (webgame.data() - bundle.data());
            size_t length = webgame.size();
            if (!leftOut.empty())
                length = leaveOutParts(text, length, leftOut);
            std::vector<const DeferredPart*> later;
            if (deferrer) {
                for (const DeferredPart& part : kDeferredParts) {
                    if (!part.webOnly || runMode == RunMode::Web)
                        later.push_back(&part);
                }
            }
            evaluateDeferring(engine, deferrer ? &*deferrer : nullptr, text, length, later);
        }
    }
    if (runMode == RunMode::Package || runMode == RunMode::PackageWithPage)
        evaluate(BuiltinScript::WAGame);
    return true;
}

} // namespace vesko
