// A server's response head, line by line as libcurl hands it over: any lines, status lines,
// folded continuations and repeated names anywhere. A field name never holds the colon that
// ended it, the status is what three characters can say, and the announced body length is a
// length or unknown.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/ResponseHead.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::ResponseHeadReader reader;
    while (!text.empty()) {
        size_t end = text.find('\n');
        end = end == std::string_view::npos ? text.size() : end + 1;
        const auto line = reader.read(text.substr(0, end));
        text.remove_prefix(end);
        const platform::UrlResponse& response = reader.response();
        if (line == platform::ResponseHeadReader::Line::Status)
            VESKO_FUZZ_CHECK(response.headers.empty());
        VESKO_FUZZ_CHECK(response.statusCode >= -99 && response.statusCode <= 999);
        for (const auto& [name, value] : response.headers)
            VESKO_FUZZ_CHECK(name.find(':') == std::string::npos);
        VESKO_FUZZ_CHECK(platform::announcedContentLength(response) >= -1);
    }
    return 0;
}
