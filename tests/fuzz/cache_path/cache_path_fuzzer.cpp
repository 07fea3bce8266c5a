// Where a downloaded URL lands on disk: any URL, absolute or resolved against a game's base,
// maps to a relative cache path whose every segment is a plain file name (never "." or "..",
// no NUL), so that the work directory followed by it stays inside the cache. (A URL without an
// authority leaves an empty segment after the scheme, which the file system folds away.) The
// path before the query is a prefix of the whole. The request URL's percent-encoding leaves
// only characters a request line may carry.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "rt2/core/Url.h"
#include "rt2/net/CachePath.h"
#include "rt2/net/HttpRequest_oc_impl.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

void checkCachePath(const vesko::Url& url)
{
    std::string withoutQuery = "unset";
    const std::string path = vesko::urlToCachePath(url, &withoutQuery);
    VESKO_FUZZ_CHECK(path.empty() == !url.isValid());
    if (path.empty()) {
        VESKO_FUZZ_CHECK(withoutQuery.empty());
        return;
    }
    VESKO_FUZZ_CHECK(path.compare(0, withoutQuery.size(), withoutQuery) == 0);
    VESKO_FUZZ_CHECK(path.find('\0') == std::string::npos && path.front() != '/');
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string_view segment = std::string_view(path).substr(start, end - start);
        VESKO_FUZZ_CHECK(segment != "." && segment != "..");
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    const std::string base(input.take(input.byte()));
    const std::string relative(input.rest());

    checkCachePath(vesko::Url(relative));
    checkCachePath(vesko::Url(base, relative));

    const std::string encoded = vesko::HttpRequest_oc_impl::percentEncode(relative);
    for (size_t i = 0; i < encoded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(encoded[i]);
        VESKO_FUZZ_CHECK(c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\');
        if (c == '%')
            VESKO_FUZZ_CHECK(i + 2 < encoded.size()
                && std::isxdigit(static_cast<unsigned char>(encoded[i + 1]))
                && std::isxdigit(static_cast<unsigned char>(encoded[i + 2])));
    }
    return 0;
}
