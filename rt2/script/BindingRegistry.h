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
    Count,
};

using BindingHook
    = std::function<void(JSContextRef context, JSObjectRef target, const ScriptEngineHost& host)>;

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
};

} // namespace vesko
