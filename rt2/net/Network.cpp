/*
 * Turns requests into HTTP tasks and task events into listener calls. startRequest resolves the
 * URL and answers from the cache when a usable copy exists, following stored redirects. Otherwise
 * it starts a task through the task manager. Asynchronous events are posted to the main loop and
 * guarded by the task's token. A synchronous requester waits on a mutex and condition variable
 * until the completion clears the task's waiting flag. onTaskComplete dispatches each completion:
 * it follows redirects by restarting or by answering from the cache, reports failures, marks cache
 * records valid, calls one final listener method and finishes the task.
 */
#include "rt2/net/Network.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/sys/FrameTrace.h"
#include "rt2/core/HandleTable.h"
#include "rt2/core/Log.h"
#include "rt2/core/RuntimeOptionTable.h"
#include "rt2/core/StringBuffer.h"
#include "rt2/net/CacheManager.h"
#include "rt2/net/HttpRequest_oc_impl.h"
#include "rt2/net/HttpTask.h"
#include "rt2/net/HttpTaskManager.h"
#include "rt2/net/IRequestCallback.h"
#include "rt2/net/NetworkEnvironment.h"
#include "rt2/net/RequestInfo.h"

namespace vesko {

std::string makeUrlResultJson(std::string_view url, std::string_view path, long code)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("url");
    writer.String(url.data(), static_cast<rapidjson::SizeType>(url.size()));
    writer.Key("path");
    writer.String(path.data(), static_cast<rapidjson::SizeType>(path.size()));
    writer.Key("code");
    writer.Int64(code);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The manager's side of one task: turns task events into listener calls, on the main thread for
// asynchronous requests (in the order they happened) and on the waiting thread for synchronous ones.
class NetworkTaskCallback final : public IUrlTaskCallback {
public:
    NetworkTaskCallback(bool async, Network& network, std::unique_ptr<IRequestCallback> listener)
        : m_async(async)
        , m_network(network)
        , m_listener(std::move(listener))
        , m_wantsProgress(m_listener && m_listener->wantsProgress())
    {
    }

    // Each posted closure captures this token, so it does nothing once the task has been deleted.
    void attach(HttpTask* task) { m_token = task->token(); }

    bool async() const { return m_async; }

    // A synchronous request's headers, handed to the listener before its final event. Written
    // on the transfer queue before the completion wakes the requester, read after.
    void deliverHeldHeader()
    {
        if (!m_heldHeader)
            return;
        // The held header is moved out and reset before the call, so a second call delivers
        // nothing.
        HeldHeader header = std::move(*m_heldHeader);
        m_heldHeader.reset();
        m_listener->onHeader(header.json.c_str(), header.status);
    }
    IRequestCallback* listener() const { return m_listener.get(); }

    void onHeader(const std::string& headersJson, long status) override
    {
        if (!m_async) {
            // The requester is blocked until the completion; it gets the headers then, on its
            // own thread, so that it learns the status (a 404 is not a 200).
            m_heldHeader = HeldHeader { headersJson, status };
            return;
        }
        // The JSON is copied into the closure, because the referenced string need not outlive this
        // call.
        m_network.m_environment.postToMainLoop(
            [token = m_token, listener = m_listener.get(), headersJson, status] {
                if (token->alive)
                    listener->onHeader(headersJson.c_str(), status);
            });
    }

    void onSaveHeaders(const std::string& path, const HttpResponseHeader& headers, long status) override
    {
        m_network.m_cache->writeHeaders(path, headers, status);
    }

    void onProgress(int64_t received, int64_t total) override
    {
        if (!m_async || !m_wantsProgress)
            return;
        // One progress event waits in the main-thread queue at a time and reports the newest
        // counts when it runs: a large body is not one hand-off per network chunk.
        m_progressReceived.store(received, std::memory_order_relaxed);
        m_progressTotal.store(total, std::memory_order_relaxed);
        // exchange returns the old flag: if an event is already queued, it will read these newer
        // counts. Example: chunks that bring the count to 1000, 2000 and 3000 before the main loop
        // runs post one event, which reports 3000.
        if (m_progressQueued->exchange(true, std::memory_order_acq_rel))
            return;
        m_network.m_environment.postToMainLoop(
            [token = m_token, listener = m_listener.get(), queued = m_progressQueued, self = this] {
                // The flag is cleared before the counts are read, so a chunk that arrives during
                // delivery queues a new event.
                queued->store(false, std::memory_order_release);
                platform::frametrace::Span span("net-progress");
                if (token->alive)
                    listener->onProgress(self->m_progressReceived.load(std::memory_order_relaxed),
                        self->m_progressTotal.load(std::memory_order_relaxed));
            });
    }

    void onComplete(int code, HttpTask* task) override
    {
        if (!m_async) {
            // Only wakes the waiting requester; completeSync dispatches the result on that thread.
            m_network.taskCompletedSync(task);
            return;
        }
        m_network.m_environment.postToMainLoop([token = m_token, network = &m_network, task, code] {
            platform::frametrace::Span span("net-complete");
            if (token->alive)
                network->onTaskComplete(code, task);
        });
    }

private:
    struct HeldHeader {
        std::string json;
        long status;
    };

    bool m_async;
    Network& m_network;
    std::unique_ptr<IRequestCallback> m_listener;
    bool m_wantsProgress;
    std::shared_ptr<HttpTaskToken> m_token;
    std::optional<HeldHeader> m_heldHeader;
    // Shared with the queued progress event, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> m_progressQueued = std::make_shared<std::atomic<bool>>(false);
    std::atomic<int64_t> m_progressReceived { 0 };
    std::atomic<int64_t> m_progressTotal { 0 };
};

namespace {

NetworkTaskCallback* callbackOf(HttpTask* task)
{
    return static_cast<NetworkTaskCallback*>(task->callback());
}

} // namespace

Network::Network(NetworkEnvironment& environment, RunMode runMode)
    : m_environment(environment)
    , m_tasks(std::make_unique<HttpTaskManager>())
{
    // An empty or non-numeric option parses to 0.
    std::string timeout = environment.option(option::defaultTimeout.key);
    m_defaultTimeout = static_cast<unsigned>(std::strtoul(timeout.c_str(), nullptr, 10));
    logPrint(LOG_DEBUG, "Network defaultTimeout: %u", m_defaultTimeout);
    m_cache = std::make_unique<CacheManager>(environment, runMode);
}

Network::~Network()
{
    // Tasks go before the cache, because their callbacks write headers into it.
    m_tasks->stopAll();
    m_tasks.reset();
    m_cache.reset();
}

void Network::start()
{
    m_cache->setPreloadPath(m_environment.option(option::preloadPath.key));
    m_tasks->start();
}

void Network::pause()
{
    m_tasks->pauseAll();
}

void Network::resume()
{
    m_tasks->resumeAll();
}

void Network::stop()
{
    m_tasks->stopAll();
    // The cache is reset only after every task is stopped, so no completion is still writing to
    // it.
    m_cache->reset();
}

int Network::request(std::unique_ptr<RequestInfo> request, std::unique_ptr<IRequestCallback> listener)
{
    return startRequest(std::move(request), std::move(listener), true);
}

int Network::requestSync(std::unique_ptr<RequestInfo> request, std::unique_ptr<IRequestCallback> listener)
{
    return startRequest(std::move(request), std::move(listener), false);
}

bool Network::lookUp(HttpTask* task, CacheRecord& record)
{
    RequestInfo& request = task->request();
    // Only file kinds without a target path are kept in the cache.
    if (!request.targetPath.empty() || !request.isFileKind())
        return false;
    if (!m_cache->findOrCreateRecord(request.url, &record))
        return false;
    // A stored permanent redirect is not the resource: follow its location while the cache
    // knows the way; a chain longer than a request may follow counts as absent.
    for (int hops = 0; record.state != CacheStateDownload && !record.location.empty(); ++hops) {
        if (hops == HttpTask::kMaxRedirects) {
            record.state = CacheStateDownload;
            break;
        }
        request.url = record.location;
        if (!m_cache->findOrCreateRecord(request.url, &record))
            return false;
    }
    // Set even when a download is needed, so the task streams to the record's path and sends its
    // validators.
    task->setCachePath(record.path, *m_cache);
    return record.state != CacheStateDownload;
}

int Network::startRequest(
    std::unique_ptr<RequestInfo> request, std::unique_ptr<IRequestCallback> listener, bool async)
{
    if (!request || !listener)
        return kNoHandle;
    // A timeout of 0 means the manager's default.
    if (request->timeout == 0)
        request->timeout = m_defaultTimeout;
    auto ownedCallback = std::make_unique<NetworkTaskCallback>(async, *this, std::move(listener));
    NetworkTaskCallback* callback = ownedCallback.get();
    HttpTask* task
        = m_tasks->adoptTask(std::make_unique<HttpTask>(std::move(request), std::move(ownedCallback)));
    // The token exists only once the task does, so the callback is attached after adoption.
    callback->attach(task);
    RequestInfo& info = task->request();
    info.url = m_cache->resolveUrl(info.url);

    CacheRecord record;
    if (lookUp(task, record)) {
        // Answered without a transfer; no handle is returned, so there is nothing to abort.
        answerFromCache(task, async);
        return kNoHandle;
    }

    if (!async) {
        {
            std::lock_guard lock(m_mutex);
            // The flag is set under the mutex before the transfer starts, so a completion that
            // comes before the wait begins is not missed.
            task->setWaiting(true);
        }
        if (!m_tasks->startTask(task)) {
            // Stopped (or not started): the request fails at once.
            onTaskComplete(HttpTaskFailed, task);
            return kNoHandle;
        }
        completeSync(task);
        return kNoHandle;
    }

    int handle = task->handle();
    if (!m_tasks->startTask(task)) {
        // The failure is posted rather than called, so the listener never gets its final call from
        // inside request().
        m_environment.postToMainLoop([token = task->token(), this, task] {
            if (token->alive)
                onTaskComplete(HttpTaskFailed, task);
        });
        return kNoHandle;
    }
    return handle;
}

void Network::answerFromCache(HttpTask* task, bool async)
{
    if (!async) {
        // The stored headers come first, as for a download: the requester learns the copy's
        // content type.
        std::string headers = m_cache->getHeadersJson(task->request().url);
        // A cache hit is reported as status 200.
        callbackOf(task)->listener()->onHeader(headers.c_str(), 200);
        onTaskComplete(HttpTaskFinished, task);
        return;
    }
    m_environment.postToMainLoop([token = task->token(), this, task] {
        if (!token->alive)
            return;
        std::string headers = m_cache->getHeadersJson(task->request().url);
        callbackOf(task)->listener()->onHeader(headers.c_str(), 200);
        onTaskComplete(HttpTaskFinished, task);
    });
}

void Network::completeSync(HttpTask* task)
{
    std::optional<std::chrono::steady_clock::time_point> end = m_environment.syncWaitEnd();
    for (;;) {
        bool giveUp = false;
        {
            std::unique_lock lock(m_mutex);
            auto answered = [&] { return !task->waiting(); };
            // With no end from the environment, the wait is unbounded.
            if (!end)
                m_condition.wait(lock, answered);
            else
                giveUp = !m_condition.wait_until(lock, *end, answered);
        }
        if (giveUp) {
            // The host's end came first: the transfer is aborted, and its aborted completion
            // ends the wait as any answer would.
            end.reset();
            logPrint(LOG_ERROR, "a synchronous request to %s was still waiting at the end of the run",
                task->request().url.c_str());
            if (HttpRequest_oc_impl* request = task->platformRequest())
                request->abort();
            continue;
        }
        callbackOf(task)->deliverHeldHeader();
        // A redirect that restarted the task set waiting again, so the loop waits for the new
        // transfer.
        if (onTaskComplete(task->resultCode(), task) == Dispatch::Finished)
            return;
    }
}

void Network::taskCompletedSync(HttpTask* task)
{
    std::lock_guard lock(m_mutex);
    task->setWaiting(false);
    m_condition.notify_all();
}

void Network::reportFailure(int code, const HttpTask& task)
{
    NetworkEnvironment::FailedResource failure;
    switch (code) {
    case HttpTaskFinished:
        // A finished answer below 400 is not a failure, and an abort is never reported.
        if (task.status() < 400)
            return;
        break;
    case HttpTaskTimedOut:
        failure.error = "timed out";
        break;
    case HttpTaskAborted:
        return;
    default:
        failure.error = task.networkError().empty() ? "network error" : task.networkError();
        break;
    }
    const RequestInfo& request = task.request();
    failure.url = request.url;
    // A status is given only for an HTTP answer; transport failures report 0.
    failure.status = code == HttpTaskFinished ? task.status() : 0;
    failure.initiator = request.initiator;
    m_environment.resourceFailed(failure);
}

Network::Dispatch Network::onTaskComplete(int code, HttpTask* task)
{
    NetworkTaskCallback* callback = callbackOf(task);
    IRequestCallback* listener = callback->listener();
    RequestInfo& request = task->request();
    StringBuffer line;

    if (code == HttpTaskRedirect) {
        if (task->countRedirect()) {
            CacheRecord record;
            if (lookUp(task, record)) {
                // The target is here already (the listener has seen no headers yet).
                if (callback->async()) {
                    std::string headers = m_cache->getHeadersJson(request.url);
                    // Only an asynchronous listener is given the stored headers here.
                    listener->onHeader(headers.c_str(), 200);
                }
                code = HttpTaskFinished;
            } else {
                if (!callback->async()) {
                    // Waiting is set again, so completeSync's loop blocks until the restarted
                    // transfer completes.
                    std::lock_guard lock(m_mutex);
                    task->setWaiting(true);
                }
                if (m_tasks->startTask(task))
                    return Dispatch::Restarted;
                code = HttpTaskFailed;
            }
        } else {
            logPrint(LOG_WARNING, "Too many redirects: %s", request.url.c_str());
            code = HttpTaskFailed;
        }
    }

    // resultPath can point at the error answer's side file; when it is empty, the cache path is
    // used.
    const std::string& localPath = task->resultPath().empty() ? task->cachePath() : task->resultPath();
    reportFailure(code, *task);
    switch (code) {
    case HttpTaskFinished: {
        long status = task->status();
        // Example: a 404 is logged to the board, and the listener still gets onLoad with the side
        // file.
        if (status >= 400) {
            line.format("Network Error: %s Response Code: %ld", request.url.c_str(), status);
            m_environment.logToFpsBoard(2, line.view());
        }
        if (!request.isFileKind()) {
            Data body = task->takeBody();
            listener->onDataBody(&request, body, request.binary);
        } else {
            // Only a good answer (or a confirmed or local copy) makes the record valid.
            // (A commit that ends after this makes it valid itself.)
            if (!task->commitDeferred() && (status == 0 || status == 304 || (status >= 200 && status < 300)))
                m_cache->markCached(request.url);
            // A 304 or a body past the memory limit is read back from the file by the listener.
            if (status >= 200 && status < 300 && task->hasMemoryBody()) {
                // The body is still here (its file may still be on its way): no reading it back.
                std::string charset = CacheManager::charsetOf(task->headers());
                Data body = task->takeBody();
                listener->onLoadBody(&request, localPath.c_str(), body, charset.c_str());
            } else {
                listener->onLoad(&request, localPath.c_str());
            }
        }
        break;
    }
    case HttpTaskTimedOut:
        line.format("Network Timeout: %s", request.url.c_str());
        m_environment.logToFpsBoard(2, line.view());
        listener->onTimeout(
            makeUrlResultJson(request.url, request.isFileKind() ? localPath : "", task->status()).c_str());
        break;
    case HttpTaskAborted:
        listener->onAbort();
        break;
    default:
        line.format("Network Error: %s Response Code: %ld", request.url.c_str(), task->status());
        m_environment.logToFpsBoard(2, line.view());
        listener->onError(
            makeUrlResultJson(request.url, request.isFileKind() ? localPath : "", task->status()).c_str());
        break;
    }
    // finishTask deletes the task, its callback and its listener, so nothing here may touch them
    // afterwards.
    m_tasks->finishTask(task);
    return Dispatch::Finished;
}

void Network::abortTask(int handle)
{
    // Handles are 1-based, so zero and negative values are never in the table.
    if (handle <= 0)
        return;
    auto* task = HttpTask::handleTable().getAs<HttpTask>(handle);
    if (!task)
        return;
    if (HttpRequest_oc_impl* request = task->platformRequest())
        request->abort();
}

} // namespace vesko
