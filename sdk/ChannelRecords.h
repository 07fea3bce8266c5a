#pragma once

#include <string>

#include "platform/channel/ChannelSDK.h"
#include "platform/foundation/Json.h"

// The records the maker SDK hands to the channel SDK, made from the maker server's order
// replies and from the game's role values.

// A value's text as the channel takes it: "" for a missing value.
std::string channelText(const platform::JsonValue& value);

// The payment record of an order reply's "data": its goods, the maker server's order id as
// the game's order id, count 1, the amount read as an integer, no callback address.
platform::ChannelSDK::OrderInfo channelOrderFromOrderData(const platform::JsonValue& data);

// The role record of an object with the role keys ("server_name", "role_name", "server_id",
// "role_id", "role_balance", "vip_level", "role_level", "party_name"): an order reply's "data"
// or the game's role values.
platform::ChannelSDK::RoleInfo channelRoleFrom(const platform::JsonValue& values);

// The role values that a role report keeps in the key-value store and that gift orders send.
inline constexpr const char* kStoredRoleKeys[] = { "server_id", "role_id", "server_name", "role_name",
    "role_balance", "role_level", "vip_level", "party_name" };
