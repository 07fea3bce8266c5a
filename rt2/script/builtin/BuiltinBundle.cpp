#include "rt2/script/builtin/BuiltinBundle.h"

#include <future>
#include <mutex>
#include <system_error>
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
    return evaluateInflated(engine, runMode, data, inflate(data));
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
    ScriptEngine& engine, RunMode runMode, const BuiltinBundleData& data, const std::string& bundle)
{
    if (bundle.empty())
        return false;
    auto evaluate = [&](BuiltinScript which) {
        engine.evaluateNoResult(script(data, bundle, which), sourceUrl(which), 0);
    };
    if (runMode != RunMode::Package) {
        evaluate(BuiltinScript::QXMLParser);
        evaluate(BuiltinScript::WebGame);
    }
    if (runMode == RunMode::Package || runMode == RunMode::PackageWithPage)
        evaluate(BuiltinScript::WAGame);
    return true;
}

} // namespace vesko
