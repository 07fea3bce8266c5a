#include "rt2/net/HttpResponseHeader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <prtime.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "rt2/core/TextUtils.h"

namespace vesko {

namespace {

std::string lowerCased(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

bool parseHttpDate(std::string_view text, int64_t& seconds)
{
    std::string copy(trimWhitespace(text));
    if (copy.empty())
        return false;
    PRTime time = 0;
    if (PR_ParseTimeString(copy.c_str(), PR_FALSE, &time) != PR_SUCCESS)
        return false;
    seconds = static_cast<int64_t>(time / PR_USEC_PER_SEC);
    return true;
}

void HttpResponseHeader::addLine(const char* text, size_t length)
{
    std::string_view line(text, length);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    std::string_view name = trimWhitespace(line.substr(0, colon));
    if (name.empty())
        return;
    set(name, trimWhitespace(line.substr(colon + 1)));
}

void HttpResponseHeader::parse(std::string_view text)
{
    size_t start = 0;
    for (;;) {
        size_t cr = text.find('\r', start);
        if (cr == std::string_view::npos)
            break;
        if (cr > start)
            addLine(text.data() + start, cr - start);
        start = cr + 2;
        if (start >= text.size())
            break;
    }
}

std::string HttpResponseHeader::serialize() const
{
    std::string text;
    for (const auto& [name, value] : m_pairs) {
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    return text;
}

std::string HttpResponseHeader::toJson() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, value] : m_pairs) {
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void HttpResponseHeader::set(std::string_view name, const char* value)
{
    if (!value)
        remove(name);
    else
        set(name, std::string_view(value));
}

void HttpResponseHeader::set(std::string_view name, std::string_view value)
{
    for (auto& pair : m_pairs) {
        if (equalsIgnoringCase(pair.first, name)) {
            pair.second.assign(value);
            return;
        }
    }
    m_pairs.emplace_back(std::string(name), std::string(value));
}

void HttpResponseHeader::remove(std::string_view name)
{
    std::erase_if(m_pairs, [&](const Pair& pair) { return equalsIgnoringCase(pair.first, name); });
}

const HttpResponseHeader::Pair* HttpResponseHeader::find(std::string_view name) const
{
    for (const auto& pair : m_pairs) {
        if (equalsIgnoringCase(pair.first, name))
            return &pair;
    }
    return nullptr;
}

std::string HttpResponseHeader::get(std::string_view name, bool lowerCase) const
{
    const Pair* pair = find(name);
    if (!pair)
        return {};
    return lowerCase ? lowerCased(pair->second) : pair->second;
}

void HttpResponseHeader::merge(const HttpResponseHeader& other)
{
    for (const auto& [name, value] : other.m_pairs)
        set(name, std::string_view(value));
}

long HttpResponseHeader::getResponseCode() const
{
    const Pair* pair = find("Vesko-Response-Code");
    if (!pair)
        return 200;
    return std::strtol(pair->second.c_str(), nullptr, 10);
}

std::string HttpResponseHeader::getLocation() const
{
    return get("location");
}

bool HttpResponseHeader::getHttpDate(std::string_view name, int64_t& seconds) const
{
    const Pair* pair = find(name);
    return pair && parseHttpDate(pair->second, seconds);
}

bool HttpResponseHeader::getDecimal(std::string_view name, int64_t& value) const
{
    const Pair* pair = find(name);
    if (!pair)
        return false;
    value = std::strtoll(pair->second.c_str(), nullptr, 10);
    return true;
}

bool HttpResponseHeader::getDate(int64_t& seconds) const
{
    return getHttpDate("date", seconds);
}
bool HttpResponseHeader::getExpires(int64_t& seconds) const
{
    return getHttpDate("expires", seconds);
}
bool HttpResponseHeader::getLastModified(int64_t& seconds) const
{
    return getHttpDate("last-modified", seconds);
}
bool HttpResponseHeader::getResponseTime(int64_t& seconds) const
{
    return getDecimal("Vesko-Response-Time", seconds);
}
bool HttpResponseHeader::getSaveTime(int64_t& seconds) const
{
    return getDecimal("Vesko-Save-Time", seconds);
}

bool HttpResponseHeader::getCacheControl(uint32_t& flags, int64_t& maxAge) const
{
    flags = 0;
    maxAge = 0;
    const Pair* cacheControl = find("cache-control");
    if (!cacheControl) {
        const Pair* pragma = find("pragma");
        if (!pragma)
            return false;
        if (equalsIgnoringCase(trimWhitespace(pragma->second), "no-cache"))
            flags |= CacheControlPragmaNoCache;
        return true;
    }
    std::string value = lowerCased(cacheControl->second);
    std::string_view rest(value);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view directive = trimWhitespace(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        size_t equals = directive.find('=');
        std::string_view name = trimWhitespace(directive.substr(0, equals));
        if (name == "no-cache") {
            flags |= CacheControlNoCache;
        } else if (name == "no-store") {
            flags |= CacheControlNoStore;
        } else if (name == "must-revalidate") {
            flags |= CacheControlMustRevalidate;
        } else if (name == "max-age" && equals != std::string_view::npos) {
            std::string number(trimWhitespace(directive.substr(equals + 1)));
            if (!number.empty() && number.front() == '"')
                number.erase(0, 1);
            long long parsed = std::strtoll(number.c_str(), nullptr, 10);
            flags |= CacheControlMaxAge;
            maxAge = std::clamp<long long>(parsed, 0, INT_MAX);
        }
    }
    return true;
}

} // namespace vesko
