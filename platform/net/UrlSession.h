#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One HTTP request as the URL session sends it.
struct UrlRequest {
    struct FormField {
        std::string name;
        std::string value;
    };

    std::string url;
    // Empty means GET.
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool hasBody = false;
    // A multipart/form-data body: the fields, then the file under fileFieldName when filePath is set.
    bool multipart = false;
    std::vector<FormField> formFields;
    std::string fileFieldName;
    std::string filePath;
    // Idle time-out: no byte moved for this long ends the transfer. 0 or less means 86,400 s.
    double timeoutSeconds = 0;
    // A body longer than this ends the transfer with an error, as soon as its length is announced
    // or its bytes pass it: an endless or huge answer fills neither the memory nor the disk.
    // 0 or less means no bound.
    int64_t maxBodyBytes = 0;

    // Sets a header field, replacing an earlier one of the same name (names compare without case).
    // CR and LF are removed from both sides, so a caller cannot smuggle extra header lines.
    void setValue(std::string name, std::string value);
    const std::string* value(std::string_view name) const;
};

struct UrlResponse {
    long statusCode = 0;
    // -1 when unknown (no Content-Length, or a content encoding that is decoded on the fly).
    int64_t expectedContentLength = -1;
    // In the order received; a repeated name is joined into the first with ", ".
    std::vector<std::pair<std::string, std::string>> headers;
};

enum class UrlErrorCode {
    None,
    TimedOut,
    Other,
};

struct UrlError {
    UrlErrorCode code = UrlErrorCode::None;
    std::string message;
};

class UrlSessionDataTask;

// Receives the events of one data task, in order: one response (before any body byte), body chunks,
// one completion. All calls come on the session's network thread.
class UrlSessionDelegate {
public:
    virtual ~UrlSessionDelegate() = default;
    virtual void didReceiveResponse(UrlSessionDataTask& task, const UrlResponse& response) = 0;
    virtual void didReceiveData(UrlSessionDataTask& task, const uint8_t* bytes, size_t size) = 0;
    virtual void didComplete(UrlSessionDataTask& task, const UrlError& error) = 0;
};

// A handle on one transfer of a session.
class UrlSessionDataTask {
public:
    uint64_t identifier() const { return m_identifier; }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

private:
    friend class UrlSession;
    explicit UrlSessionDataTask(uint64_t identifier)
        : m_identifier(identifier)
    {
    }

    uint64_t m_identifier;
    std::atomic<bool> m_cancelled { false };
    // Held by the network thread around each of this task's delegate calls, and by cancel while it
    // marks the task: no delegate call of it starts after cancel returned, and a cancel waits only
    // for a call of its own task, not for the session's other transfers.
    std::mutex m_deliveryMutex;
    // Set with the last delegate call, under m_deliveryMutex.
    bool m_ended = false;
};

// The URL session: one network thread running a libcurl multi handle. This thread is the session's
// operation queue: every delegate call runs on it. Only http and https are spoken; TLS peers and host
// names are verified; redirects are never followed (the caller sees the 3xx response); cookies live
// in memory for the process; content encodings are decoded.
class UrlSession {
public:
    struct Configuration {
        // One CA file trusted in addition to the system store. Empty: the process-wide test setting.
        std::string extraCaFile;
    };

    // A CA file that sessions created afterwards trust in addition to the system store; tests use it
    // for certificates made at run time.
    static void setTestCaFile(std::string path);
    static std::string testCaFile();

    UrlSession();
    explicit UrlSession(Configuration configuration);
    // Stops every transfer and joins the network thread; no delegate call starts once it began.
    ~UrlSession();
    UrlSession(const UrlSession&) = delete;
    UrlSession& operator=(const UrlSession&) = delete;

    // Starts a transfer. The delegate must stay alive until didComplete ran or cancel returned.
    std::shared_ptr<UrlSessionDataTask> startDataTask(UrlRequest request, UrlSessionDelegate* delegate);

    // Stops a transfer. When this returns, no delegate call for the task runs any more (a call in
    // progress on the network thread is waited for; from the network thread itself it is immediate).
    void cancel(UrlSessionDataTask& task);

    bool isNetworkThread() const;
    size_t activeTransferCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
