#pragma once

#include <string>
#include <string_view>

#include "rt2/core/StringBuffer.h"

namespace vesko {

// The runtime's own small URL parser. It splits a URL into scheme, authority, path, query
// and fragment, resolves "." and ".." segments of the path, resolves a reference against a
// base URL and writes a URL back as text. A text without a valid scheme is not a URL:
// scheme() is then null, and callers test it (isValid).
class Url {
public:
    Url() = default;
    explicit Url(std::string_view text) { set(text); }
    // Resolves relative against base; when relative has a scheme of its own it stands alone.
    Url(std::string_view base, std::string_view relative);
    // Null texts read as empty.
    explicit Url(const char* text) { set(text); }
    Url(const char* base, const char* relative)
        : Url(orEmpty(base), orEmpty(relative))
    {
    }

    void set(std::string_view text);
    void set(const char* text) { set(orEmpty(text)); }

    bool isValid() const { return m_scheme >= 0; }
    // Written with "//" after the scheme's colon (as "http://host/" is, "data:,x" is not).
    bool isHierarchical() const { return m_hierarchical; }

    // Parts of the URL; null when absent. The scheme is lower case, and so is the authority
    // after its user information. The path has no leading "/".
    const char* scheme() const { return part(m_scheme); }
    const char* authority() const { return part(m_authority); }
    const char* path() const { return part(m_path); }
    const char* query() const { return part(m_query); }
    const char* fragment() const { return part(m_fragment); }

    // Scheme "://" authority "/" path ["?" query]. The fragment is never written, and the
    // "/" after the authority always is. A URL without "//" after its scheme ("data:,x",
    // "about:blank") is written back as scheme ":" authority ["/" path] ["?" query].
    std::string toString() const;

    // Cuts the path after its last "/" (keeping it); a path without "/" becomes null.
    void removeLastPathComponent();

private:
    static std::string_view orEmpty(const char* text)
    {
        return text ? std::string_view(text) : std::string_view();
    }
    void parse();
    void appendTo(StringBuffer& out) const;
    const char* part(int offset) const { return offset >= 0 ? m_text.c_str() + offset : nullptr; }

    // The owned text, with separators overwritten by NUL bytes.
    std::string m_text;
    int m_scheme { -1 };
    int m_authority { -1 };
    int m_path { -1 };
    int m_query { -1 };
    int m_fragment { -1 };
    // Written with "//" after the scheme's colon.
    bool m_hierarchical { false };
};

// The extension with its dot: from the last "." after the last "/", or the empty end of the
// text when there is none.
std::string_view getFileExtension(std::string_view text);

// A URL as a script wrote it, made sendable: every byte that may not stand in a URL as written
// (controls, space, '"', '<', '>', backslash, '^', '`', '{', '|', '}', DEL and every byte of
// a non-ASCII character's UTF-8 form) becomes "%XX". A "%" that starts a valid "%XX" triplet is
// kept, so an address that is already escaped is not escaped a second time; any other "%"
// becomes "%25". Reserved characters, "#", "[" and "]" (IPv6 hosts) stay as they are.
std::string percentEscapeUrl(std::string_view text);

// The text after the last "/"; empty when there is no "/".
std::string_view getLastPathComponent(std::string_view text);

// The text up to and including the last "/"; empty when there is no "/".
std::string_view getDirectoryPath(std::string_view text);

} // namespace vesko
