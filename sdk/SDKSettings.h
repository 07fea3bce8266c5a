#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Json.h"

// The maker SDK's secrets and addresses. They are not compiled into the app: they come from
// the application's settings file, a JSON object (mode 0600) with these members, all texts
// and all optional:
//   {"channelKey": "...", "productKey": "...", "productCode": "...", "signingKey": "...",
//    "serverBaseURL": "https://...", "startPageURL": "https://...", "loginTestAccount": "..."}
// and, optionally, "requestTimeout" (seconds, a number above 0; 60 when absent) and "channel"
// (an object: the simulated channel SDK's outcomes, handed to it when the facade starts).
// The file is $VESKO_SDK_SETTINGS, else "sdk-settings.json" in Library/Preferences. Its values
// are never written to the log. Main thread.
struct SDKSettings {
    static constexpr double kDefaultRequestTimeout = 60;

    std::string channelKey; // signs every server request; sent as "chl_appid" where asked
    std::string productKey;
    std::string productCode;
    std::string signingKey; // the fixed key of the second signature scheme
    std::string serverBaseURL; // the maker server's origin, no trailing "/"
    std::string startPageURL;
    // The account (also its password) that the account login screen's fields start with.
    std::string loginTestAccount;
    double requestTimeout = kDefaultRequestTimeout;
    platform::JsonValue channel; // null when the file has no "channel" block

    // The settings in use: loaded from the default file on first use (empty settings when it
    // is missing or unreadable; the reason is logged without any value).
    static const SDKSettings& current();
    static void setCurrent(SDKSettings settings);

    static std::string defaultPath();
    // Reads a settings file; nullopt (and one log line) when it cannot be read or is not such
    // an object. A file with keys in it that every user may read is used, with a warning
    // logged once per file.
    static std::optional<SDKSettings> load(const std::string& path);
    // Writes the settings to a file with mode 0600, replacing it atomically.
    bool save(const std::string& path) const;
};
