#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

// The device id in the secure item store, so that it outlives the app's data. The item's
// service and account are the bundle identifier followed by "01"; its value is the JSON text of
// a one-entry object {bundle identifier: device id}.
class QZPimSDKPDKeyChain {
public:
    static void keyChainSave(std::string_view deviceId);
    static std::optional<std::string> keyChainLoad();
    static void keyChainDelete();

    // The item's attributes for a service: "class", "service", "account", "accessible".
    static platform::JsonValue getKeychainQuery(std::string_view service);
    // Replaces the service's item with one holding the value.
    static void save(std::string_view service, const platform::JsonValue& value);
    // The stored value, or nullopt when there is no readable item.
    static std::optional<platform::JsonValue> load(std::string_view service);
    static void remove(std::string_view service);

    static std::string serviceName();
};
