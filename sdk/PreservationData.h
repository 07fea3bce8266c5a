#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

// The maker SDK's small persistent state, shared with the store screens: texts (and the role
// values and "game_id" as they came, text or number) in the app's standard user defaults.
// The player's token is the exception: it lives in a user-defaults suite of its own (mode 0600,
// removed with the app's data like the other entries), never in the standard file; callers read
// and write it like any other key. A token an earlier build kept in the standard file or in the
// secure item store moves there once. Main thread.
class PreservationData {
public:
    static constexpr const char* kNetMode = "osNetMode";
    static constexpr const char* kGameId = "game_id";
    static constexpr const char* kToken = "QZToken";
    static constexpr const char* kUid = "uid";
    static constexpr const char* kChannelUid = "chl_uid";
    static constexpr const char* kServerId = "server_id";
    static constexpr const char* kServerName = "server_name";
    static constexpr const char* kRoleId = "role_id";
    static constexpr const char* kRoleName = "role_name";
    static constexpr const char* kRoleBalance = "role_balance";
    static constexpr const char* kRoleLevel = "role_level";
    static constexpr const char* kVipLevel = "vip_level";
    static constexpr const char* kPartyName = "party_name";
    static constexpr const char* kTime = "time";

    // Stores the value under the key, replacing an earlier one; a null value removes the entry.
    static void saveNSStringValueWith(const platform::JsonValue& value, std::string_view key);
    // The stored value, or nullopt.
    static std::optional<platform::JsonValue> loadNSStringValueWithKey(std::string_view key);
    static void removeNSStringValueWithKey(std::string_view key);

    // Where earlier builds kept the token: the secure item of service
    // "<bundle identifier>.maker", account "QZToken".
    static std::string secureService();
    // The suite that holds the token: "<bundle identifier>.maker".
    static std::string secureSuite();
};
