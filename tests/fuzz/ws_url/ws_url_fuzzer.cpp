// The WebSocket URL a page opens, as any text: what parses names a host, a port in 1..65535
// and a target starting with "/" without a fragment, and nothing of it that goes into the
// upgrade request holds a space or a control character.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/websocket/WebSocketUrl.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

bool plain(std::string_view text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto url = platform::WebSocketUrl::parse(text);
    if (!url)
        return 0;
    VESKO_FUZZ_CHECK(!url->host.empty() && plain(url->host) && plain(url->hostHeader) && plain(url->target));
    VESKO_FUZZ_CHECK(url->target.front() == '/' && url->target.find('#') == std::string::npos);
    VESKO_FUZZ_CHECK(!url->port.empty() && url->port.size() <= 5
        && url->port.find_first_not_of("0123456789") == std::string::npos);
    const int port = std::atoi(url->port.c_str());
    VESKO_FUZZ_CHECK(port >= 1 && port <= 65535);
    return 0;
}
