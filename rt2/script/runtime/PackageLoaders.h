#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace vesko {

class ScriptEngine;

// The package's descriptor "game.json", read through the file utilities (the mounted packages
// first, then the bundle) on the first lookup and never again. A missing or unparsable
// descriptor answers every lookup with nothing.
class GameConfig {
public:
    // The top-level member's text; nothing when the member is missing or is not a text.
    std::optional<std::string> getString(std::string_view name);

private:
    bool load();

    bool m_loaded { false };
    bool m_failed { false };
    platform::JsonValue m_document;
};

// Run modes 1 and 2, at the player's start once the work directory is set: mounts the game
// package of the "Entry" option, turns the status bar to the descriptor's "deviceOrientation"
// (unless "defaultOrientation" is 1) and fills the placeholders of "wx.packHost". Every failure
// is one log line; the start goes on.
void loadGamePackage();

// Run modes 1 and 2, at launch right after the mini-game script: evaluates "plugin.js" from the
// package of the "wx.pluginPath" option, opened in a package list of its own for the call.
void loadPluginPackage(ScriptEngine& engine);

// Replaces every occurrence of the placeholder, searching on after each inserted value, so a
// value that itself holds the placeholder is not replaced again.
std::string replacePlaceholder(std::string text, std::string_view placeholder, std::string_view value);

} // namespace vesko
