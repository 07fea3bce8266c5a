/*
 * Fetches one http or https URL into memory through libcurl's easy interface, using the lazily
 * opened function table. fetchUrlData sets the protocol, redirect, timeout, size and certificate
 * options, runs the transfer, and turns the outcome into either a body or an error text.
 * writeCallback collects the body and enforces the byte limit while the transfer runs.
 */
#include "platform/net/DataFetch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <strings.h>

#include "platform/net/CurlLibrary.h"
#include "platform/net/UrlSession.h"

namespace platform {

namespace {

struct Transfer {
    std::string body;
    size_t maxBytes { 0 };
    bool tooLarge { false };
};

size_t writeCallback(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    size_t length = size * count;
    // With maxBytes 100 and 90 bytes already kept, a 20-byte piece is refused whole.
    if (length > transfer.maxBytes - transfer.body.size()) {
        transfer.tooLarge = true;
        // Fewer bytes than offered ends the transfer.
        return 0;
    }
    transfer.body.append(data, length);
    return length;
}

CURLcode addTestCa(CURL*, void* sslContext, void* user)
{
    const auto& path = *static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    // Returning an error here ends the transfer; the OpenSSL error queue is cleared so the failure
    // does not linger on this thread.
    if (!store || X509_STORE_load_file(store, path.c_str()) != 1) {
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

bool hasWebScheme(const std::string& url)
{
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

long milliseconds(double seconds)
{
    // Zero, negative and non-finite values become 1 ms, and others are capped at an hour: 2.5
    // gives 2500.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 1;
    return static_cast<long>(std::min(seconds, 3600.0) * 1000);
}

} // namespace

FetchResult fetchUrlData(const std::string& url, const FetchLimits& limits)
{
    FetchResult result;
    if (!hasWebScheme(url)) {
        result.error = "only http and https URLs are fetched";
        return result;
    }
    const CurlFunctions* api = curlLibrary();
    if (!api) {
        result.error = "the network library (libcurl) could not be opened";
        return result;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(api->curl_easy_init(), api->curl_easy_cleanup);
    if (!easy) {
        result.error = "no transfer handle";
        return result;
    }
    Transfer transfer;
    transfer.maxBytes = limits.maxBytes;
    std::string testCa = UrlSession::testCaFile();
    CURL* handle = easy.get();
    api->curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    api->curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    api->curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api->curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    // A negative limit becomes 0, which lets no redirect be followed.
    api->curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(std::max(limits.maxRedirects, 0)));
    api->curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    api->curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(limits.timeoutSeconds));
    api->curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.connectTimeoutSeconds));
    api->curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    // An empty string offers every encoding libcurl supports and decodes the reply before
    // writeCallback sees it.
    api->curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    api->curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    api->curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!testCa.empty()) {
        api->curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &addTestCa);
        // testCa stays on this stack until perform returns, which is as long as the callback needs
        // it.
        api->curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &testCa);
    }
    api->curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &writeCallback);
    api->curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = api->curl_easy_perform(handle);
    // Read even on failure, so an error result still carries any status received, or 0 if none
    // was.
    api->curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    // Checked before the generic error, because the write callback's refusal comes back as a write
    // error code.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = "the body is larger than " + std::to_string(limits.maxBytes) + " bytes";
        return result;
    }
    if (code != CURLE_OK) {
        result.error = api->curl_easy_strerror(code);
        return result;
    }
    if (result.status < 200 || result.status > 299) {
        result.error = "HTTP status " + std::to_string(result.status);
        return result;
    }
    result.body = std::move(transfer.body);
    return result;
}

} // namespace platform
