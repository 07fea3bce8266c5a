/*
 * Holds the table of runtime options that --option accepts, and the checks built on it.
 * runnerOptions builds the table on its first call, and findRunnerOption, checkRunnerOption and
 * runnerOptionsHelp all read that same vector. An option added to the table is therefore found,
 * checked and listed with no other change. acceptedValues turns an entry's kind and limits into
 * the wording that both the error messages and the help text use.
 */
#include "app/RunnerOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

using Kind = RunnerOption::Kind;

// Compares byte by byte through tolower on unsigned char, so only letters the C locale folds match
// across case; the size check comes first so std::equal never reads past the end of b.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

const std::vector<RunnerOption>& runnerOptions()
{
    // Defaults are those the runtime uses when the option is not given.
    static const std::vector<RunnerOption> options = {
        { "nativeGLBatch", Kind::Flag, "NO",
            "carry the page's WebGL and 2D canvas calls as one command stream per frame (GLBatch)" },
        { "nativeRender", Kind::Flag, "YES", "offer the native display-list renderer to the page" },
        { "webglAntialias", Kind::Flag, "YES",
            "give WebGL canvases that ask for antialias a multisampled drawing buffer; NO gives a "
            "plain one" },
        { "imageDecodeBudgetMB", Kind::Integer, "256",
            "the largest decoded image a page may load, in MB; larger ones fail with onerror", 1, 65536 },
        { "fileSystemQuotaMB", Kind::Integer, "the runtime's quota",
            "what the file-system API's user folder may hold, in MB", 1, 1048576 },
        { "indexedDBQuotaMB", Kind::Integer, "the runtime's quota", "what indexedDB may store, in MB", 1,
            1048576 },
        { "indexedDBReserveMB", Kind::Integer, "the runtime's reserve",
            "memory kept for the values of one indexedDB write, in MB (0: none)", 0, 1024 },
        { "runtime.mode", Kind::Choice, "0 (a package says its own)",
            "how the game is got: 0 a web page, 1 and 2 the mini-game package modes (a .zip)", 0, 0,
            { "0", "1", "2" } },
        { "defaultOrientation", Kind::Choice, "0",
            "1 keeps a package's own orientation setting from turning the screen", 0, 0, { "0", "1" } },
        { "loadingTimeout", Kind::Integer, "0",
            "seconds the start page's download may take (0: the network's own limit)", 0, 3600 },
        { "defaultTimeout", Kind::Integer, "0",
            "milliseconds a request of the page may take before it fails (0: no limit of its own)", 0,
            3600000 },
        { "transparent", Kind::Flag, "NO",
            "a game view that shows what is behind it where it draws nothing" },
        { "jsConsole", Kind::Flag, "NO", "show the page's console lines on the screen, over the game" },
        { "jsConsole.noLogcat", Kind::Flag, "NO", "keep the page's console lines out of the log" },
        { "logToFile", Kind::Choice, "false", "also write the log to log/log.txt in the work folder", 0, 0,
            { "true", "false" } },
        { "vesko.logo", Kind::Integer, "0",
            "the splash: bit 1 shows the logo, bit 2 keeps its GL objects after the fade", 0, 3 },
        { "fps.logTime", Kind::Integer, "30", "seconds between the frame-rate board's log lines", 0, 86400 },
        { "systemLanguage", Kind::Text, "the system's", "the language the page reads as the system's" },
        { "localStorageDb", Kind::Text, "a store of the game's own",
            "a database file that holds localStorage" },
        { "cachePath", Kind::Text, "the runtime's", "the folder of the HTTP cache" },
        { "assetsRoot", Kind::Text, "none", "a local folder served in place of the game's remote assets" },
        { "preloadPath", Kind::Text, "none", "a folder of files preloaded into the HTTP cache" },
        { "wx.gameId", Kind::Text, "none", "the mini-game's id, filled into wx.packHost" },
        { "wx.packHost", Kind::Text, "none", "where a mini-game's sub-packages are downloaded from" },
        { "wx.pluginPath", Kind::Text, "none", "a plugin package a mini-game may load" },
        { "wx.identification", Kind::Text, "the URL's host", "what a package game's storage is kept under" },
    };
    return options;
}

const RunnerOption* findRunnerOption(std::string_view key)
{
    // A linear scan with an exact, case-sensitive match on the key; the first entry with that key
    // is returned.
    for (const RunnerOption& option : runnerOptions()) {
        if (option.key == key)
            return &option;
    }
    return nullptr;
}

std::string acceptedValues(const RunnerOption& option)
{
    switch (option.kind) {
    case Kind::Flag:
        return "YES or NO";
    case Kind::Integer:
        return "a whole number from " + std::to_string(option.minimum) + " to "
            + std::to_string(option.maximum);
    // Joins with commas and puts "or" before the last choice: {"0","1","2"} gives "0, 1 or 2", two
    // choices give "true or false", and a single choice stands alone.
    case Kind::Choice: {
        std::string text;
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
    // Reached only for a kind value outside the enumeration.
    return "";
}

bool checkRunnerOption(std::string_view key, std::string_view value, std::string& error)
{
    const RunnerOption* option = findRunnerOption(key);
    if (!option) {
        error = "--option: unknown option \"" + std::string(key) + "\" (--help-options lists them)";
        return false;
    }
    bool accepted = false;
    switch (option->kind) {
    case Kind::Flag:
        // ORs the six words together, so a value matching any of them in any letter case passes:
        // "yes", "False" and "1" all do.
        for (std::string_view word : { "YES", "NO", "TRUE", "FALSE", "1", "0" })
            accepted = accepted || equalsIgnoringCase(value, word);
        break;
    case Kind::Integer: {
        const std::string text(value);
        char* end = nullptr;
        // strtoll reports overflow only through errno, so errno is cleared first; a value past the
        // long long range sets ERANGE and is refused.
        errno = 0;
        const long long number = std::strtoll(text.c_str(), &end, 10);
        // strtoll skips leading whitespace and stops at the first non-digit, so both are checked
        // by hand: " 5" and "5x" are refused, while "+5" passes. The range check then keeps 70000
        // out of imageDecodeBudgetMB, whose range is 1 to 65536.
        accepted = !text.empty() && !std::isspace(static_cast<unsigned char>(text[0])) && *end == '\0'
            && errno == 0 && number >= option->minimum && number <= option->maximum;
        break;
    }
    case Kind::Choice:
        // An exact match against the listed strings: for logToFile, "TRUE" is refused while "true"
        // passes.
        accepted = std::find(option->choices.begin(), option->choices.end(), value) != option->choices.end();
        break;
    case Kind::Text:
        // A carriage return or line feed is the only thing refused, which keeps each value on one
        // line.
        accepted = value.find_first_of("\r\n") == std::string_view::npos;
        break;
    }
    if (!accepted) {
        error = "--option " + std::string(key) + ": \"" + std::string(value) + "\" is not accepted; it takes "
            + acceptedValues(*option);
        return false;
    }
    return true;
}

std::string runnerOptionsHelp()
{
    // Each option takes three lines: its key indented by two spaces, then its meaning, and then
    // what it takes and its default, both indented by six.
    std::string text = "runtime options (--option key=value):\n";
    for (const RunnerOption& option : runnerOptions()) {
        text += "  " + std::string(option.key) + "\n";
        text += "      " + std::string(option.meaning) + "\n";
        text += "      takes " + acceptedValues(option) + "; default " + std::string(option.defaultValue)
            + "\n";
    }
    return text;
}
