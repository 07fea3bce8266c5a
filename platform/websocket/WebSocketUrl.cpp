/*
 * Splits a ws or wss URL into the pieces a connection needs, checking the scheme first, then
 * cutting the authority at the first slash, question mark or hash and taking the host and port
 * from what follows any user information.
 */
#include "platform/websocket/WebSocketUrl.h"

#include <algorithm>

namespace platform {

namespace {

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return text;
}

bool isSpaceOrControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
}

} // namespace

std::optional<WebSocketUrl> WebSocketUrl::parse(std::string_view url)
{
    if (std::any_of(url.begin(), url.end(), isSpaceOrControl))
        return std::nullopt;
    size_t colon = url.find("://");
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string scheme = lower(std::string(url.substr(0, colon)));
    if (scheme != "ws" && scheme != "wss")
        return std::nullopt;
    WebSocketUrl out;
    out.secure = scheme == "wss";
    std::string_view rest = url.substr(colon + 3);
    size_t end = rest.find_first_of("/?#");
    std::string authority(rest.substr(0, end));
    std::string path(end == std::string_view::npos ? std::string_view() : rest.substr(end));
    if (size_t hash = path.find('#'); hash != std::string::npos)
        path.resize(hash);
    if (path.empty() || path.front() != '/')
        path.insert(0, "/");
    // The host header keeps the port and the original case of what follows the last '@'.
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    std::string host = authority;
    std::string port;
    // Bracketed hosts are split at ']' because an IPv6 address holds colons: "[::1]:9000" gives
    // host "::1" and port "9000".
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':')
                return std::nullopt;
            port = host.substr(close + 2);
        }
        host = host.substr(1, close - 1);
    } else if (size_t portColon = host.rfind(':'); portColon != std::string::npos) {
        port = host.substr(portColon + 1);
        host.resize(portColon);
    }
    // stoi runs only on one to five digits, so it cannot throw; "0" and "00000" are refused.
    if (host.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5
        || (!port.empty() && (std::stoi(port) == 0 || std::stoi(port) > 65535)))
        return std::nullopt;
    out.host = lower(host);
    out.port = port.empty() ? (out.secure ? "443" : "80") : port;
    out.target = path;
    out.hostHeader = authority;
    return out;
}

} // namespace platform
