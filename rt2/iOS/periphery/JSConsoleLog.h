#pragma once

#include <functional>
#include <string>
#include <string_view>

// Script console lines for the host's console view (the host option "jsConsole.view").

// The notification that carries one line to the host's console view: posted with the view as
// object and the user information {"op": "addLog", "value": line}.
inline constexpr const char* kJSConsoleEventNotification = "VeskoJSConsoleEvent";

// Posts one line for `consoleView`; nothing when there is no view. The player's
// `addJSConsoleLog:` is this with its console view.
void postJSConsoleEvent(const void* consoleView, std::string_view text);

// The player installs its `addJSConsoleLog:` here; without a handler lines go nowhere.
void sys_setJSConsoleLogHandler(std::function<void(const std::string& text)> handler);
// Called by the script engine's console for each line.
void sys_addJSConsoleLog(const char* text);
