#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/SerialQueue.h"
#include "rt2/core/Data.h"
#include "rt2/net/HttpResponseHeader.h"
#include "rt2/net/IUrlTaskCallback.h"
#include "rt2/net/RequestInfo.h"

namespace vesko {

class CacheManager;
class HttpRequest_oc_impl;
class LockedHandleTable;

// Liveness of a task for closures queued to the main thread: cleared when the task is deleted.
struct HttpTaskToken {
    bool alive = true;
};

// A body received in memory: one malloc'd block that grows as chunks come, always with room
// for a NUL after the bytes, so that it can be handed over (take) without a copy.
class ReceivedBody {
public:
    ReceivedBody() = default;
    ReceivedBody(const ReceivedBody&) = delete;
    ReceivedBody& operator=(const ReceivedBody&) = delete;
    ~ReceivedBody() { clear(); }

    // Room for `size` bytes in one block; false when it cannot be had.
    bool reserve(size_t size);
    // False (and nothing appended) when the block cannot grow.
    bool append(const uint8_t* bytes, size_t size);
    void clear();
    // The bytes, NUL-terminated in their block; the body is empty afterwards.
    Data take();

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const uint8_t* data() const { return m_bytes; }
    std::string_view view() const { return { reinterpret_cast<const char*>(m_bytes), m_size }; }

private:
    uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0; // bytes the block holds besides the NUL
};

// A finished body that its requester takes while its cache file is still being written from it.
class SharedBody {
public:
    explicit SharedBody(Data bytes)
        : m_bytes(std::move(bytes))
    {
    }
    SharedBody(const SharedBody&) = delete;
    SharedBody& operator=(const SharedBody&) = delete;

    // The writer: what to write, and that it read the last byte.
    std::string_view view() const { return m_bytes.view(); }
    void written() { m_state.store(kWritten, std::memory_order_release); }
    // The requester (once): the bytes themselves when the writer is done with them, else a copy.
    Data take();

private:
    static constexpr int kWriting = 0;
    static constexpr int kWritten = 1;
    static constexpr int kTaken = 2;
    Data m_bytes;
    std::atomic<int> m_state { kWriting };
};

// The commit of a download whose requester has its body already: the file is written from the
// body, closed and moved to its local path, the headers stored and the record made valid, and
// then the cache's commit of the URL ends.
struct DeferredCommit {
    CacheManager* cache = nullptr;
    FILE* file = nullptr;
    std::string tempPath;
    std::string cachePath;
    std::string url;
    HttpResponseHeader headers;
    long status = 0;
    std::shared_ptr<SharedBody> body;

    void run();
};

// The thread that commits a task manager's downloads after their requesters have their bodies,
// in the order they came. It runs what is queued before it stops, so that no commit is left
// half done and no one waits for one forever.
class CacheCommitter {
public:
    // Starts the thread (when a task that may defer its commit starts, so that its end does not
    // wait for that).
    void start();
    // Any thread; starts the thread if need be.
    void post(std::unique_ptr<DeferredCommit> commit);

private:
    platform::SerialQueue& queue();

    std::mutex m_mutex;
    // Made on first use: a task manager that never defers a commit has no thread for it.
    std::optional<platform::SerialQueue> m_queue;
};

// One HTTP request in flight. It owns its request, streams the body into a temporary file next
// to its local path (file kinds) or into memory, collects the response headers and commits a
// finished download. Transfer events arrive on the network thread; the task's owner touches it
// on the main thread only after the transfer is stopped or completed.
class HttpTask {
public:
    static constexpr int kMaxRedirects = 20;

    HttpTask(std::unique_ptr<RequestInfo> request, std::unique_ptr<IUrlTaskCallback> callback);
    ~HttpTask();
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    // The process-wide table of HTTP task handles (1-based).
    static LockedHandleTable& handleTable();

    // Only without a target path: the local path of the response, and the conditional request
    // headers made from the cached copy's stored validators.
    void setCachePath(const std::string& path, CacheManager& cache);

    // Called when the task is started; tempPath is where the body streams. With a committer,
    // a good answer whose body was kept in memory goes to its requester before its file is
    // written: the committer writes and commits it meanwhile (see CacheManager::beginCommit).
    void prepare(HttpRequest_oc_impl* request, std::string tempPath, CacheCommitter* committer = nullptr);

    // Transfer events (network thread).
    void onResponseStatus(long status);
    void addResponseHeaderLine(std::string_view line) { m_headers.addLine(line); }
    void onData(const uint8_t* bytes, size_t size);
    void onComplete(int platformCode);
    // Why the transfer failed, as the network layer says it ("Couldn't connect to server");
    // set on the network thread before onComplete.
    void setNetworkError(std::string message) { m_networkError = std::move(message); }
    const std::string& networkError() const { return m_networkError; }

    RequestInfo& request() { return *m_request; }
    const RequestInfo& request() const { return *m_request; }
    IUrlTaskCallback* callback() const { return m_callback.get(); }
    HttpRequest_oc_impl* platformRequest() const { return m_platformRequest; }
    int handle() const { return m_handle; }
    long status() const { return m_status; }
    int resultCode() const { return m_resultCode; }
    const std::string& cachePath() const { return m_cachePath; }
    const std::string& tempPath() const { return m_tempPath; }
    // Where a finished file-kind response can be read: the cache (or target) path for a success,
    // the side file next to it for an error answer, whose body never replaces a good copy.
    const std::string& resultPath() const { return m_resultPath; }
    // An in-memory kind's body; for a file kind the copy kept within the request's memory limit.
    const ReceivedBody& body() const { return m_body; }
    // Hands the body over (NUL-terminated in its block); the task keeps none.
    Data takeBody();
    // Whether a file-kind answer's whole body is in memory as well as in its file.
    bool hasMemoryBody() const
    {
        return m_sharedBody
            || (m_request->memoryLimit > 0 && !m_bodyOverflow && m_body.size() <= m_request->memoryLimit);
    }
    // Whether the answer's file is committed after the requester hears of it; the committer
    // then makes its record valid.
    bool commitDeferred() const { return m_commitDeferred; }
    const HttpResponseHeader& headers() const { return m_headers; }
    int64_t received() const { return m_received; }

    bool waiting() const { return m_waiting; }
    void setWaiting(bool waiting) { m_waiting = waiting; }
    // Counts a followed redirect; false once there were too many.
    bool countRedirect() { return ++m_redirects <= kMaxRedirects; }
    const std::shared_ptr<HttpTaskToken>& token() const { return m_token; }

private:
    // A 301, 302 or 303 with a location to go to.
    bool isFollowedRedirect() const;
    // Starts the temporary file again, empty.
    void openTempFile();
    // Makes the temporary file that `prepare` asked for, on the thread of the transfer's events.
    void openWantedFile();
    void closeFile();
    void writeToFile(const uint8_t* bytes, size_t size);
    void deliverHeaders(long reportedStatus);
    // Keeps a file kind's chunk in memory; false (with what was kept written to the file) once
    // the body goes past the limit.
    bool keepBody(const uint8_t* bytes, size_t size, size_t limit);
    void writeKeptBody();
    void clearBody();
    // A good answer whose body is all in memory, with somewhere to commit it later.
    bool canDeferCommit(int platformCode) const;
    void deferCommit();
    // Stamps the stored headers with the time of the answer and of its saving.
    void stampSaveTimes();

    std::unique_ptr<RequestInfo> m_request;
    std::string m_cachePath;
    CacheManager* m_cache = nullptr;
    CacheCommitter* m_committer = nullptr;
    std::shared_ptr<SharedBody> m_sharedBody;
    bool m_commitDeferred = false;
    long m_status = 0;
    ReceivedBody m_body;
    // A file-kind body went past the memory limit: only its file holds it (until then the
    // memory alone did, and the file got it all at once). For an in-memory kind: the body did
    // not fit in memory, and the request fails.
    bool m_bodyOverflow = false;
    bool m_writeFailed = false;
    int64_t m_received = 0;
    int64_t m_total = 0;
    bool m_waiting = false;
    int m_resultCode = 0;
    int m_handle = 0;
    bool m_headersDelivered = false;
    HttpRequest_oc_impl* m_platformRequest = nullptr;
    HttpResponseHeader m_headers;
    std::string m_networkError;
    HttpResponseHeader m_storedHeaders;
    std::unique_ptr<IUrlTaskCallback> m_callback;
    std::string m_tempPath;
    std::string m_resultPath;
    FILE* m_file = nullptr;
    // A file kind's temporary file is still to be made (see openWantedFile).
    bool m_fileWanted = false;
    int m_redirects = 0;
    std::shared_ptr<HttpTaskToken> m_token;
};

} // namespace vesko
