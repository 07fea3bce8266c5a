#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/net/UrlSession.h"

namespace vesko {

class HttpTask;

// The platform-facing request object of one task start: it drives a data task of the network
// manager's URL session and turns its events into the task's. Pause cancels the transfer and
// keeps the bytes received; resume asks for the rest with a "Range" request.
//
// cancel, pause, abort and clean return only when no delegate call of this request runs any more,
// even one that is finishing the transfer right now (a completion writes the task's headers to the
// cache and posts to the main queue): the data task stays known until clean, so the session's
// cancel can wait for it. After clean the request never starts a transfer again.
class HttpRequest_oc_impl : public platform::UrlSessionDelegate {
public:
    HttpRequest_oc_impl() = default;
    ~HttpRequest_oc_impl() override;

    // Starts the task's request on the session (whose thread is the manager's operation queue).
    void download(HttpTask* task, platform::UrlSession* session);
    void pause();
    void resume();
    void cancel();
    // Stops the transfer; the task completes with code 4 unless it had completed already.
    void abort();
    int64_t getTotalLength() const;
    // Stops the transfer for good and forgets the task; the task may be deleted afterwards.
    void clean();

    // The request URL as sent: valid "%XX" triplets are kept, every byte outside the URL query
    // character set is percent-encoded.
    static std::string percentEncode(std::string_view url);

    void didReceiveResponse(platform::UrlSessionDataTask&, const platform::UrlResponse& response) override;
    void didReceiveData(platform::UrlSessionDataTask&, const uint8_t* bytes, size_t size) override;
    void didComplete(platform::UrlSessionDataTask&, const platform::UrlError& error) override;

private:
    void startDataTask();

    platform::UrlSession* m_session = nullptr;
    std::shared_ptr<platform::UrlSessionDataTask> m_dataTask;
    platform::UrlRequest m_request;
    HttpTask* m_task = nullptr;
    std::atomic<int64_t> m_totalLength { 0 };
    int64_t m_loadedLength = 0;
    int64_t m_expectedContentLength = -1;
    long m_statusCode = 0;
    mutable std::mutex m_mutex;
    std::atomic<bool> m_abort { false };
    // Set by clean: no transfer starts afterwards.
    bool m_closed = false;
};

} // namespace vesko
