#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <string>

namespace vesko {

class ScriptEngine;

// The interception of the script console: console.debug, info, log, warn and error are replaced
// by native functions that write to the native log, forward to the console functions they
// replaced (development builds), and add records to the on-screen console.
class ScriptConsole {
public:
    enum Level : int { Debug = 0, Info, Log, Warn, Error, LevelCount };

    explicit ScriptConsole(ScriptEngine& engine);
    ~ScriptConsole(); // unprotects the console and the saved functions
    ScriptConsole(const ScriptConsole&) = delete;
    ScriptConsole& operator=(const ScriptConsole&) = delete;

    // Replaces the five functions of `console`; does nothing when a console is installed already.
    void install(JSContextRef context, JSObjectRef console);

    void write(int level, JSContextRef context, JSObjectRef thisObject, size_t argc, const JSValueRef argv[]);

    // Where a console call was made in the page's scripts.
    struct CallSite {
        std::string url;
        int line { 0 };
        int column { 0 };
    };
    // Whether console calls find where they were made (a stack walk each, so only when a host
    // keeps the lines with their source, as the runner's report does). Any thread.
    static void setLocateCalls(bool on);
    // The call whose line is being written to the log on this thread, for a log sink that wants
    // its source; null outside such a call, when locating is off or the place is unknown.
    static const CallSite* currentCallSite();

    bool logToSystem { true };
    bool forwardToInspector { false };
    bool showOnScreen { false };

private:
    ScriptEngine& m_engine;
    JSGlobalContextRef m_context { nullptr };
    JSObjectRef m_console { nullptr };
    JSObjectRef m_saved[LevelCount] {};
};

} // namespace vesko
