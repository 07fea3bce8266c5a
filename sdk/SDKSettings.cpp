/*
 * Loads, caches and writes the SDK settings file. current() loads the default file lazily into a
 * process-wide optional and falls back to empty settings, so a failed load is not retried until
 * setCurrent replaces the cached value. load reads the text members through a table of member
 * pointers, then the optional timeout and channel block, and rejects the whole file at the first
 * wrongly typed member; save writes every member back.
 */
#include "sdk/SDKSettings.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/sys/SystemLog.h"

namespace {

// Stays empty until the first call to current() or setCurrent.
std::optional<SDKSettings>& currentSettings()
{
    static std::optional<SDKSettings> settings;
    return settings;
}

// A settings file holding the signing secrets that every user of the machine may read is
// still used (hosts ship it so), but said once per file and process.
void warnIfOthersMayRead(const std::string& path, const SDKSettings& settings)
{
    if (settings.channelKey.empty() && settings.productKey.empty() && settings.signingKey.empty())
        return;
    struct stat info { };
    // A failed stat, or a file without the other-read permission bit, gives no warning.
    if (::stat(path.c_str(), &info) != 0 || (info.st_mode & S_IROTH) == 0)
        return;
    static std::mutex mutex;
    static std::set<std::string> warned;
    {
        std::lock_guard lock(mutex);
        // set::insert reports false for a path already warned about; the lock guards only the set,
        // and the log write happens outside it.
        if (!warned.insert(path).second)
            return;
    }
    platform::systemLog("SDK settings: " + path
        + " holds signing secrets and every user may read it; make it readable by its owner only (chmod "
          "600)");
}

} // namespace

const SDKSettings& SDKSettings::current()
{
    auto& settings = currentSettings();
    if (!settings)
        settings = load(defaultPath()).value_or(SDKSettings {});
    return *settings;
}

void SDKSettings::setCurrent(SDKSettings settings)
{
    currentSettings() = std::move(settings);
}

std::string SDKSettings::defaultPath()
{
    // An empty variable counts as unset.
    if (const char* path = std::getenv("VESKO_SDK_SETTINGS"); path && *path)
        return path;
    return platform::Paths::preferences() + "/sdk-settings.json";
}

std::optional<SDKSettings> SDKSettings::load(const std::string& path)
{
    std::string text;
    bool missing = false;
    // missing tells an absent file apart from an unreadable one for the log line.
    if (!platform::readWholeFile(path, text, &missing)) {
        platform::systemLog(std::string("SDK settings: ") + (missing ? "no file " : "cannot read ") + path);
        return std::nullopt;
    }
    auto doc = platform::JsonValue::parse(text);
    if (!doc || !doc->isObject()) {
        platform::systemLog("SDK settings: " + path + " is not a JSON object");
        return std::nullopt;
    }
    SDKSettings settings;
    struct Field {
        const char* key;
        std::string SDKSettings::*member;
    };
    static constexpr Field fields[] = {
        { "channelKey", &SDKSettings::channelKey },
        { "productKey", &SDKSettings::productKey },
        { "productCode", &SDKSettings::productCode },
        { "signingKey", &SDKSettings::signingKey },
        { "serverBaseURL", &SDKSettings::serverBaseURL },
        { "startPageURL", &SDKSettings::startPageURL },
        { "loginTestAccount", &SDKSettings::loginTestAccount },
    };
    // Absent members keep their empty defaults; a present member that is not text rejects the
    // whole file rather than loading part of it.
    for (const Field& field : fields) {
        const platform::JsonValue* value = doc->find(field.key);
        if (!value)
            continue;
        if (!value->isString()) {
            // The member is named, never its value: these are secrets.
            platform::systemLog(std::string("SDK settings: \"") + field.key + "\" is not a text in " + path);
            return std::nullopt;
        }
        settings.*field.member = value->asString();
    }
    if (const platform::JsonValue* timeout = doc->find("requestTimeout")) {
        // asDouble(-1) together with isNumber rejects non-numbers, !(seconds > 0) also catches
        // NaN, and isfinite rejects infinity; for example 0, -5 and the text "30" all fail.
        double seconds = timeout->asDouble(-1);
        if (!timeout->isNumber() || !(seconds > 0) || !std::isfinite(seconds)) {
            platform::systemLog(
                "SDK settings: \"requestTimeout\" is not a number of seconds above 0 in " + path);
            return std::nullopt;
        }
        settings.requestTimeout = seconds;
    }
    if (const platform::JsonValue* channel = doc->find("channel")) {
        if (!channel->isObject()) {
            platform::systemLog("SDK settings: \"channel\" is not an object in " + path);
            return std::nullopt;
        }
        settings.channel = *channel;
    }
    warnIfOthersMayRead(path, settings);
    return settings;
}

bool SDKSettings::save(const std::string& path) const
{
    platform::JsonValue doc = platform::JsonValue::object();
    doc.set("channelKey", channelKey);
    doc.set("productKey", productKey);
    doc.set("productCode", productCode);
    doc.set("signingKey", signingKey);
    doc.set("serverBaseURL", serverBaseURL);
    doc.set("startPageURL", startPageURL);
    doc.set("loginTestAccount", loginTestAccount);
    // Empty members are written too, so a saved file always lists every text member and the
    // timeout; the channel block is written only when it is an object.
    doc.set("requestTimeout", requestTimeout);
    if (channel.isObject())
        doc.set("channel", channel);
    // Mode 0600 and the sync apply to the replacement file, so a reader sees either the old
    // settings or the new ones.
    if (!platform::writeFileAtomically(path, doc.serialize(), 0600, platform::FileSync::Yes)) {
        platform::systemLog("SDK settings: cannot write " + path);
        return false;
    }
    return true;
}
