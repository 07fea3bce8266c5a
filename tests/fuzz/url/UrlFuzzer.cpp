// URL parsing, writing and resolution. A parsed URL written back must parse again, and the
// path helpers must stay inside their text. The host steps of the script URL parser (IPv6
// addresses, IDNA) take both texts too: a canonical IPv6 address is its own canonical form, and
// a domain's ASCII form maps to itself.
#include <cstdint>
#include <string>

#include "rt2/core/Url.h"
#include "rt2/core/UrlHost.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    const size_t split = input.byte();
    const std::string base(input.take(split));
    const std::string relative(input.rest());

    vesko::Url url(base);
    if (url.isValid()) {
        const std::string written = url.toString();
        vesko::Url reparsed(written);
        VESKO_FUZZ_CHECK(reparsed.isValid());
        (void)reparsed.toString();
        url.removeLastPathComponent();
        (void)url.toString();
    }
    vesko::Url resolved(base, relative);
    if (resolved.isValid())
        (void)resolved.toString();
    // The C-string forms stop at the first NUL.
    vesko::Url fromCString(base.c_str(), relative.c_str());
    (void)fromCString.isValid();

    for (const std::string* text : { &base, &relative }) {
        std::string_view extension = vesko::getFileExtension(*text);
        std::string_view last = vesko::getLastPathComponent(*text);
        std::string_view directory = vesko::getDirectoryPath(*text);
        VESKO_FUZZ_CHECK(extension.size() <= text->size() && last.size() <= text->size()
            && directory.size() <= text->size());
    }

    for (const std::string* text : { &base, &relative }) {
        if (auto address = vesko::canonicalIPv6(*text)) {
            auto again = vesko::canonicalIPv6(*address);
            VESKO_FUZZ_CHECK(again && *again == *address);
        }
        if (auto domain = vesko::domainToAscii(*text)) {
            for (char c : *domain)
                VESKO_FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
            auto again = vesko::domainToAscii(*domain);
            VESKO_FUZZ_CHECK(again && *again == *domain);
        }
    }
    return 0;
}
