#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesko {

// Flags read from a stored "cache-control" (or "pragma") header.
enum CacheControlFlags : uint32_t {
    CacheControlNoCache = 0x01,
    CacheControlNoStore = 0x02,
    CacheControlMaxAge = 0x10,
    CacheControlMustRevalidate = 0x20,
    CacheControlPragmaNoCache = 0x40,
};

// Response headers as an ordered list of (name, value) pairs; names compare without case.
// Also the parser and writer of the cache's "#header" files.
class HttpResponseHeader {
public:
    using Pair = std::pair<std::string, std::string>;

    // One "Name: value" line (a trailing CR LF is allowed); both sides are trimmed of white space.
    // A line without ":" is ignored. The pair is set, so a repeated name replaces the earlier value.
    void addLine(const char* text, size_t length);
    void addLine(std::string_view line) { addLine(line.data(), line.size()); }

    // Parses the text of a "#header" file: lines end at each "\r" (the byte after it is skipped),
    // empty lines are skipped and text after the last "\r" is ignored.
    void parse(std::string_view text);
    // The "#header" file text: one "Name: value\r\n" line per pair, in order.
    std::string serialize() const;
    // A JSON object of name/value strings.
    std::string toJson() const;

    // Present: value replaced in place; absent: appended; null value: removed.
    void set(std::string_view name, const char* value);
    void set(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    const Pair* find(std::string_view name) const;
    // The value, lower-cased when asked; "" when absent.
    std::string get(std::string_view name, bool lowerCase = false) const;
    // set() for each pair of the other list.
    void merge(const HttpResponseHeader& other);
    void clear() { m_pairs.clear(); }

    const std::vector<Pair>& pairs() const { return m_pairs; }
    bool empty() const { return m_pairs.empty(); }
    size_t size() const { return m_pairs.size(); }

    // "Vesko-Response-Code" as an integer; 200 when absent.
    long getResponseCode() const;
    std::string getLocation() const;
    // HTTP dates in seconds since 1970; false when absent or not readable.
    bool getDate(int64_t& seconds) const;
    bool getExpires(int64_t& seconds) const;
    bool getLastModified(int64_t& seconds) const;
    // The cache's own decimal time stamps; false when absent.
    bool getResponseTime(int64_t& seconds) const;
    bool getSaveTime(int64_t& seconds) const;
    // True when a "cache-control" or "pragma" header is present; flags and max age as read.
    bool getCacheControl(uint32_t& flags, int64_t& maxAge) const;

private:
    bool getHttpDate(std::string_view name, int64_t& seconds) const;
    bool getDecimal(std::string_view name, int64_t& value) const;

    std::vector<Pair> m_pairs;
};

// An HTTP date (any of the usual formats) in seconds since 1970; a date without a zone is
// Greenwich time. False when the text cannot be read.
bool parseHttpDate(std::string_view text, int64_t& seconds);

} // namespace vesko
