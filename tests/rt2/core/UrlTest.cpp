/*
 * Checks Url's parsing, dot-segment resolution, resolution against a base, copying and path
 * editing, plus the free path and percent-escape helpers. Most checks are tables of inputs and
 * expected results run in a loop. A part that a Url lacks comes back as a null pointer. A URL is
 * built either from one text or from a base and a reference, and toString writes it back without
 * its fragment. Text that is not a URL leaves every part null and writes "/".
 */
#include "rt2/core/Url.h"

#include <gtest/gtest.h>
#include <string>

namespace vesko {
namespace {

std::string orNull(const char* part)
{
    return part ? part : "<null>";
}

TEST(Url, ParsesItsParts)
{
    // One row per input. A null part means that part is absent, a null scheme marks text that is
    // not a URL, and written is the expected toString.
    struct Case {
        const char* text;
        const char* scheme;
        const char* authority;
        const char* path;
        const char* query;
        const char* fragment;
        const char* written;
    };
    const Case cases[] = {
        { "HTTP://Host:80/A/./b/../c?x=1#top", "http", "host:80", "A/c", "x=1", "top",
            "http://host:80/A/c?x=1" },
        { "  https://host/dir/index.html", "https", "host", "dir/index.html", nullptr, nullptr,
            "https://host/dir/index.html" },
        { "http://host", "http", "host", nullptr, nullptr, nullptr, "http://host/" },
        { "http://host/", "http", "host", "", nullptr, nullptr, "http://host/" },
        { "http://User:PW@Example.COM/P", "http", "User:PW@example.com", "P", nullptr, nullptr,
            "http://User:PW@example.com/P" },
        { "http://host?q=/a#f/b", "http", "host", nullptr, "q=/a", "f/b", "http://host/?q=/a" },
        { "file:///tmp/a.txt", "file", "", "tmp/a.txt", nullptr, nullptr, "file:///tmp/a.txt" },
        { "vesko://native/WebGame.js", "vesko", "native", "WebGame.js", nullptr, nullptr,
            "vesko://native/WebGame.js" },
        { "svn+ssh.x-y://h/p", "svn+ssh.x-y", "h", "p", nullptr, nullptr, "svn+ssh.x-y://h/p" },
        // Standard scheme characters: these are absolute URLs too, and write back as they came.
        { "data:image/png;base64,iVBORw0KGgo=", "data", "image", "png;base64,iVBORw0KGgo=", nullptr, nullptr,
            "data:image/png;base64,iVBORw0KGgo=" },
        { "blob:https://h/uuid", "blob", "https:", "/h/uuid", nullptr, nullptr, "blob:https://h/uuid" },
        { "about:blank", "about", "blank", nullptr, nullptr, nullptr, "about:blank" },
        { "data:,Hello%20World", "data", ",Hello%20World", nullptr, nullptr, nullptr, "data:,Hello%20World" },
        // Dot segments are a hierarchical path's only.
        { "data:text/plain,a/./b/../c", "data", "text", "plain,a/./b/../c", nullptr, nullptr,
            "data:text/plain,a/./b/../c" },
        { "mailto:a/../b@host", "mailto", "a", "../b@host", nullptr, nullptr, "mailto:a/../b@host" },
        // Not URLs.
        { "img/a.png", nullptr, nullptr, nullptr, nullptr, nullptr, "/" },
        { "1abc://x", nullptr, nullptr, nullptr, nullptr, nullptr, "/" },
        { "a_b://x", nullptr, nullptr, nullptr, nullptr, nullptr, "/" },
        { "img/a:b.png", nullptr, nullptr, nullptr, nullptr, nullptr, "/" },
        { "", nullptr, nullptr, nullptr, nullptr, nullptr, "/" },
    };
    for (const auto& c : cases) {
        Url url(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(orNull(url.scheme()), orNull(c.scheme));
        // A Url counts as valid exactly when a scheme was parsed.
        EXPECT_EQ(url.isValid(), c.scheme != nullptr);
        EXPECT_EQ(orNull(url.authority()), orNull(c.authority));
        EXPECT_EQ(orNull(url.path()), orNull(c.path));
        EXPECT_EQ(orNull(url.query()), orNull(c.query));
        EXPECT_EQ(orNull(url.fragment()), orNull(c.fragment));
        if (c.written) {
            EXPECT_EQ(url.toString(), c.written);
        }
    }
}

// "." segments vanish and ".." removes the segment before it but never climbs above the root
// ("a/../../b" gives "b"). A trailing dot segment leaves a trailing slash ("a/." gives "a/").
// Empty segments stay ("a//b/../c" gives "a//c"), and names that only start with dots are ordinary
// names.
TEST(Url, ResolvesDotSegments)
{
    struct Case {
        const char* text;
        const char* path;
    };
    const Case cases[] = {
        { "http://h/a/b/c", "a/b/c" },
        { "http://h/./a", "a" },
        { "http://h/a/.", "a/" },
        { "http://h/a/./b/./c", "a/b/c" },
        { "http://h/a/b/..", "a/" },
        { "http://h/a/b/../c", "a/c" },
        { "http://h/a/../../b", "b" },
        { "http://h/../a", "a" },
        { "http://h/..", "" },
        { "http://h/a//b/../c", "a//c" },
        { "http://h/a/..b/.c", "a/..b/.c" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(orNull(Url(c.text).path()), c.path) << c.text;
}

// A relative reference replaces the base's last path segment, and "/..." replaces the whole path.
// "//..." replaces the authority and keeps the base's scheme, and an absolute URL of any scheme is
// taken as it is. The base's query and fragment never carry over, and an invalid base gives an
// invalid result.
TEST(Url, ResolvesReferencesAgainstABase)
{
    struct Case {
        const char* base;
        const char* reference;
        const char* expected; // null: not a URL
    };
    const Case cases[] = {
        { "https://host/dir/index.html", "img/a.png", "https://host/dir/img/a.png" },
        { "https://host/dir/index.html", "/img/a.png", "https://host/img/a.png" },
        { "https://host/dir/index.html", "//cdn/x.js", "https://cdn/x.js" },
        { "https://host/dir/index.html", "../a.png", "https://host/a.png" },
        { "https://host/dir/index.html", "./a.png?v=2#frag", "https://host/dir/a.png?v=2" },
        { "https://host/dir/index.html?q=1#f", "a.js", "https://host/dir/a.js" },
        { "https://host/index.html", "a.png", "https://host/a.png" },
        { "https://host", "a.png", "https://host/a.png" },
        { "https://host/dir/", "  a.png", "https://host/dir/a.png" },
        { "https://host/dir/index.html", "http://other/x", "http://other/x" },
        { "https://host/dir/index.html", "data:image/png;base64,AAAA", "data:image/png;base64,AAAA" },
        { "https://host/dir/index.html", "about:blank", "about:blank" },
        { "not a url", "a.png", nullptr },
        { "", "/a.png", nullptr },
    };
    for (const auto& c : cases) {
        // Two-argument constructor: the first text is the base, the second is resolved against it.
        Url url(c.base, c.reference);
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        EXPECT_EQ(url.isValid(), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(url.toString(), c.expected);
        }
    }

    // A NUL byte inside a reference or a URL makes no URL; cut there it would be another one.
    using namespace std::string_view_literals;
    // string_view literals keep the embedded NUL in their size, so this checks that the
    // constructor sees the whole length rather than stopping at the first zero byte.
    for (std::string_view text : { "\0"sv, "a.png\0x"sv, "\0http://other/"sv }) {
        // The trace prints one question mark per byte, since the raw text holds NUL bytes.
        SCOPED_TRACE(std::string(text.size(), '?'));
        EXPECT_FALSE(Url("https://host/dir/index.html", text).isValid());
    }
    // The single-text constructor also rejects an embedded NUL.
    EXPECT_FALSE(Url("https://host/a\0b"sv).isValid());
}

// A null base or text gives no URL. A null reference resolves like an empty one: the base's last
// path segment is dropped.
TEST(Url, NullTextsAreNotUrls)
{
    // The cast selects the const char* constructor.
    EXPECT_FALSE(Url(static_cast<const char*>(nullptr)).isValid());
    EXPECT_FALSE(Url(nullptr, "a.png").isValid());
    EXPECT_EQ(Url("http://h/d/i.html", nullptr).toString(), "http://h/d/");
}

// After the original is reparsed, the copy still reports its own parts through the pointers it
// hands out.
TEST(Url, CopiesAreIndependent)
{
    Url original("http://host/a/b.png");
    Url copy = original;
    original.set("https://other/");
    EXPECT_STREQ(copy.path(), "a/b.png");
    EXPECT_EQ(copy.toString(), "http://host/a/b.png");
}

// Drops the text after the path's last slash. With no slash left, the path becomes null rather
// than empty, and toString writes just the root slash.
TEST(Url, RemoveLastPathComponent)
{
    Url url("http://h/a/b/c.html");
    url.removeLastPathComponent();
    EXPECT_EQ(url.toString(), "http://h/a/b/");
    Url flat("http://h/c.html");
    flat.removeLastPathComponent();
    EXPECT_EQ(flat.path(), nullptr);
    EXPECT_EQ(flat.toString(), "http://h/");
}

// getFileExtension returns the last component's text from its last dot, dot included, or empty
// when that component has no dot. A dot in a directory ("a.b/c") does not count, and a leading dot
// does (".hidden"). getLastPathComponent gives the text after the last slash, and empty when there
// is no slash at all. getDirectoryPath keeps everything up to and including the last slash.
TEST(Url, PathTexts)
{
    EXPECT_EQ(getFileExtension("a/b/c.tar.gz"), ".gz");
    EXPECT_EQ(getFileExtension("a.b/c"), "");
    EXPECT_EQ(getFileExtension("noext"), "");
    EXPECT_EQ(getFileExtension(".hidden"), ".hidden");
    std::string text = "dir/file.png";
    // The extension is a view into the caller's text, not a copy: in "dir/file.png" the dot is at
    // index 8.
    EXPECT_EQ(getFileExtension(text).data(), text.data() + 8);

    EXPECT_EQ(getLastPathComponent("a/b/c.txt"), "c.txt");
    EXPECT_EQ(getLastPathComponent("a/b/"), "");
    EXPECT_EQ(getLastPathComponent("c.txt"), "");

    EXPECT_EQ(getDirectoryPath("a/b/c.txt"), "a/b/");
    EXPECT_EQ(getDirectoryPath("/c.txt"), "/");
    EXPECT_EQ(getDirectoryPath("c.txt"), "");
}

// Bytes a URL cannot hold become %XX in upper-case hex, one escape per byte, so a multibyte UTF-8
// character turns into several escapes. A "%" already followed by two hex digits is kept in its
// own case; any other "%" becomes "%25". Reserved characters such as []!$'()*+,;=:@~ pass through.
TEST(Url, PercentEscapesWhatAUrlCannotHold)
{
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        { "ws://h:1/a b?c=d e#f g", "ws://h:1/a%20b?c=d%20e#f%20g" },
        { "ws://h/\xC3\xA9\xE4\xB8\xAD", "ws://h/%C3%A9%E4%B8%AD" },
        { "ws://h/%41%e9%2F", "ws://h/%41%e9%2F" }, // already escaped: kept
        { "ws://h/100%", "ws://h/100%25" },
        { "ws://h/%4", "ws://h/%254" },
        { "ws://h/%zz%4g", "ws://h/%25zz%254g" },
        { "ws://h/<\"{|}\\^`>", "ws://h/%3C%22%7B%7C%7D%5C%5E%60%3E" },
        { std::string("ws://h/\t\n\x7f\0x", 12), "ws://h/%09%0A%7F%00x" },
        { "ws://[::1]:80/p?a=1&b=[2]!$'()*+,;=:@~", "ws://[::1]:80/p?a=1&b=[2]!$'()*+,;=:@~" },
        { "\xFF\xFE", "%FF%FE" }, // not UTF-8: byte by byte
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentEscapeUrl(c.text), c.escaped) << c.text;
}

} // namespace
} // namespace vesko
