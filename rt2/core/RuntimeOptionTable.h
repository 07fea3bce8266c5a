#pragma once

#include <string>
#include <string_view>
#include <vector>

// The runtime's options, one table: each key with the values it accepts, what it means, the
// default a user of the runner gets and the text the runtime reads when nothing set the key.
// The runtime reads every option through an entry of this table (RuntimeOptions::flag(entry),
// and the hosts' option readers with entry.key), the runner checks `--option key=value` against
// it before anything starts, and `--help-options` prints it.
namespace vesko {

struct RuntimeOptionSpec {
    enum class Kind {
        // YES or NO (also TRUE, FALSE, 1, 0, in any case): what parseOptionFlag reads.
        Flag,
        // A whole number from `minimum` to `maximum`.
        Integer,
        // One of `choices`.
        Choice,
        // Any text on one line.
        Text,
    };
    std::string_view key;
    Kind kind;
    // What a run of the runner gets when the option is not given, as the list says it (the host
    // sets some options itself: the native renderer is on there).
    std::string_view defaultValue;
    std::string_view meaning;
    long long minimum { 0 };
    long long maximum { 0 };
    std::vector<std::string_view> choices {};
    // The text the runtime reads when nothing set the key ("0" for a number whose 0 means the
    // runtime's own value).
    std::string_view unset {};

    // Whether `value` is one this option takes.
    bool accepts(std::string_view value) const;
};

namespace option {
extern const RuntimeOptionSpec nativeGLBatch;
extern const RuntimeOptionSpec nativeRender;
extern const RuntimeOptionSpec webglAntialias;
extern const RuntimeOptionSpec imageDecodeBudgetMB;
extern const RuntimeOptionSpec fileSystemQuotaMB;
extern const RuntimeOptionSpec indexedDBQuotaMB;
extern const RuntimeOptionSpec indexedDBReserveMB;
extern const RuntimeOptionSpec messageCloneLimitMB;
extern const RuntimeOptionSpec runtimeMode;
extern const RuntimeOptionSpec defaultOrientation;
extern const RuntimeOptionSpec loadingTimeout;
extern const RuntimeOptionSpec defaultTimeout;
extern const RuntimeOptionSpec transparent;
extern const RuntimeOptionSpec pageLayout;
extern const RuntimeOptionSpec jsConsole;
extern const RuntimeOptionSpec jsConsoleNoLogcat;
extern const RuntimeOptionSpec logToFile;
extern const RuntimeOptionSpec veskoLogo;
extern const RuntimeOptionSpec fpsLogTime;
extern const RuntimeOptionSpec frameworkVersion;
extern const RuntimeOptionSpec systemLanguage;
extern const RuntimeOptionSpec localStorageDb;
extern const RuntimeOptionSpec cachePath;
extern const RuntimeOptionSpec assetsRoot;
extern const RuntimeOptionSpec preloadPath;
extern const RuntimeOptionSpec wxGameId;
extern const RuntimeOptionSpec wxPackHost;
extern const RuntimeOptionSpec wxPluginPath;
extern const RuntimeOptionSpec wxIdentification;
} // namespace option

// Every option, in the order --help-options lists them.
const std::vector<const RuntimeOptionSpec*>& runtimeOptionTable();

// The option named `key`; null when there is none.
const RuntimeOptionSpec* findRuntimeOption(std::string_view key);

// What `option` accepts, as the error messages and the list say it ("YES or NO", "0 to 4096").
std::string acceptedValues(const RuntimeOptionSpec& option);

// False with the reason, naming the key and what it accepts, for an unknown key or a value the
// key does not take.
bool checkRuntimeOption(std::string_view key, std::string_view value, std::string& error);

// The table as --help-options prints it.
std::string runtimeOptionsHelp();

} // namespace vesko
