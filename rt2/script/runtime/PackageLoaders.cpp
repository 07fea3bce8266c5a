/*
 * Reads the game package's descriptor and applies it at start. loadGamePackage mounts the "Entry"
 * package first and only then makes its GameConfig, which reads "game.json" on the first lookup.
 * From the descriptor it sets the screen's orientation and fills the placeholders of the pack-host
 * option. loadPluginPackage evaluates "plugin.js" from a package opened apart from the game's and
 * logs how long that took.
 */
#include "rt2/script/runtime/PackageLoaders.h"

#include <chrono>

#include "platform/ui/layout/Screen.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/Log.h"
#include "rt2/core/PackageList.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/script/ScriptEngine.h"

namespace vesko {

namespace {

// Placeholders filled in the "wx.packHost" option.
constexpr const char* kSubpackagePlaceholder = "{{JSON_SUBPACK_URL}}";
constexpr const char* kGameIdPlaceholder = "{{GAME_ID}}";

// The descriptor's orientation names and the status-bar orientation each one selects. The
// descriptor names the side the device turns to; the status bar names the side its top edge
// goes to, so "landscapeLeft" is the status bar's landscape right.
std::optional<platform::InterfaceOrientation> orientationNamed(std::string_view name)
{
    using platform::InterfaceOrientation;
    // Any other name gives nothing, and the orientation is then left as it is.
    if (name == "portrait")
        return InterfaceOrientation::Portrait;
    if (name == "landscape" || name == "landscapeRight")
        return InterfaceOrientation::LandscapeLeft;
    if (name == "landscapeLeft")
        return InterfaceOrientation::LandscapeRight;
    return std::nullopt;
}

} // namespace

bool GameConfig::load()
{
    if (m_loaded)
        return !m_failed;
    // Set before reading, so a missing or broken descriptor is read only once; later calls answer
    // from m_failed.
    m_loaded = true;
    Data text = FileUtils::getInstance().getFileData("game.json");
    std::optional<platform::JsonValue> document;
    if (!text.isNull())
        document = platform::JsonValue::parse(text.view());
    if (!document) {
        m_failed = true;
        return false;
    }
    m_document = std::move(*document);
    return true;
}

std::optional<std::string> GameConfig::getString(std::string_view name)
{
    if (!load())
        return std::nullopt;
    const platform::JsonValue* member = m_document.find(name);
    // A member of another type, such as a number, gives nothing, like a missing one.
    if (!member || !member->isString())
        return std::nullopt;
    return member->asString();
}

std::string replacePlaceholder(std::string text, std::string_view placeholder, std::string_view value)
{
    // An empty placeholder is found at every position, and with an empty value the search would
    // never move on, so the text is returned unchanged.
    if (placeholder.empty())
        return text;
    size_t from = 0;
    while ((from = text.find(placeholder, from)) != std::string::npos) {
        text.replace(from, placeholder.size(), value);
        // Searching on after the inserted value: "{{X}}" replaced by "a{{X}}" in "{{X}}-{{X}}"
        // gives "a{{X}}-a{{X}}", not an endless expansion.
        from += value.size();
    }
    return text;
}

void loadGamePackage()
{
    const std::string entry = RuntimeOptions::get("Entry");
    if (entry.empty() || !FileUtils::getInstance().addPackage(entry)) {
        logPrint(LOG_ERROR, "load package(%s) failed", entry.c_str());
        return;
    }
    GameConfig config;
    // When this option is 1, the descriptor's orientation is not applied.
    if (RuntimeOptions::integer(option::defaultOrientation) != 1) {
        if (std::optional<std::string> name = config.getString("deviceOrientation")) {
            if (std::optional<platform::InterfaceOrientation> orientation = orientationNamed(*name))
                platform::Screen::main().setOrientation(*orientation);
        }
    }
    if (RuntimeOptions::has(option::wxPackHost)) {
        std::string host = RuntimeOptions::get(option::wxPackHost);
        // Subpackages are filled in before the game id, so a "{{GAME_ID}}" inside the subpackage
        // URL is filled too.
        if (std::optional<std::string> subpackages = config.getString("subpackagesurl"))
            host = replacePlaceholder(std::move(host), kSubpackagePlaceholder, *subpackages);
        if (RuntimeOptions::has(option::wxGameId))
            host = replacePlaceholder(
                std::move(host), kGameIdPlaceholder, RuntimeOptions::get(option::wxGameId));
        RuntimeOptions::set("wx.packHost", host);
    }
}

void loadPluginPackage(ScriptEngine& engine)
{
    // Timed from here, though the time is logged only when the plugin was evaluated.
    const auto started = std::chrono::steady_clock::now();
    const std::string path = RuntimeOptions::get(option::wxPluginPath);
    if (path.empty())
        return;
    // A list of its own: the game's packages are neither searched nor changed.
    PackageList packages;
    if (!packages.addPackage(path)) {
        logPrint(LOG_ERROR, "load plugin package(%s) failed", path.c_str());
        return;
    }
    bool found = false;
    Data script = packages.getFileData("plugin.js", &found);
    // found tells a missing file from an empty one, so an empty "plugin.js" is still evaluated.
    if (!found) {
        logPrint(LOG_ERROR, "load plugin(%s) failed", path.c_str());
        return;
    }
    // The source URL names the plugin in script errors and stack traces.
    engine.evaluateNoResult(script.view(), "vesko://native/plugin.js", 0);
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    logPrint(LOG_WARNING, "load plugin cost %ums", static_cast<unsigned>(elapsed.count()));
}

} // namespace vesko
