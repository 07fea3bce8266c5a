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

// Moves a token kept elsewhere by an earlier build into the token's own store, once: one left in
// the user defaults file, and one left in the secure item store. The secure item store outlives
// the app's data; where that data is gone (no uid is stored: the app was removed and installed
// again), the item belongs to whoever played before and is dropped instead.
void moveEarlierToken(platform::UserDefaults& store, std::string_view key)
{
    auto& defaults = platform::UserDefaults::standard();
    bool changed = false;
    if (defaults.has(key)) {
        platform::JsonValue legacy = defaults.object(key);
        defaults.remove(key);
        defaults.synchronize();
        if (!store.has(key) && !legacy.isNull()) {
            store.setObject(key, std::move(legacy));
            changed = true;
        }
    }
    std::string service = PreservationData::secureService();
    if (auto text = platform::Keychain::copy(service, key)) {
        platform::Keychain::remove(service, key);
        auto value = platform::JsonValue::parse(*text);
        bool sameData = defaults.has(PreservationData::kUid);
        if (!sameData)
            platform::systemLog("PreservationData: dropped a token left by an earlier installation");
        if (sameData && value && !value->isNull() && !store.has(key)) {
            store.setObject(key, std::move(*value));
            changed = true;
        }
    }
    if (changed)
        store.synchronize();
}

// The token lives in a suite of its own beside the user defaults (mode 0600, removed with the
// app's data), so that it never shows in the file of the other entries.
void saveSecure(std::string_view key, const platform::JsonValue& value)
{
    platform::UserDefaults store(PreservationData::secureSuite());
    moveEarlierToken(store, key);
    if (value.isNull())
        store.remove(key);
    else
        store.setObject(key, value);
    if (!store.synchronize())
        platform::systemLog("PreservationData: the value of " + std::string(key) + " was not written");
}

std::optional<platform::JsonValue> loadSecure(std::string_view key)
{
    platform::UserDefaults store(PreservationData::secureSuite());
    moveEarlierToken(store, key);
    if (!store.has(key))
        return std::nullopt;
    platform::JsonValue value = store.object(key);
    if (value.isNull())
        return std::nullopt;
    return value;
}

} // namespace

std::string PreservationData::secureService()
{
    return platform::Bundle::main().infoValue(platform::Bundle::kIdentifier) + ".maker";
}

std::string PreservationData::secureSuite()
{
    return secureService();
}

void PreservationData::saveNSStringValueWith(const platform::JsonValue& value, std::string_view key)
{
    auto& defaults = platform::UserDefaults::standard();
    if (isSecure(key)) {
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
