// The HTTP cache's "#header" files: any file text parses into pairs whose written form parses
// back to the same pairs; the date, number and cache-control readers take whatever is stored;
// the JSON the page reads is UTF-8 whatever the bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "rt2/core/Utf.h"
#include "rt2/net/HttpResponseHeader.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vesko::HttpResponseHeader header;
    header.parse(text);

    int64_t seconds = 0;
    (void)header.getDate(seconds);
    (void)header.getExpires(seconds);
    (void)header.getLastModified(seconds);
    (void)header.getResponseTime(seconds);
    (void)header.getSaveTime(seconds);
    (void)header.getResponseCode();
    (void)header.getLocation();
    uint32_t flags = 0;
    int64_t maxAge = 0;
    (void)header.getCacheControl(flags, maxAge);
    (void)vesko::parseHttpDate(text, seconds);
    const std::string json = header.toJson();
    VESKO_FUZZ_CHECK(vesko::isValidUtf8(json.data(), json.size()));

    const std::string written = header.serialize();
    vesko::HttpResponseHeader again;
    again.parse(written);
    VESKO_FUZZ_CHECK(again.pairs() == header.pairs());
    return 0;
}
