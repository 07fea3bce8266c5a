/*
 * Gives each runtime option a namespace-scope spec and one list of pointers that lookup, checking
 * and help all walk. accepts judges a value by the option's kind, and acceptedValues turns the
 * same kind and limits into the phrase used by both error messages and help, so a changed range or
 * choice shows up in both.
 */
#include "rt2/core/RuntimeOptionTable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace vesko {

namespace {

using Kind = RuntimeOptionSpec::Kind;

// The cast to unsigned char keeps tolower defined for bytes above 127; strings of different
// lengths are unequal before any byte is compared.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

namespace option {
// Fields follow the struct's order: key, kind, printed default, meaning, minimum, maximum,
// choices, unset text; trailing fields left out keep their member defaults.
const RuntimeOptionSpec nativeGLBatch { "nativeGLBatch", Kind::Flag, "NO",
    "carry the page's WebGL and 2D canvas calls as one command stream per frame (GLBatch)", 0, 0, {}, "NO" };
const RuntimeOptionSpec nativeRender { "nativeRender", Kind::Flag, "YES",
    "offer the native display-list renderer to the page", 0, 0, {}, "NO" };
const RuntimeOptionSpec webglAntialias { "webglAntialias", Kind::Flag, "YES",
    "give WebGL canvases that ask for antialias a multisampled drawing buffer; NO gives a plain one", 0, 0,
    {}, "YES" };
// The unset text "0" lies outside 1 to 65536, so it can only mean nothing was set; --option with 0
// is rejected.
const RuntimeOptionSpec imageDecodeBudgetMB { "imageDecodeBudgetMB", Kind::Integer, "256",
    "the largest decoded image a page may load, in MB; larger ones fail with onerror", 1, 65536, {}, "0" };
const RuntimeOptionSpec fileSystemQuotaMB { "fileSystemQuotaMB", Kind::Integer, "the runtime's quota",
    "what the file-system API's user folder may hold, in MB", 1, 1048576, {}, "0" };
// Up to what a 64-bit count of bytes holds in megabytes.
const RuntimeOptionSpec indexedDBQuotaMB { "indexedDBQuotaMB", Kind::Integer, "the runtime's quota",
    "what indexedDB may store, in MB", 1, (1LL << 40) - 1 };
const RuntimeOptionSpec indexedDBReserveMB { "indexedDBReserveMB", Kind::Integer, "the runtime's reserve",
    "memory kept for the values of one indexedDB write, in MB (0: none)", 0, 1024 };
const RuntimeOptionSpec messageCloneLimitMB { "messageCloneLimitMB", Kind::Integer,
    "an eighth of the machine's memory, 256 to 2047",
    "the most one message's copy (postMessage, structuredClone) may take, in MB; larger ones throw a "
    "DataCloneError",
    1, 1048576, {}, "0" };
// As a Choice only the exact texts pass: "01" and " 1" are rejected even though they parse as 1.
const RuntimeOptionSpec runtimeMode { "runtime.mode", Kind::Choice, "0 (a package says its own)",
    "how the game is got: 0 a web page, 1 and 2 the mini-game package modes (a .zip)", 0, 0,
    { "0", "1", "2" }, "0" };
const RuntimeOptionSpec defaultOrientation { "defaultOrientation", Kind::Choice, "0",
    "1 keeps a package's own orientation setting from turning the screen", 0, 0, { "0", "1" }, "0" };
// The runner takes seconds; the host stores them as the milliseconds the download is given.
const RuntimeOptionSpec loadingTimeout { "loadingTimeout", Kind::Integer, "0",
    "seconds the start page's download may take (0: the network's own limit)", 0, 3600, {}, "0" };
const RuntimeOptionSpec defaultTimeout { "defaultTimeout", Kind::Integer, "0",
    "milliseconds a request of the page may take before it fails (0: no limit of its own)", 0, 3600000 };
const RuntimeOptionSpec transparent { "transparent", Kind::Flag, "NO",
    "a game view that shows what is behind it where it draws nothing", 0, 0, {}, "NO" };
const RuntimeOptionSpec pageLayout { "pageLayout", Kind::Choice, "game",
    "game shows the page's first canvas over the whole screen; document lays the page out as a browser "
    "window does (canvases, images and boxes in the page's flow, at their CSS sizes)",
    0, 0, { "game", "document" }, "game" };
const RuntimeOptionSpec jsConsole { "jsConsole", Kind::Flag, "NO",
    "show the page's console lines on the screen, over the game", 0, 0, {}, "NO" };
const RuntimeOptionSpec jsConsoleNoLogcat { "jsConsole.noLogcat", Kind::Flag, "NO",
    "keep the page's console lines out of the log", 0, 0, {}, "NO" };
// A Choice, not a Flag, so only lower-case true and false pass and YES fails; its unset text stays
// empty.
const RuntimeOptionSpec logToFile { "logToFile", Kind::Choice, "false",
    "also write the log to log/log.txt in the work folder", 0, 0, { "true", "false" } };
// 1 is the logo alone, 2 keeps the GL objects alone, 3 both.
const RuntimeOptionSpec veskoLogo { "vesko.logo", Kind::Integer, "0",
    "the splash: bit 1 shows the logo, bit 2 keeps its GL objects after the fade", 0, 3, {}, "0" };
const RuntimeOptionSpec fpsLogTime { "fps.logTime", Kind::Integer, "30",
    "seconds between the frame-rate board's log lines", 0, 86400, {}, "30" };
const RuntimeOptionSpec frameworkVersion { "vesko.frameworkVersion", Kind::Text, "none",
    "the game framework's version, shown beside the runtime's on the frame-rate board" };
const RuntimeOptionSpec systemLanguage { "systemLanguage", Kind::Text, "the system's",
    "the language the page reads as the system's" };
const RuntimeOptionSpec localStorageDb { "localStorageDb", Kind::Text, "a store of the game's own",
    "a database file that holds localStorage" };
const RuntimeOptionSpec cachePath { "cachePath", Kind::Text, "the runtime's",
    "the folder of the HTTP cache" };
const RuntimeOptionSpec assetsRoot { "assetsRoot", Kind::Text, "none",
    "a local folder served in place of the game's remote assets" };
const RuntimeOptionSpec preloadPath { "preloadPath", Kind::Text, "none",
    "a folder of files preloaded into the HTTP cache" };
const RuntimeOptionSpec wxGameId { "wx.gameId", Kind::Text, "none",
    "the mini-game's id, filled into wx.packHost" };
const RuntimeOptionSpec wxPackHost { "wx.packHost", Kind::Text, "none",
    "where a mini-game's sub-packages are downloaded from" };
const RuntimeOptionSpec wxPluginPath { "wx.pluginPath", Kind::Text, "none",
    "a plugin package a mini-game may load" };
const RuntimeOptionSpec wxIdentification { "wx.identification", Kind::Text, "the URL's host",
    "what a package game's storage is kept under" };
} // namespace option

const std::vector<const RuntimeOptionSpec*>& runtimeOptionTable()
{
    using namespace option;
    // A function-local static, built once on the first call even with several threads; this order
    // is both the help order and the search order.
    static const std::vector<const RuntimeOptionSpec*> table = { &nativeGLBatch, &nativeRender,
        &webglAntialias, &imageDecodeBudgetMB, &fileSystemQuotaMB, &indexedDBQuotaMB, &indexedDBReserveMB,
        &messageCloneLimitMB, &runtimeMode, &defaultOrientation, &loadingTimeout, &defaultTimeout,
        &transparent, &pageLayout, &jsConsole, &jsConsoleNoLogcat, &logToFile, &veskoLogo, &fpsLogTime,
        &frameworkVersion, &systemLanguage, &localStorageDb, &cachePath, &assetsRoot, &preloadPath, &wxGameId,
        &wxPackHost, &wxPluginPath, &wxIdentification };
    return table;
}

const RuntimeOptionSpec* findRuntimeOption(std::string_view key)
{
    // Exact, case-sensitive key match; keys are unique, so the first hit is the only one.
    for (const RuntimeOptionSpec* option : runtimeOptionTable()) {
        if (option->key == key)
            return option;
    }
    return nullptr;
}

bool RuntimeOptionSpec::accepts(std::string_view value) const
{
    switch (kind) {
    case Kind::Flag:
        // "yes", "False" and "1" pass; "on" and "" do not.
        for (std::string_view word : { "YES", "NO", "TRUE", "FALSE", "1", "0" }) {
            if (equalsIgnoringCase(value, word))
                return true;
        }
        return false;
    case Kind::Integer: {
        // strtoll needs a NUL-terminated text, which a string_view need not be.
        const std::string text(value);
        char* end = nullptr;
        // Cleared first so ERANGE comes from this call alone: "99999999999999999999" is clamped to
        // LLONG_MAX but still rejected.
        errno = 0;
        const long long number = std::strtoll(text.c_str(), &end, 10);
        // strtoll skips leading blanks and stops at a non-digit, so these checks reject "", " 5",
        // "5x" and "5 "; then the range applies: "3" passes for vesko.logo and "4" fails.
        return !text.empty() && !std::isspace(static_cast<unsigned char>(text[0])) && *end == '\0'
            && errno == 0 && number >= minimum && number <= maximum;
    }
    case Kind::Choice:
        return std::find(choices.begin(), choices.end(), value) != choices.end();
    case Kind::Text:
        // The empty string passes too.
        return value.find_first_of("\r\n") == std::string_view::npos;
    }
    return false;
}

std::string acceptedValues(const RuntimeOptionSpec& option)
{
    switch (option.kind) {
    case Kind::Flag:
        // Only the two main spellings are named, though accepts also takes TRUE, FALSE, 1 and 0.
        return "YES or NO";
    case Kind::Integer:
        return "a whole number from " + std::to_string(option.minimum) + " to "
            + std::to_string(option.maximum);
    case Kind::Choice: {
        std::string text;
        // {"0", "1", "2"} gives "0, 1 or 2", two choices give "game or document", and none gives
        // "".
        for (size_t i = 0; i < option.choices.size(); ++i) {
            if (i)
                text += i + 1 == option.choices.size() ? " or " : ", ";
            text += option.choices[i];
        }
        return text;
    }
    case Kind::Text:
        return "any text";
    }
    return "";
}

bool checkRuntimeOption(std::string_view key, std::string_view value, std::string& error)
{
    const RuntimeOptionSpec* option = findRuntimeOption(key);
    if (!option) {
        error = "--option: unknown option \"" + std::string(key) + "\" (--help-options lists them)";
        return false;
    }
    if (!option->accepts(value)) {
        // Key jsConsole with "maybe" gives: --option jsConsole: "maybe" is not accepted; it takes
        // YES or NO.
        error = "--option " + std::string(key) + ": \"" + std::string(value) + "\" is not accepted; it takes "
            + acceptedValues(*option);
        return false;
    }
    return true;
}

std::string runtimeOptionsHelp()
{
    std::string text = "runtime options (--option key=value):\n";
    // Three lines per option: the key indented two spaces, then the meaning and the "takes ...;
    // default ..." line, each indented six.
    for (const RuntimeOptionSpec* option : runtimeOptionTable()) {
        text += "  " + std::string(option->key) + "\n";
        text += "      " + std::string(option->meaning) + "\n";
        text += "      takes " + acceptedValues(*option) + "; default " + std::string(option->defaultValue)
            + "\n";
    }
    return text;
}

} // namespace vesko
