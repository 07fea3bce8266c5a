#pragma once

#include <optional>
#include <string>
#include <string_view>

// The app's own identity, read from the bundle's information dictionary.
class QZAppInfoHelper {
public:
    static std::optional<std::string> getAppDisplayName();
    // Never absent: the bundle falls back to the runtime's own identifier.
    static std::string getAppBundleID();
    static std::optional<std::string> getBundleVersion();
    static std::optional<std::string> getBundleShortVersion();
    // Whether an entry of "CFBundleURLTypes" has that "CFBundleURLName".
    static bool isRegisteredURLIdentifier(std::string_view identifier);
    // Whether the "CFBundleURLSchemes" of an entry of "CFBundleURLTypes" hold that scheme.
    static bool isRegisteredURLScheme(std::string_view scheme);
};
