#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rt2/core/RunMode.h"
#include "rt2/core/RuntimeOptionTable.h"

namespace vesko {

class CoreObject;

// What the script engine needs from the runtime that owns it. The native context fills it when
// it creates the engine; every member may stay empty, which gives the stated default.
struct ScriptEngineHost {
    // The runtime option of `key`, or nothing when the key is not set.
    std::function<std::optional<std::string>(std::string_view key)> option;
    // The run mode ("runtime.mode"): 0 for the web game of this app, 1 and 2 for mini-games.
    RunMode runMode { RunMode::Web };
    // The debug switch of the runtime ("internal" is set on vesko_native only then).
    bool debugMode { false };
    // A development build forwards console calls to the engine's own console functions and sets
    // "jsinspector".
    bool developmentBuild { false };

    // Reports to the host through the ExternalInterface bridge ("@onJSError", "@enableConsole").
    std::function<void(std::string_view name, std::string_view value)> reportToHost;
    // A line for the FPS board's log (type 2 for errors).
    std::function<void(int type, std::string_view text)> fpsBoardLog;
    // A JSON record for the player's on-screen console.
    std::function<void(std::string_view json)> addConsoleLog;
    // Tells the native context whether the native renderer is on.
    std::function<void(bool on)> setNativeRender;

    // The native context's text input and page parser, published on vesko_native after the
    // bindings are registered; null when there is none.
    std::function<CoreObject*()> textInput;
    std::function<CoreObject*()> domParser;

    // `require` and external page scripts: the local file of a script URL or path (default: the
    // path itself), and its text in the charset the cache recorded (default: the file's bytes).
    // Nothing when the file does not exist.
    std::function<std::string(std::string_view path)> scriptLocalPath;
    std::function<std::optional<std::string>(std::string_view localPath, std::string_view path)> readScript;

    // Flags read as flags are true for "YES" or "TRUE" in any case, or "1"; an option nothing
    // set reads as the table's text for it.
    bool optionFlag(const RuntimeOptionSpec& flag) const;
};

} // namespace vesko
