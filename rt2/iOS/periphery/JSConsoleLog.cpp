/*
 * Routes script console lines to a host-installed handler, or posts them as notifications for the
 * host's console view.
 */
#include "rt2/iOS/periphery/JSConsoleLog.h"

#include "platform/foundation/NotificationCenter.h"

namespace {

std::function<void(const std::string&)>& handler()
{
    static std::function<void(const std::string&)> instance;
    return instance;
}

} // namespace

void postJSConsoleEvent(const void* consoleView, std::string_view text)
{
    // The view pointer serves only as the notification's object, so observers that filter on that
    // view receive the line.
    if (!consoleView)
        return;
    platform::JsonValue info = platform::JsonValue::object();
    info.set("op", "addLog");
    info.set("value", text);
    platform::NotificationCenter::defaultCenter().post(
        kJSConsoleEventNotification, consoleView, std::move(info));
}

void sys_setJSConsoleLogHandler(std::function<void(const std::string& text)> fn)
{
    handler() = std::move(fn);
}

void sys_addJSConsoleLog(const char* text)
{
    // Null lines, and lines that arrive before a handler is installed, are dropped.
    if (text && handler())
        handler()(text);
}
