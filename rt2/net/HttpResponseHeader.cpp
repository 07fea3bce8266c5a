/*
 * Reads and writes the cache's response headers. They are kept as an ordered list of name/value
 * pairs that match by name without case. The list is filled from "Name: value" lines or from the
 * text of a "#header" file, and written back as that text or as a JSON object. Additions go
 * through set, which replaces a pair with the same name, so no name appears twice. parseHttpDate
 * splits a date into words and sorts each word by its shape, in any order. It then turns the
 * fields into seconds through the platform calendar.
 */
#include "rt2/net/HttpResponseHeader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/foundation/Calendar.h"
#include "rt2/core/TextUtils.h"
#include "rt2/core/Utf.h"

namespace vesko {

namespace {

// Each byte is cast to unsigned char before std::tolower, because tolower of a negative char is
// undefined.
std::string lowerCased(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// 1-12 for a month's name or its three-letter abbreviation, 0 otherwise.
int monthNumber(std::string_view word)
{
    static constexpr const char* kMonths[] = { "january", "february", "march", "april", "may", "june", "july",
        "august", "september", "october", "november", "december" };
    for (int i = 0; i < 12; ++i) {
        std::string_view name(kMonths[i]);
        // "Nov" matches "november".substr(0, 3) and gives 11. Other shortenings such as "Sept"
        // match no month.
        if (equalsIgnoringCase(word, name) || equalsIgnoringCase(word, name.substr(0, 3)))
            return i + 1;
    }
    return 0;
}

bool isWeekday(std::string_view word)
{
    static constexpr const char* kDays[]
        = { "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday" };
    for (const char* day : kDays) {
        std::string_view name(day);
        // Only the full name or its first three letters match: "Thu" is a weekday, "Thurs" is not.
        if (equalsIgnoringCase(word, name) || equalsIgnoringCase(word, name.substr(0, 3)))
            return true;
    }
    return false;
}

bool allDigits(std::string_view text)
{
    // An empty part is not digits, so "08::37" fails in parseClock.
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

int64_t decimal(std::string_view digits)
{
    // Callers pass only digits, and at most four of them, so the value stays below 10000.
    int64_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// "HH:MM:SS" (or "HH:MM") into seconds of the day.
bool parseClock(std::string_view text, int64_t& seconds)
{
    int64_t parts[3] = { 0, 0, 0 };
    int count = 0;
    while (true) {
        size_t colon = text.find(':');
        std::string_view part = text.substr(0, colon);
        // A fourth part fails here because count is already 3.
        if (count == 3 || part.size() > 2 || !allDigits(part))
            return false;
        parts[count++] = decimal(part);
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    // A leap second reads as the last second of its minute.
    if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 60)
        return false;
    // "08:49:37" gives 8*3600 + 49*60 + 37 = 31777; "08:49" gives 31740.
    seconds = parts[0] * 3600 + parts[1] * 60 + std::min<int64_t>(parts[2], 59);
    return true;
}

} // namespace

bool parseHttpDate(std::string_view text, int64_t& seconds)
{
    // The three forms HTTP allows ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37
    // GMT" and "Sun Nov  6 08:49:37 1994") and the usual variants: the words in any order, full or
    // short month names, with or without the weekday, and a "GMT"/"UTC"/"Z" or "+hhmm" zone.
    int64_t day = -1, year = -1, clock = -1, offset = 0;
    int month = 0;
    bool zone = false;
    bool twoDigitYear = false;
    size_t start = 0;
    while (start < text.size()) {
        unsigned char first = static_cast<unsigned char>(text[start]);
        if (std::isspace(first) || first == ',') {
            ++start;
            continue;
        }
        size_t end = start;
        // A hyphen separates the parts of "06-Nov-94" but starts a "-0800" zone.
        if (first == '-' || first == '+')
            ++end;
        // The word is never empty: either it starts with a sign, or its first byte is no separator
        // and the loop takes it.
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ','
            && text[end] != '-' && text[end] != '+')
            ++end;
        std::string_view word = text.substr(start, end - start);
        // A hyphen after a word is consumed as a separator. "06-Nov-94" becomes "06", "Nov" and
        // "94", while "-0800" stays one zone word.
        if (end < text.size() && text[end] == '-' && !(first == '-' || first == '+'))
            ++end;
        start = end;

        if (word[0] == '+' || word[0] == '-') {
            std::string_view digits = word.substr(1);
            if (zone || digits.size() != 4 || !allDigits(digits))
                return false;
            int64_t hours = decimal(digits.substr(0, 2));
            int64_t minutes = decimal(digits.substr(2));
            if (hours > 23 || minutes > 59)
                return false;
            // "-0800" gives an offset of -28800. Subtracting it below moves 08:49 at that zone to
            // 16:49 Greenwich time.
            offset = (hours * 3600 + minutes * 60) * (word[0] == '-' ? -1 : 1);
            zone = true;
        } else if (word.find(':') != std::string_view::npos) {
            if (clock >= 0 || !parseClock(word, clock))
                return false;
        } else if (allDigits(word)) {
            if (word.size() > 4)
                return false;
            // The first number of one or two digits is the day, and a later one is the year. In
            // "Sun Nov  6 08:49:37 1994", "6" is the day; "1994" goes straight to year because it
            // has four digits.
            if (day < 0 && word.size() <= 2) {
                day = decimal(word);
            } else if (year < 0) {
                year = decimal(word);
                twoDigitYear = word.size() <= 2;
            } else {
                return false;
            }
        } else if (int number = monthNumber(word)) {
            if (month)
                return false;
            month = number;
        } else if (equalsIgnoringCase(word, "GMT") || equalsIgnoringCase(word, "UTC")
            || equalsIgnoringCase(word, "UT") || equalsIgnoringCase(word, "Z")) {
            if (zone)
                return false;
            zone = true;
        } else if (!isWeekday(word)) {
            return false;
        }
    }
    // A day of 0 fails here. A weekday word is accepted but never checked against the date.
    if (day < 1 || !month || year < 0 || clock < 0)
        return false;
    // Two-digit years are read as 1970-2069.
    if (twoDigitYear)
        year += year < 70 ? 2000 : 1900;
    // With two-digit years, 94 becomes 1994, 69 becomes 2069 and 70 becomes 1970. Day 31 of a
    // 30-day month fails.
    if (year < 1601 || day > platform::daysInMonth(year, month))
        return false;
    // Without a zone the date is Greenwich time, as HTTP dates always are.
    seconds = platform::daysFromCivil(year, month, static_cast<int>(day)) * 86400 + clock - offset;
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
        // An empty line (two line ends in a row) adds nothing.
        if (cr > start)
            addLine(text.data() + start, cr - start);
        // Adding 2 skips the byte after "\r", normally "\n". For "A: 1\r\nB: 2\r\n" the lines are
        // "A: 1" and "B: 2", and then start reaches the end.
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

namespace {

// A header's bytes as UTF-8 text: as they are when they are UTF-8, else one Latin-1 character
// per byte, as browsers read header bytes. Bytes that are no UTF-8 would otherwise reach the
// script engine's lenient decoder, which takes the quote and brace after them for the rest of
// a character and so spoils the JSON of every header.
std::string headerText(const std::string& bytes)
{
    // Valid UTF-8 is returned unchanged.
    if (isValidUtf8(bytes.data(), bytes.size()))
        return bytes;
    std::string text;
    // A byte below 0x80 takes one UTF-8 byte and any other takes two, so twice the size is enough.
    text.reserve(bytes.size() * 2);
    char encoded[4];
    for (char c : bytes)
        text.append(encoded, static_cast<size_t>(utf8EncodeChar(static_cast<unsigned char>(c), encoded)));
    return text;
}

} // namespace

std::string HttpResponseHeader::toJson() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    // Names are unique, so the object never has a repeated key. The writer escapes quotes and
    // control characters.
    for (const auto& [rawName, rawValue] : m_pairs) {
        const std::string name = headerText(rawName);
        const std::string value = headerText(rawValue);
        // Passing the length keeps any NUL byte inside a name or value.
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void HttpResponseHeader::set(std::string_view name, const char* value)
{
    // A null value removes the pair instead of setting an empty one.
    if (!value)
        remove(name);
    else
        set(name, std::string_view(value));
}

void HttpResponseHeader::set(std::string_view name, std::string_view value)
{
    for (auto& pair : m_pairs) {
        // The first pair that matches keeps its own spelling and position: setting "content-type"
        // over "Content-Type" changes only the value.
        if (equalsIgnoringCase(pair.first, name)) {
            pair.second.assign(value);
            return;
        }
    }
    m_pairs.emplace_back(std::string(name), std::string(value));
}

void HttpResponseHeader::remove(std::string_view name)
{
    // Every pair whose name matches is erased.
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
    // Values from the other list win. Its names that are new here are appended in its order.
    for (const auto& [name, value] : other.m_pairs)
        set(name, std::string_view(value));
}

long HttpResponseHeader::getResponseCode() const
{
    const Pair* pair = find("Vesko-Response-Code");
    // With no stored code the answer counts as 200. Text that is not a number reads as 0.
    if (!pair)
        return 200;
    return std::strtol(pair->second.c_str(), nullptr, 10);
}

std::string HttpResponseHeader::getLocation() const
{
    // "location" also finds "Location", since names match without case.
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
    // Text that is not a number gives 0 and still returns true.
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
    // Lower-casing first lets "Max-Age=60" and "NO-STORE" match.
    std::string value = lowerCased(cacheControl->second);
    std::string_view rest(value);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view directive = trimWhitespace(rest.substr(0, comma));
        // The last directive has no comma after it and empties rest, which ends the loop.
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
            // For max-age="300" the opening quote is dropped here. strtoll stops at the closing
            // quote and gives 300.
            if (!number.empty() && number.front() == '"')
                number.erase(0, 1);
            long long parsed = std::strtoll(number.c_str(), nullptr, 10);
            flags |= CacheControlMaxAge;
            // Negative ages become 0 and larger ones become INT_MAX; text that is not a number
            // gives 0, and the flag is still set.
            maxAge = std::clamp<long long>(parsed, 0, INT_MAX);
        }
    }
    return true;
}

} // namespace vesko
