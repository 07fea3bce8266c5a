/*
 * Turns maker-server order replies and role values into the channel SDK's order and role records.
 * Every text field goes through channelText, so a missing key becomes an empty string instead of
 * an error.
 */
#include "sdk/ChannelRecords.h"

#include "sdk/SDKCategory.h"

std::string channelText(const platform::JsonValue& value)
{
    // A null value gives ""; any other value, number or text, becomes text through
    // SDKCategory::textOf, so numeric ids reach the channel as text.
    return value.isNull() ? std::string() : SDKCategory::textOf(value);
}

platform::ChannelSDK::OrderInfo channelOrderFromOrderData(const platform::JsonValue& data)
{
    platform::ChannelSDK::OrderInfo order;
    order.goodsId = channelText(data["goods_id"]);
    order.productName = channelText(data["goods_name"]);
    order.gameOrderId = channelText(data["orderid"]);
    // The count is fixed at 1 whatever the reply holds.
    order.count = 1;
    // The channel charges whole units: "6.5" is charged as 6.
    order.amount = static_cast<double>(data["amount"].intValue());
    order.extraParams = channelText(data["extra"]);
    return order;
}

platform::ChannelSDK::RoleInfo channelRoleFrom(const platform::JsonValue& values)
{
    platform::ChannelSDK::RoleInfo role;
    role.serverName = channelText(values["server_name"]);
    role.roleName = channelText(values["role_name"]);
    role.serverId = channelText(values["server_id"]);
    role.roleId = channelText(values["role_id"]);
    role.balance = channelText(values["role_balance"]);
    role.vipLevel = channelText(values["vip_level"]);
    role.level = channelText(values["role_level"]);
    role.partyName = channelText(values["party_name"]);
    return role;
}
