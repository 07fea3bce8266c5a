#include "rt2/core/runtime/ExternalInterface.h"

#include <map>
#include <memory>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Log.h"
#include "rt2/core/LogRedaction.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/core/runtime/NativeContext.h"

namespace vesko {

namespace {

using Registry = std::map<std::string, std::shared_ptr<ExternalInterface::HostFunction>, std::less<>>;

Registry& registry()
{
    static Registry functions;
    return functions;
}

void announce(std::string_view op, std::string_view name, std::string_view value)
{
    platform::JsonValue info = platform::JsonValue::object();
    info.set("op", std::string(op));
    info.set("name", std::string(name));
    info.set("value", std::string(value));
    platform::NotificationCenter::defaultCenter().post(ExternalInterface::kNotificationName, nullptr, info);
}

bool debugMode()
{
    NativeContext* context = NativeContext::current();
    return context && context->isDebug();
}

// Debug lines show at most this much of a name or value: a host value can be a whole save
// game, and the log is for reading.
constexpr size_t kDebugTextLimit = 256;

// The first kDebugTextLimit bytes of `text`, cut at a character boundary.
std::string_view debugText(std::string_view text)
{
    if (text.size() <= kDebugTextLimit)
        return text;
    size_t end = kDebugTextLimit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// A debug line of a call: its name and its value with secret values masked (a host's value
// often carries the player's token), each cut to kDebugTextLimit bytes.
void logCall(const char* direction, std::string_view name, std::string_view value)
{
    std::string safeValue = redactText(value);
    std::string_view shownName = debugText(name);
    std::string_view shownValue = debugText(safeValue);
    logPrint(LOG_INFO, "External: %s -> %.*s(%.*s)", direction, static_cast<int>(shownName.size()),
        shownName.data(), static_cast<int>(shownValue.size()), shownValue.data());
}

// A JSON string literal of `text`.
std::string quoted(std::string_view text)
{
    return platform::JsonValue(text).serialize();
}

} // namespace

void ExternalInterface::handleJSCall(std::string_view json)
{
    // A message that is not an object with text members is treated like one without a name.
    std::string name;
    std::string value;
    if (auto message = platform::JsonValue::parse(json); message && message->isObject()) {
        name = (*message)["functionName"].asString();
        value = (*message)["value"].asString();
    }
    if (debugMode())
        logCall("ToNative", name, value);
    if (name.empty()) {
        logPrint(LOG_ERROR, "ExternalInterface: length of functionName is 0.");
        return;
    }
    callNative(name, value);
}

void ExternalInterface::callNative(std::string_view name, std::string_view value)
{
    auto it = registry().find(name);
    if (it == registry().end()) {
        logPrint(LOG_WARNING, "%.*s is not found.", static_cast<int>(name.size()), name.data());
        return;
    }
    announce("callnative", name, value);
    // The scheduled call keeps the function even when the entry is replaced meanwhile.
    std::shared_ptr<HostFunction> function = it->second;
    platform::dispatchToMain([function, text = std::string(value)] { (*function)(text); });
}

bool ExternalInterface::addFunction(std::string_view name, HostFunction function)
{
    std::string key(name);
    if (key.find('|') != std::string::npos) {
        logPrint(LOG_WARNING, "Warning: function name (%s) have illegal character", key.c_str());
        return false;
    }
    announce("add", key, "");
    if (registry().count(key))
        logPrint(LOG_WARNING, "Warning: %s already exists.", key.c_str());
    registry()[key] = std::make_shared<HostFunction>(std::move(function));
    return true;
}

bool ExternalInterface::hasFunction(std::string_view name)
{
    return registry().find(name) != registry().end();
}

void ExternalInterface::reset()
{
    announce("reset", "", "");
    registry().clear();
}

void ExternalInterface::callJS(std::string_view name, std::string_view value, NativeContext* context)
{
    announce("calljs", name, value);
    AsyncTaskSystem::postToMainLoop([name = std::string(name), value = std::string(value), context] {
        invokeCallback(name, value, context);
    });
}

void ExternalInterface::invokeCallback(std::string_view name, std::string_view value, NativeContext* context)
{
    if (debugMode())
        logCall("ToJS", name, value);
    std::string json = "{\"functionName\":" + quoted(name) + ",\"value\":" + quoted(value) + "}";
    CoreObject* native = context ? context->nativeObject() : nullptr;
    if (!native) {
        logPrint(LOG_WARNING, "ExternalInterface is unregistered");
        return;
    }
    ScriptValue argument = ScriptValue::fromString(json);
    CoreObject::callScriptMethod(native, ScriptValue::Undefined, "invokeCallback", 1, &argument);
}

void ExternalInterface::sendGlobalEvent(std::string_view command, const char* dataJson)
{
    // Plain concatenation: the commands are our own words and the data is JSON already.
    std::string event = "{\"cmd\": \"" + std::string(command) + "\"";
    if (dataJson)
        event += ",\"data\":" + std::string(dataJson);
    event += "}";
    invokeCallback("RTGlobalEvent", event, NativeContext::current());
}

void ExternalInterface::reportState(std::string_view state)
{
    callNative("@onState", "{\"state\":\"" + std::string(state) + "\"}");
}

std::string ExternalInterface::makeLoadErrorJson(std::string_view loaderJson)
{
    if (loaderJson.empty())
        return {};
    // Members that are missing or of another type read as "" and 0, so the host always gets
    // a well-formed report.
    std::string url;
    long code = 0;
    if (auto data = platform::JsonValue::parse(loaderJson); data && data->isObject()) {
        url = (*data)["url"].asString();
        const platform::JsonValue& codeValue = (*data)["code"];
        if (codeValue.isInt())
            code = static_cast<long>(codeValue.asInt());
        else if (codeValue.isDouble())
            code = static_cast<long>(codeValue.asDouble());
    }
    return "{\"error\":\"load\",\"url\":" + quoted(url) + ",\"code\":\"" + std::to_string(code) + "\"}";
}

void ExternalInterface::reportLoadError(std::string_view loaderJson)
{
    std::string report = makeLoadErrorJson(loaderJson);
    if (!report.empty())
        callNative("@onError", report);
}

void ExternalInterface::reportResourceError(
    std::string_view url, long status, std::string_view error, std::string_view initiator)
{
    static constexpr std::string_view kName = "@onResourceError";
    if (!hasFunction(kName))
        return;
    callNative(kName,
        "{\"url\":" + quoted(url) + ",\"status\":" + std::to_string(status) + ",\"error\":" + quoted(error)
            + ",\"initiator\":" + quoted(initiator) + "}");
}

void ExternalInterface::reportJSError(std::string_view text)
{
    callNative("@onJSError", text);
}

} // namespace vesko
