#include "rt2/script/builtin/BuiltinBundle.h"

#include <JavaScriptCore/JavaScript.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>
#include <zlib.h>

#include "rt2/core/Log.h"
#include "rt2/script/ScriptEngine.h"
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
};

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
    return evaluateInflated(engine, runMode, kBuiltinBundleData, bundle);
}

bool BuiltinBundle::evaluateAtLaunch(ScriptEngine& engine, RunMode runMode, const BuiltinBundleData& data)
{
    std::string bundle = inflate(data);
    return evaluateInflated(engine, runMode, data, bundle);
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

bool BuiltinBundle::evaluateInflated(
    ScriptEngine& engine, RunMode runMode, const BuiltinBundleData& data, std::string& bundle)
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
            if (!leftOut.empty())
                leaveOutParts(text, webgame.size(), leftOut);
            engine.evaluateBuiltin(text, sourceUrl(BuiltinScript::WebGame));
        }
    }
    if (runMode == RunMode::Package || runMode == RunMode::PackageWithPage)
        evaluate(BuiltinScript::WAGame);
    return true;
}

} // namespace vesko
