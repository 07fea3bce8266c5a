#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// Bounds of a synchronous fetch: a picture for a list cell, never a download.
struct FetchLimits {
    // The whole transfer, redirects included, and the connection alone.
    double timeoutSeconds { 5 };
    double connectTimeoutSeconds { 3 };
    // A body larger than this (as announced or as received, after content decoding) is refused.
    size_t maxBytes { 8 * 1024 * 1024 };
    int maxRedirects { 5 };
};

struct FetchResult {
    // The body of a 2xx answer; null otherwise.
    std::optional<std::string> body;
    // The final HTTP status; 0 when no answer came.
    long status { 0 };
    // Why there is no body, for the log.
    std::string error;
};

// Fetches a URL with GET on the calling thread and waits for the whole body. Only http and
// https are spoken, redirects included; TLS peers and host names are verified against the
// system's certificates (plus the URL session's test CA, when one is set).
FetchResult fetchUrlData(const std::string& url, const FetchLimits& limits = {});

} // namespace platform
