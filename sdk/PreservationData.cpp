#include "sdk/PreservationData.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/sys/SystemLog.h"

namespace {

bool isSecure(std::string_view key)
{
    return key == PreservationData::kToken;
}

// The value is kept as JSON text so that a number stays a number.
void saveSecure(std::string_view key, const platform::JsonValue& value)
{
    std::string service = PreservationData::secureService();
    platform::Keychain::remove(service, key);
    if (value.isNull())
        return;
    if (platform::Keychain::add(service, key, value.serialize()) != platform::KeychainStatus::Success)
        platform::systemLog("PreservationData: the secure store refused the value of " + std::string(key));
}

std::optional<platform::JsonValue> loadSecure(std::string_view key)
{
    auto& defaults = platform::UserDefaults::standard();
    // A value left in the user defaults by an earlier build moves to the secure store.
    if (defaults.has(key)) {
        platform::JsonValue legacy = defaults.object(key);
        defaults.remove(key);
        defaults.synchronize();
        if (!platform::Keychain::copy(PreservationData::secureService(), key))
            saveSecure(key, legacy);
    }
    auto text = platform::Keychain::copy(PreservationData::secureService(), key);
    if (!text)
        return std::nullopt;
    auto value = platform::JsonValue::parse(*text);
    if (!value || value->isNull())
        return std::nullopt;
    return value;
}

} // namespace

std::string PreservationData::secureService()
{
    return platform::Bundle::main().infoValue(platform::Bundle::kIdentifier) + ".maker";
}

void PreservationData::saveNSStringValueWith(const platform::JsonValue& value, std::string_view key)
{
    auto& defaults = platform::UserDefaults::standard();
    if (isSecure(key)) {
        if (defaults.has(key))
            defaults.remove(key);
        saveSecure(key, value);
        return;
    }
    if (value.isNull())
        defaults.remove(key);
    else
        defaults.setObject(key, value);
}

std::optional<platform::JsonValue> PreservationData::loadNSStringValueWithKey(std::string_view key)
{
    if (isSecure(key))
        return loadSecure(key);
    auto& defaults = platform::UserDefaults::standard();
    if (!defaults.has(key))
        return std::nullopt;
    platform::JsonValue value = defaults.object(key);
    if (value.isNull())
        return std::nullopt;
    return value;
}

void PreservationData::removeNSStringValueWithKey(std::string_view key)
{
    saveNSStringValueWith(platform::JsonValue(), key);
}
