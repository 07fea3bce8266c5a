#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <functional>
#include <string>

namespace vesko {

struct ScriptEngineHost;

// Where a binding table is installed during engine start, in this order. The engine runs the
// hooks of each slot in the order they were added; each adds its classes or functions to the
// target object (vesko_native).
enum class BindingSlot : int {
    NativeFunctions, // the functions of vesko_native itself
    DomParser, // skipped in run mode 1
    DomNodes,
    ImageAndCanvas2D,
    TextInput,
    FileSystemAndWebSocket,
    Media,
    IndexedDB,
    WebGL,
    NativeRenderer,
    Workers,
    Count,
};

using BindingHook
    = std::function<void(JSContextRef context, JSObjectRef target, const ScriptEngineHost& host)>;
// Runs when the engine lets go of its context, before the context is released: for bindings that
// keep threads or protected values of that context beyond the calls that made them.
using TeardownHook = std::function<void(JSContextRef context)>;

// The ordered table of binding registrations. Each library adds its hooks once (before the
// engine starts), so that the engine installs every class without knowing it.
class BindingRegistry {
public:
    // Adds `hook` under `name`; a hook already added under that name is replaced in place.
    static void add(BindingSlot slot, std::string name, BindingHook hook);
    static bool remove(const std::string& name);
    static bool contains(const std::string& name);

    // Runs the hooks of `slot` in order.
    static void run(BindingSlot slot, JSContextRef context, JSObjectRef target, const ScriptEngineHost& host);

    // Adds `hook` under `name` (replacing one of that name); runTeardown runs them in order.
    static void addTeardown(std::string name, TeardownHook hook);
    static void runTeardown(JSContextRef context);
};

} // namespace vesko
