#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The flat JSON reader: a one-level object read by cutting the text at "," and ":", without
// a JSON parser (so nested objects are flattened and values holding "," or ":" are cut).
class SPJson {
public:
    // Replaces dataMap with the pairs of the text.
    void endoreString(std::string_view text);

    // The value read as an integer (its leading digits), or def when the key is absent.
    int getIntByKey(std::string_view key, int def) const;
    // The value text; when absent, def, or "" without a default.
    std::string getStringByKey(std::string_view key, std::optional<std::string> def = std::nullopt) const;
    // Whether the value is the text "true"; def when the key is absent.
    bool getBooleanByKey(std::string_view key, bool def) const;

    const std::map<std::string, std::string, std::less<>>& dataMap() const { return m_dataMap; }

private:
    std::map<std::string, std::string, std::less<>> m_dataMap;
};

// The role record that a role report keeps.
class ZSUserData {
public:
    // From the JSON text of the game's role values; an unparsable text gives an empty record.
    static std::shared_ptr<ZSUserData> initWithJson(std::string_view json);
    static std::shared_ptr<ZSUserData> initWithSPJson(const SPJson& json);

    // The record as pretty-printed JSON: the five texts (fields without text become "") and
    // the five small integers as decimal texts.
    std::string toJason() const;

    int32_t roleId = 0;
    int32_t roleLv = 0;
    int32_t zoneId = 0;
    int32_t money = 0;
    int32_t fightVal = 0;
    int32_t VipLevel = 0;
    std::string roleName;
    std::string zoneName;
    std::string gangName;
    std::string accountId;
    std::string accountName;
    int64_t gold = 0;
    std::string profession;
};
