#pragma once

#include <curl/curl.h>
#include <string>

namespace platform {

// The libcurl functions the network code calls. libcurl is opened on first use rather than
// linked, so that the runner starts without it and the two dozen libraries it brings in (HTTP/2,
// IDN, Kerberos, LDAP, SSH, a second TLS stack...); the first request opens it. Only the header's
// types are used here.
struct CurlFunctions {
#define VESKO_CURL_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/net/CurlFunctions.def"
#undef VESKO_CURL_FUNCTION
};

// The functions, opening libcurl (and initialising it once) on the first call; null when the
// library or a function is missing (then every request fails with an error, and nothing else
// changes). Thread-safe.
const CurlFunctions* curlLibrary();

// For tests: the file name to open instead of the system's libcurl; empty restores the system's.
// The next curlLibrary() call opens it again. Objects made through an earlier table keep it.
void setCurlLibraryNameForTesting(std::string name);

} // namespace platform
