#include "rt2/core/LogRedaction.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/foundation/AsciiText.h"

namespace {

using platform::equalsIgnoringCase;

constexpr std::string_view kMask = "***";

} // namespace

bool isSecretParameter(std::string_view name)
{
    // A login name counts too: the account login's test account is also its own password.
    static constexpr std::array<std::string_view, 14> secrets
        = { "token", "qztoken", "chl_token", "user_token", "password", "pwd", "passwd", "username", "sign",
              "appkey", "app_key", "chl_appid", "channelkey", "signingkey" };
    return std::any_of(secrets.begin(), secrets.end(),
        [name](std::string_view secret) { return equalsIgnoringCase(name, secret); });
}

std::string redactQuery(std::string_view text)
{
    std::string out;
    size_t start = 0;
    if (size_t question = text.find('?'); question != std::string_view::npos) {
        out.append(text.substr(0, question + 1));
        start = question + 1;
    }
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view pair = text.substr(start, end - start);
        size_t equals = pair.find('=');
        std::string_view key = pair.substr(0, equals);
        // The query builder puts "/" before its first key.
        std::string_view bareKey = !key.empty() && key.front() == '/' ? key.substr(1) : key;
        if (equals != std::string_view::npos && isSecretParameter(bareKey)) {
            out.append(key);
            out += '=';
            out.append(kMask);
        } else {
            out.append(pair);
        }
        if (end == text.size())
            break;
        out += '&';
        start = end + 1;
    }
    return out;
}

platform::JsonValue redactJson(const platform::JsonValue& value)
{
    if (value.isArray()) {
        platform::JsonValue out = platform::JsonValue::array();
        for (const auto& item : value.items())
            out.push(redactJson(item));
        return out;
    }
    if (!value.isObject())
        return value;
    platform::JsonValue out = platform::JsonValue::object();
    for (const auto& [key, member] : value.members())
        out.set(key, isSecretParameter(key) ? platform::JsonValue(kMask) : redactJson(member));
    return out;
}

std::string redactJsonText(std::string_view text)
{
    auto value = platform::JsonValue::parse(text);
    if (!value)
        return "(" + std::to_string(text.size()) + " bytes, not JSON)";
    return redactJson(*value).serialize();
}

std::string redactText(std::string_view text)
{
    if (auto value = platform::JsonValue::parse(text))
        return redactJson(*value).serialize();
    // A line that echoes a JSON text after words of its own ("Native get message: {...}"): the
    // JSON part masked. Only the first few brackets are tried, so a text full of them costs a
    // few parses, not one per bracket.
    size_t at = 0;
    for (int tries = 0; tries < 4; ++tries) {
        at = text.find_first_of("{[", at);
        if (at == std::string_view::npos)
            break;
        if (auto value = platform::JsonValue::parse(text.substr(at));
            value && (value->isObject() || value->isArray()))
            return std::string(text.substr(0, at)) + redactJson(*value).serialize();
        ++at;
    }
    return redactQuery(text);
}
