#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vesko {

class NativeContext;

// The message channel between the game's scripts and the host application.
//
// Script to host: a JSON text {"functionName", "value"} is looked up in a process-wide
// registry of host functions, and the function runs later on the main queue with the value
// text. The runtime's own reports ("@onState", "@onError", "@onJSError", ...) take the same
// path. Host to script: a call is queued on the task system's main-thread queue and reaches
// the script function "invokeCallback" of vesko_native at the next drain. Every
// registration, call and reset is announced to host observers with the notification
// "VeskoExCall2017N2" {"op", "name", "value"}. Main thread only.
class ExternalInterface {
public:
    using HostFunction = std::function<void(const std::string& value)>;

    static constexpr const char* kNotificationName = "VeskoExCall2017N2";

    // The body of vesko_native.sendInfoToPlugin. A message that is not a JSON object with a
    // text "functionName" is refused like one with an empty name. In debug mode the call is
    // logged with at most 256 bytes of its name and value.
    static void handleJSCall(std::string_view json);
    // Runs the registered function of `name` on the main queue; an unknown name is logged.
    static void callNative(std::string_view name, std::string_view value);
    // Registers (or replaces) a host function; names with '|' are refused. False when refused.
    static bool addFunction(std::string_view name, HostFunction function);
    static bool hasFunction(std::string_view name);
    // Empties the registry (only the player's destroy does this).
    static void reset();

    // Queues a host-to-script call for the next drain of the main-thread queue.
    static void callJS(std::string_view name, std::string_view value, NativeContext* context);
    // Calls vesko_native.invokeCallback with {"functionName", "value"} at once.
    static void invokeCallback(std::string_view name, std::string_view value, NativeContext* context);
    // An "RTGlobalEvent" to the script, at once; `dataJson` may be null.
    static void sendGlobalEvent(std::string_view command, const char* dataJson);

    // The runtime's reports to the host.
    static void reportState(std::string_view state);
    // From the loader's result JSON {"url", "code", ...}: {"error":"load","url":...,"code":"<n>"}.
    // Nothing for an empty text.
    static void reportLoadError(std::string_view loaderJson);
    static void reportJSError(std::string_view text);
    // "@onResourceError" {"url", "status", "error", "initiator"}: a resource of the page did
    // not load. Only to a host that listens for it: most hosts hear of the page's own failures
    // through "@onError" alone.
    static void reportResourceError(
        std::string_view url, long status, std::string_view error, std::string_view initiator);

    // The "@onError" value of a load error, as reportLoadError sends it ("" without data).
    static std::string makeLoadErrorJson(std::string_view loaderJson);
};

} // namespace vesko
