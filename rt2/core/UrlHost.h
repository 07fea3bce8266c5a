#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesko {

// The host steps of a URL that a page gives us, done the way web URLs define them
// (https://url.spec.whatwg.org/#host-parsing), for the script URL parser.

// https://url.spec.whatwg.org/#concept-ipv6-parser: the text between the brackets of an IPv6
// host, as its canonical form (lower case, leading zeros dropped, the longest run of two or more
// zero pieces written "::", an embedded IPv4 tail turned into hex pieces); nothing when it is
// not an IPv6 address.
std::optional<std::string> canonicalIPv6(std::string_view text);

// https://url.spec.whatwg.org/#concept-domain-to-ascii: a domain (UTF-8, percent-decoded) mapped
// and checked by UTS #46 as the URL standard uses it (non-transitional, bidi and joiner rules,
// no hyphen or DNS length rules) and written with Punycode labels; nothing when it is not a
// valid domain. Costs time linear in the input: a domain longer than any a browser takes is
// refused before it is mapped.
std::optional<std::string> domainToAscii(std::string_view utf8);

// The longest domain domainToAscii takes, in UTF-8 bytes.
inline constexpr size_t kMaxDomainInput = 1 << 16;

} // namespace vesko
