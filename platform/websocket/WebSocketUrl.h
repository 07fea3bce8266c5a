#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A "ws://" or "wss://" URL split into what a connection needs. The fragment is dropped.
struct WebSocketUrl {
    bool secure { false };
    std::string host; // lower case; an IPv6 address without its brackets
    std::string port; // "80" or "443" when the URL names none
    std::string target; // the path and query, starting with "/"
    std::string hostHeader; // the authority without its user information

    // Nothing for another scheme, a missing host, a port outside 1..65535, or a URL holding a
    // space or a control character: the host and target go into the upgrade request as they
    // are, where a line break would start a header of the page's making.
    static std::optional<WebSocketUrl> parse(std::string_view url);
};

} // namespace platform
