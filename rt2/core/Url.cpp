#include "rt2/core/Url.h"

#include <climits>
#include <cstring>

namespace vesko {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char toLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Scheme characters after the first letter: letters, digits, "+", "-" and ".".
bool isSchemeChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string_view skipSpace(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return text.substr(i);
}

// Resolves "." and ".." segments of a path of length bytes in place, left to right, and
// ends it with a NUL.
void removeDotSegments(char* path, size_t length)
{
    char* out = path;
    const char* in = path;
    const char* end = path + length;
    while (true) {
        auto* slash = static_cast<const char*>(std::memchr(in, '/', static_cast<size_t>(end - in)));
        if (!slash)
            slash = end;
        size_t segment = static_cast<size_t>(slash - in);
        bool last = slash == end;
        if (segment == 1 && in[0] == '.') {
            // "./" disappears; a final "." ends the path after the previous "/".
        } else if (segment == 2 && in[0] == '.' && in[1] == '.') {
            // Drop the previous segment (the output ends with its "/"); at the start there is
            // nothing to drop.
            if (out > path) {
                char* k = out - 1;
                while (k > path && k[-1] != '/')
                    --k;
                out = k;
            }
        } else {
            if (out != in)
                std::memmove(out, in, segment);
            out += segment;
            if (!last)
                *out++ = '/';
        }
        if (last)
            break;
        in = slash + 1;
    }
    *out = 0;
}

// Writes scheme "://" authority "/" path "?" query to a std::string or a StringBuffer.
template <typename Out> void writeParts(const Url& url, Out& out)
{
    auto put = [&](std::string_view text) { out.append(text.data(), text.size()); };
    if (url.scheme()) {
        put(url.scheme());
        put(url.isHierarchical() ? "://" : ":");
    }
    if (url.authority())
        put(url.authority());
    // A URL written with "//" always has the "/" after its authority; an opaque one
    // ("data:", "about:", "mailto:") is written back as it came.
    if (url.isHierarchical() || !url.scheme() || url.path())
        put("/");
    if (url.path())
        put(url.path());
    if (url.query()) {
        put("?");
        put(url.query());
    }
}

// True when the text (leading white space skipped) begins with a valid scheme and ":".
bool hasScheme(std::string_view text)
{
    size_t i = 0;
    if (text.empty() || toLower(text[0]) < 'a' || toLower(text[0]) > 'z')
        return false;
    for (i = 1; i < text.size() && text[i] != ':'; ++i) {
        if (!isSchemeChar(toLower(text[i])))
            return false;
    }
    return i < text.size();
}

} // namespace

void Url::set(std::string_view input)
{
    input = skipSpace(input);
    m_text.assign(input);
    parse();
}

void Url::parse()
{
    m_scheme = m_authority = m_path = m_query = m_fragment = -1;
    m_hierarchical = false;
    if (m_text.size() >= INT_MAX) {
        m_text.clear();
        return;
    }
    // A NUL byte cannot be part of a URL (a script can put one into any text): cutting the
    // text there would make another URL of it, such as the page's own for "\0".
    if (m_text.find('\0') != std::string::npos)
        return;
    char* base = m_text.data();

    // The scheme runs to the first ":"; it is lower-cased on the way and checked once the ":"
    // is found.
    char* p = base;
    for (; *p && *p != ':'; ++p)
        *p = toLower(*p);
    if (!*p)
        return;
    *p = 0;
    if (base[0] < 'a' || base[0] > 'z')
        return;
    for (const char* c = base + 1; c < p; ++c) {
        if (!isSchemeChar(*c))
            return;
    }
    m_scheme = 0;

    char* rest = p + 1;
    if (rest[0] == '/' && rest[1] == '/') {
        m_hierarchical = true;
        rest += 2;
    }
    m_authority = static_cast<int>(rest - base);

    // The fragment starts at the first "#", the query at the first "?" before it, the path
    // at the first "/" before both; user information ends at an "@" before all three.
    char* end = rest + std::strlen(rest);
    char* hash = static_cast<char*>(std::memchr(rest, '#', static_cast<size_t>(end - rest)));
    if (hash)
        end = hash;
    char* question = static_cast<char*>(std::memchr(rest, '?', static_cast<size_t>(end - rest)));
    char* slash
        = static_cast<char*>(std::memchr(rest, '/', static_cast<size_t>((question ? question : end) - rest)));
    char* at = static_cast<char*>(std::memchr(rest, '@',
        static_cast<size_t>((slash             ? slash
                                    : question ? question
                                               : end)
            - rest)));
    if (hash) {
        *hash = 0;
        m_fragment = static_cast<int>(hash + 1 - base);
    }
    if (question) {
        *question = 0;
        m_query = static_cast<int>(question + 1 - base);
        end = question;
    }
    if (slash) {
        *slash = 0;
        m_path = static_cast<int>(slash + 1 - base);
        // Only a hierarchical path has segments: "data:text/plain,a/../b" is data.
        if (m_hierarchical)
            removeDotSegments(slash + 1, static_cast<size_t>(end - slash - 1));
        end = slash;
    }

    // User information keeps its case; host and port do not. Without "//" the text after
    // the colon is no host ("data:,Text") and keeps its case.
    if (m_hierarchical) {
        for (char* c = at ? at + 1 : rest; c < end; ++c)
            *c = toLower(*c);
    }
}

Url::Url(std::string_view base, std::string_view relative)
{
    relative = skipSpace(relative);
    if (hasScheme(relative)) {
        set(relative);
        return;
    }
    base = skipSpace(base);
    base = base.substr(0, base.find('\0'));
    if (!hasScheme(base))
        return;

    // The base is not parsed on its own: its parts are found in place and the joined text is
    // parsed once, which lower-cases and resolves dot segments for both. That gives the same
    // text as writing back the parsed base, because dot segments resolve left to right.
    size_t colon = base.find(':');
    bool hierarchical = base.substr(colon + 1).starts_with("//");
    size_t authority = colon + 1 + (hierarchical ? 2 : 0);
    // Without query and fragment.
    size_t headEnd = authority;
    while (headEnd < base.size() && base[headEnd] != '?' && base[headEnd] != '#')
        ++headEnd;
    std::string_view head = base.substr(0, headEnd);
    size_t slash = head.find('/', authority);

    StringBuffer joined;
    if (relative.starts_with("//")) {
        joined.append(base.substr(0, colon + 1));
        joined.append(relative);
    } else if (relative.starts_with("/")) {
        joined.append(head.substr(0, slash));
        if (hierarchical || slash != std::string_view::npos)
            joined.append("/", 1);
        joined.append(relative.substr(1));
    } else {
        if (slash == std::string_view::npos) {
            joined.append(head);
            if (hierarchical)
                joined.append("/", 1);
        } else {
            // The base's directory; a final "." or ".." segment is a directory itself.
            size_t last = head.rfind('/');
            std::string_view lastSegment = head.substr(last + 1);
            if (lastSegment == "." || lastSegment == "..") {
                joined.append(head);
                joined.append("/", 1);
            } else {
                joined.append(head.substr(0, last + 1));
            }
        }
        joined.append(relative);
    }
    m_text.assign(joined.view());
    parse();
}

std::string Url::toString() const
{
    std::string out;
    out.reserve(m_text.size() + 4);
    writeParts(*this, out);
    return out;
}

void Url::appendTo(StringBuffer& out) const
{
    writeParts(*this, out);
}

void Url::removeLastPathComponent()
{
    if (m_path < 0)
        return;
    char* path = m_text.data() + m_path;
    char* slash = std::strrchr(path, '/');
    if (slash)
        slash[1] = 0;
    else
        m_path = -1;
}

std::string_view getFileExtension(std::string_view text)
{
    size_t dot = text.rfind('.');
    size_t slash = text.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return text.substr(text.size());
    return text.substr(dot);
}

std::string_view getLastPathComponent(std::string_view text)
{
    size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text.substr(text.size()) : text.substr(slash + 1);
}

std::string_view getDirectoryPath(std::string_view text)
{
    size_t slash = text.rfind('/');
    return slash == std::string_view::npos ? text.substr(0, 0) : text.substr(0, slash + 1);
}

std::string percentEscapeUrl(std::string_view text)
{
    auto isHex
        = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool keep;
        if (c == '%')
            keep = i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
        else
            keep = c > 0x20 && c < 0x7f && !std::strchr("\"<>\\^`{|}", c);
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

} // namespace vesko
