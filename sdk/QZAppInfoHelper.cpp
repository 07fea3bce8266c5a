/*
 * Reads the app's name, identifier and versions from the bundle's information dictionary, and
 * checks its registered URL types; each call reads the dictionary again.
 */
#include "sdk/QZAppInfoHelper.h"

#include "platform/foundation/Bundle.h"

namespace {

std::optional<std::string> infoText(std::string_view key)
{
    platform::JsonValue info = platform::Bundle::main().infoDictionary();
    const platform::JsonValue* value = info.find(key);
    if (!value || value->isNull())
        return std::nullopt;
    // description() turns a value of any kind into text, so a version stored as a number still
    // comes back.
    return value->description();
}

platform::JsonValue urlTypes()
{
    return platform::Bundle::main().infoDictionary()["CFBundleURLTypes"];
}

} // namespace

std::optional<std::string> QZAppInfoHelper::getAppDisplayName()
{
    return infoText("CFBundleDisplayName");
}

std::string QZAppInfoHelper::getAppBundleID()
{
    return platform::Bundle::main().infoValue(platform::Bundle::kIdentifier);
}

std::optional<std::string> QZAppInfoHelper::getBundleVersion()
{
    return infoText(platform::Bundle::kVersion);
}

std::optional<std::string> QZAppInfoHelper::getBundleShortVersion()
{
    return infoText(platform::Bundle::kShortVersion);
}

bool QZAppInfoHelper::isRegisteredURLIdentifier(std::string_view identifier)
{
    for (const auto& entry : urlTypes().items()) {
        const platform::JsonValue& name = entry["CFBundleURLName"];
        // Entries whose name is not text never match.
        if (name.isString() && name.asString() == identifier)
            return true;
    }
    return false;
}

bool QZAppInfoHelper::isRegisteredURLScheme(std::string_view scheme)
{
    for (const auto& entry : urlTypes().items()) {
        for (const auto& listed : entry["CFBundleURLSchemes"].items()) {
            // Schemes are compared exactly with their case, so "MyApp" does not match "myapp".
            if (listed.isString() && listed.asString() == scheme)
                return true;
        }
    }
    return false;
}
