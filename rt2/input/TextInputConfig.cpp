#include "rt2/input/TextInputConfig.h"

#include <cstdlib>
#include <strings.h>

#include "platform/foundation/Json.h"

namespace vesko {

namespace {

// An int member: a number (truncated and clamped), or a text read by decimal conversion.
int readInt(const platform::JsonValue& value, int fallback)
{
    if (value.isNumber() || value.isString())
        return value.intValue();
    return fallback;
}

// A flag: true for JSON true, an object, an array, a non-zero number, or "YES" or "TRUE" in
// any case.
bool readBool(const platform::JsonValue& value)
{
    if (value.isBool())
        return value.asBool();
    if (value.isObject() || value.isArray())
        return true;
    if (value.isNumber())
        return value.asDouble() != 0;
    if (value.isString())
        return strcasecmp(value.asString().c_str(), "YES") == 0
            || strcasecmp(value.asString().c_str(), "TRUE") == 0;
    return false;
}

int readConfirmType(const platform::JsonValue& value)
{
    if (!value.isString())
        return TextInputConfig::Done;
    static constexpr const char* kWords[] = { "next", "search", "go", "send" };
    for (int i = 0; i < 4; ++i) {
        if (strcasecmp(value.asString().c_str(), kWords[i]) == 0)
            return i + 1;
    }
    return TextInputConfig::Done;
}

} // namespace

TextInputConfig TextInputConfig::fromJson(const std::string& json)
{
    TextInputConfig config;
    std::optional<platform::JsonValue> parsed = platform::JsonValue::parse(json);
    if (!parsed || !parsed->isObject())
        return config;
    const platform::JsonValue& object = *parsed;
    if (object["defaultValue"].isString())
        config.defaultValue = object["defaultValue"].asString();
    config.confirmType = readConfirmType(object["confirmType"]);
    config.maxLength = readInt(object["maxLength"], -1);
    config.confirmHold = readBool(object["confirmHold"]);
    config.multiple = readBool(object["multiple"]);
    return config;
}

} // namespace vesko
