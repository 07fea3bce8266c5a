/*
 * Keeps one process-wide DeviceInfo and development flag, set from defaults, a JSON settings file
 * or the setters. Each accessor and setter first runs a one-time load of the file named by
 * $VESKO_DEVICE_SETTINGS, so that load can never come later and overwrite a value set in code.
 * loadDeviceSettings reads the whole file into a copy through SettingsReader and commits only if
 * no error was recorded.
 */
#include "platform/sys/DeviceInfo.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/foundation/Json.h"
#include "platform/sys/SystemLog.h"

namespace platform {

namespace {

// Atomic because it is read and written without a lock.
std::atomic<bool> developmentBuild { false };

DeviceInfo& storage()
{
    // Allocated and never deleted, so it is still there for readers while static objects are
    // destroyed at exit.
    static auto* info = new DeviceInfo();
    return *info;
}

std::once_flag& environmentOnce()
{
    static std::once_flag once;
    return once;
}

// The host's settings file named by $VESKO_DEVICE_SETTINGS, read once before first use.
void loadFromEnvironment()
{
    // loadDeviceSettings uses storage() rather than deviceInfo(), so running it inside call_once
    // does not re-enter the once.
    std::call_once(environmentOnce(), [] {
        if (const char* path = std::getenv("VESKO_DEVICE_SETTINGS"); path && *path)
            loadDeviceSettings(path);
    });
}

// Copies valid members into the given outputs. An absent member leaves its output unchanged, and a
// wrong one leaves it unchanged and records an error.
class SettingsReader {
public:
    explicit SettingsReader(const JsonValue& root)
        : m_root(root)
    {
    }

    const std::string& error() const { return m_error; }

    void text(const char* key, std::string& out)
    {
        const JsonValue* value = m_root.find(key);
        if (!value)
            return;
        // An empty string counts as invalid, not as absent.
        if (!value->isString() || value->asString().empty())
            fail(std::string("\"") + key + "\" must be a non-empty text");
        else
            out = value->asString();
    }

    void flag(const char* key, bool& out)
    {
        const JsonValue* value = m_root.find(key);
        if (!value)
            return;
        if (!value->isBool())
            fail(std::string("\"") + key + "\" must be true or false");
        else
            out = value->asBool();
    }

    // Null when the group is missing; number() then treats every member of it as absent.
    const JsonValue* group(const char* key)
    {
        const JsonValue* value = m_root.find(key);
        if (value && !value->isObject()) {
            fail(std::string("\"") + key + "\" must be an object");
            return nullptr;
        }
        return value;
    }

    enum class Range { Positive, NotNegative };
    void number(const JsonValue* group, const char* groupName, const char* key, Range range, double& out)
    {
        const JsonValue* value = group ? group->find(key) : nullptr;
        if (!value)
            return;
        // The NAN fallback makes a value that is not a number fail the isfinite test. Example:
        // width 0 fails Positive, while a top inset of 0 passes NotNegative.
        double number = value->asDouble(NAN);
        bool ok = value->isNumber() && std::isfinite(number) && number <= 100000
            && (range == Range::Positive ? number > 0 : number >= 0);
        if (!ok)
            fail(std::string("\"") + groupName + "." + key + "\" must be a number "
                + (range == Range::Positive ? "above 0" : "not below 0"));
        else
            out = number;
    }

private:
    void fail(std::string message)
    {
        // Only the first error is kept, so the log names the first bad member.
        if (m_error.empty())
            m_error = std::move(message);
    }

    // A reference to the parsed root, which must outlive the reader.
    const JsonValue& m_root;
    std::string m_error;
};

} // namespace

const DeviceInfo& deviceInfo()
{
    loadFromEnvironment();
    return storage();
}

void setDeviceInfo(DeviceInfo info)
{
    loadFromEnvironment(); // a later first read must not overwrite what was set here
    storage() = std::move(info);
}

bool loadDeviceSettings(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        systemLog("DeviceInfo: cannot read settings file '" + path + "'");
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    auto root = JsonValue::parse(text.str(), &error);
    if (root && !root->isObject())
        error = "not a JSON object";
    if (!root || !root->isObject()) {
        systemLog("DeviceInfo: settings file '" + path + "' ignored: " + error);
        return false;
    }

    // Starting from the current values lets absent members keep what was set before.
    DeviceInfo info = storage();
    bool development = developmentBuild;
    SettingsReader reader(*root);
    reader.text("model", info.model);
    reader.text("systemName", info.systemName);
    reader.text("systemVersion", info.systemVersion);
    reader.text("language", info.language);
    const JsonValue* screen = reader.group("screen");
    reader.number(screen, "screen", "width", SettingsReader::Range::Positive, info.screenWidth);
    reader.number(screen, "screen", "height", SettingsReader::Range::Positive, info.screenHeight);
    reader.number(screen, "screen", "scale", SettingsReader::Range::Positive, info.scale);
    const JsonValue* safeArea = reader.group("safeArea");
    reader.number(safeArea, "safeArea", "top", SettingsReader::Range::NotNegative, info.safeArea.top);
    reader.number(safeArea, "safeArea", "left", SettingsReader::Range::NotNegative, info.safeArea.left);
    reader.number(safeArea, "safeArea", "bottom", SettingsReader::Range::NotNegative, info.safeArea.bottom);
    reader.number(safeArea, "safeArea", "right", SettingsReader::Range::NotNegative, info.safeArea.right);
    reader.flag("developmentBuild", development);
    if (!reader.error().empty()) {
        systemLog("DeviceInfo: settings file '" + path + "' ignored: " + reader.error());
        return false;
    }
    // The copy and the flag are committed together, after every member has been checked.
    storage() = std::move(info);
    developmentBuild = development;
    return true;
}

bool isDevelopmentBuild()
{
    loadFromEnvironment();
    return developmentBuild;
}

void setDevelopmentBuild(bool on)
{
    loadFromEnvironment();
    developmentBuild = on;
}

} // namespace platform
