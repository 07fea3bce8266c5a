/*
 * Builds a role record either from a parsed JSON object or from a flat SPJson map, and writes the
 * record back as pretty-printed JSON. SPJson::endoreString strips braces, backslashes and quotes,
 * then cuts the text at commas and colons into a key-value map. The typed getters read that map.
 * The two ZSUserData factories map the same game keys onto the record's fields, with gold taken
 * from "friendlist" in the JSON path and from "gold" in the SPJson path.
 */
#include "sdk/ZSUserData.h"

#include "platform/foundation/Json.h"
#include "platform/sys/SystemLog.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/JsonText.h"

namespace {

// Keeps empty pieces: "a,,b" gives "a", "", "b", and text with no separator gives one piece. The
// views point into text, so text must outlive the result.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Null gives an empty string; any other value gives its description text.
std::string textOf(const platform::JsonValue& value)
{
    return value.isNull() ? std::string() : value.description();
}

// A number or a text gives its integer value (a text its leading digits); anything else 0.
int64_t integerOf(const platform::JsonValue& value)
{
    if (value.isNumber() || value.isString())
        return value.longLongValue();
    return 0;
}

// Numbers and texts go through intValue; anything else gives 0.
int32_t int32Of(const platform::JsonValue& value)
{
    return value.isNumber() || value.isString() ? value.intValue() : 0;
}

} // namespace

void SPJson::endoreString(std::string_view text)
{
    // Removing quotes and braces turns {"a":"1","b":"x"} into a:1,b:x before the split.
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c != '{' && c != '}' && c != '\\' && c != '"')
            cleaned += c;
    }
    // The map is cleared first, so pairs from an earlier call do not survive.
    m_dataMap.clear();
    for (std::string_view chunk : split(cleaned, ',')) {
        if (chunk.empty())
            continue;
        // Only the first two pieces count: "t:12:30" stores t as "12". A chunk with no colon is
        // dropped, and a later duplicate key overwrites an earlier one.
        auto parts = split(chunk, ':');
        if (parts.size() >= 2)
            m_dataMap.insert_or_assign(std::string(parts[0]), std::string(parts[1]));
    }
    // Each pair is logged, and values of keys that isSecretParameter flags are masked.
    for (const auto& [key, value] : m_dataMap)
        platform::systemLog("key =" + key + " val = " + (isSecretParameter(key) ? "***" : value));
}

int SPJson::getIntByKey(std::string_view key, int def) const
{
    auto it = m_dataMap.find(key);
    // The stored text is turned into an int through a JsonValue built from it.
    return it == m_dataMap.end() ? def : platform::JsonValue(it->second).intValue();
}

std::string SPJson::getStringByKey(std::string_view key, std::optional<std::string> def) const
{
    auto it = m_dataMap.find(key);
    if (it != m_dataMap.end())
        return it->second;
    // With no default given, an absent key yields an empty string.
    return def.value_or(std::string());
}

bool SPJson::getBooleanByKey(std::string_view key, bool def) const
{
    auto it = m_dataMap.find(key);
    // Only the exact lowercase text "true" reads true; "1" or "True" read false.
    return it == m_dataMap.end() ? def : it->second == "true";
}

std::shared_ptr<ZSUserData> ZSUserData::initWithJson(std::string_view json)
{
    auto record = std::make_shared<ZSUserData>();
    // Text that fails to parse becomes an empty object, so every lookup misses and each field
    // keeps its default.
    platform::JsonValue object = platform::JsonValue::parse(json).value_or(platform::JsonValue::object());
    record->roleName = textOf(object["role_name"]);
    record->zoneName = textOf(object["server_name"]);
    record->gangName = textOf(object["party_name"]);
    record->accountId = textOf(object["chl_uid"]);
    record->accountName = textOf(object["server_id"]);
    record->roleId = int32Of(object["role_id"]);
    record->roleLv = int32Of(object["role_level"]);
    record->zoneId = int32Of(object["party_id"]);
    record->money = int32Of(object["role_balance"]);
    record->VipLevel = int32Of(object["vip_level"]);
    // gold and fightVal are set only when their key is present. gold is read at 64 bits from
    // "friendlist".
    if (object.contains("friendlist"))
        record->gold = integerOf(object["friendlist"]);
    record->profession = textOf(object["profession"]);
    if (object.contains("role_power"))
        record->fightVal = int32Of(object["role_power"]);
    return record;
}

std::shared_ptr<ZSUserData> ZSUserData::initWithSPJson(const SPJson& json)
{
    auto record = std::make_shared<ZSUserData>();
    record->roleName = json.getStringByKey("role_name", "");
    record->zoneName = json.getStringByKey("server_name", "");
    record->gangName = json.getStringByKey("party_name", "");
    record->accountId = json.getStringByKey("chl_uid", "");
    record->accountName = json.getStringByKey("server_id", "");
    record->roleId = json.getIntByKey("role_id", 0);
    record->roleLv = json.getIntByKey("role_level", 0);
    record->zoneId = json.getIntByKey("party_id", 0);
    record->money = json.getIntByKey("role_balance", 0);
    record->VipLevel = json.getIntByKey("vip_level", 0);
    // getIntByKey returns int, so gold here stays within int range even though the field is
    // 64-bit.
    record->gold = json.getIntByKey("gold", 0);
    // No default is given, so a missing profession becomes an empty string.
    record->profession = json.getStringByKey("profession");
    record->fightVal = json.getIntByKey("role_power", 0);
    return record;
}

// Writes ten fields only; gold, fightVal and profession are left out. Integers are written as
// texts, so a roleLv of 7 becomes "7".
std::string ZSUserData::toJason() const
{
    platform::JsonValue object = platform::JsonValue::object();
    object.set("roleName", roleName);
    object.set("zoneName", zoneName);
    object.set("gangName", gangName);
    object.set("accountId", accountId);
    object.set("accountName", accountName);
    object.set("roleId", std::to_string(roleId));
    object.set("roleLv", std::to_string(roleLv));
    object.set("zoneId", std::to_string(zoneId));
    object.set("money", std::to_string(money));
    object.set("VipLevel", std::to_string(VipLevel));
    return prettyPrintedJson(object);
}
