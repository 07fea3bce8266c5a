/*
 * Builds the relative file path under which a URL's download is cached. urlToCachePath passes each
 * URL part through escape, which classifies every byte with a table built at compile time. Plain
 * bytes are copied, and others become a "#0" sequence. In path mode, slashes and dots depend on
 * their position, so no empty or dot-edged segment appears.
 */
#include "rt2/net/CachePath.h"

#include <array>
#include <cstring>

#include "rt2/core/Md5.h"
#include "rt2/core/Url.h"

namespace vesko {

namespace {

enum class ByteClass : uint8_t { Plain, Slash, Escaped, DotLike };

constexpr std::array<ByteClass, 256> makeClassTable()
{
    std::array<ByteClass, 256> table {};
    for (int c = 0; c < 256; ++c) {
        ByteClass byteClass = ByteClass::Escaped;
        // Bytes 0x80 and above stay, so non-ASCII UTF-8 bytes are kept.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80)
            byteClass = ByteClass::Plain;
        for (const char* p = "!#$%&'()+,-;=@[]^_`{}~"; *p; ++p) {
            if (c == *p)
                byteClass = ByteClass::Plain;
        }
        if (c == '/')
            byteClass = ByteClass::Slash;
        // A leading or trailing dot would make hidden or odd file names, so a dot is kept only
        // inside a name. Spaces are always escaped.
        if (c == '.')
            byteClass = ByteClass::DotLike;
        table[c] = byteClass;
    }
    return table;
}

constexpr std::array<ByteClass, 256> kClasses = makeClassTable();

void appendEscaped(std::string& out, unsigned char c)
{
    // Only the low four bits are written, so '/' (0x2F) becomes "#0F", like every byte ending in
    // F.
    out += "#0";
    out += "0123456789ABCDEF"[c & 0x0F];
}

enum class Mode { Component, Path };

void escape(std::string& out, const char* text, Mode mode)
{
    size_t length = std::strlen(text);
    // True right after a slash copied as '/', so a following slash or dot knows it starts a
    // segment.
    bool afterKeptSlash = false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool atStart = i == 0;
        switch (kClasses[c]) {
        case ByteClass::Plain:
            out += static_cast<char>(c);
            afterKeptSlash = false;
            break;
        case ByteClass::Escaped:
            appendEscaped(out, c);
            afterKeptSlash = false;
            break;
        case ByteClass::Slash:
            if (mode == Mode::Component) {
                appendEscaped(out, c);
                afterKeptSlash = false;
            } else if (atStart || afterKeptSlash) {
                // An empty path segment would vanish in a file path.
                out += "#/";
                afterKeptSlash = false;
            } else {
                out += '/';
                afterKeptSlash = true;
            }
            break;
        case ByteClass::DotLike: {
            bool last = i + 1 == length;
            bool beforeSlash = mode == Mode::Path && !last && text[i + 1] == '/';
            // A dot is escaped at the start or end of a segment, so "a.b" keeps its dot while ".a"
            // and "a." do not.
            if (atStart || afterKeptSlash || last || beforeSlash)
                appendEscaped(out, c);
            else
                out += static_cast<char>(c);
            afterKeptSlash = false;
            break;
        }
        }
    }
}

} // namespace

std::string urlToCachePath(const Url& url, std::string* withoutQuery)
{
    if (!url.isValid()) {
        if (withoutQuery)
            withoutQuery->clear();
        return {};
    }
    std::string path;
    escape(path, url.scheme(), Mode::Component);
    path += '/';
    if (url.authority())
        escape(path, url.authority(), Mode::Component);
    path += '/';
    if (url.path() && *url.path())
        escape(path, url.path(), Mode::Path);
    // A path that ends in a slash, or is empty, gets "#index" as its file name.
    if (path.back() == '/')
        path += "#index";
    if (withoutQuery)
        *withoutQuery = path;
    if (const char* query = url.query()) {
        path += "#/";
        size_t length = std::strlen(query);
        // Queries of 32 bytes or more are replaced by their MD5 in hex, which bounds the name's
        // length.
        if (length < 32)
            escape(path, query, Mode::Component);
        else
            path += md5Hex(query, length);
        // Only an empty query leaves the "#/" separator last, and "#null" names that file.
        if (path.back() == '/')
            path += "#null";
    }
    return path;
}

} // namespace vesko
