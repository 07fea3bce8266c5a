#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "rt2/core/RunMode.h"

namespace vesko {

class CacheManager;
class HttpTask;
class HttpTaskManager;
class IRequestCallback;
class NetworkEnvironment;
struct CacheRecord;
struct RequestInfo;

// The result text given to error and time-out listeners: {"url":...,"path":...,"code":...}.
std::string makeUrlResultJson(std::string_view url, std::string_view path, long code);

// The native context's HTTP front end. A requester hands a RequestInfo and a listener to
// request (asynchronous: every listener call on the main thread) or requestSync (blocking: every
// call on the requesting thread). The manager resolves the URL against the game's base URL,
// answers from a local copy when the cache has one, and otherwise runs an HTTP task. Each
// listener gets exactly one final event and is deleted after it; listeners of requests cancelled
// by stop are deleted without an event.
class Network {
public:
    // Not a handle: the request was answered without a task (cache, synchronous, refused).
    static constexpr int kNoHandle = -1;

    explicit Network(NetworkEnvironment& environment, RunMode runMode = RunMode::Web);
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    void start();
    void pause();
    void resume();
    void stop();

    // The new task's handle, or -1 when answered from the cache or refused.
    int request(std::unique_ptr<RequestInfo> request, std::unique_ptr<IRequestCallback> listener);
    // Returns -1 after the listener's final event ran on the calling thread.
    int requestSync(std::unique_ptr<RequestInfo> request, std::unique_ptr<IRequestCallback> listener);
    // Aborts a running task: its listener gets onAbort. Unknown handles are ignored.
    void abortTask(int handle);

    CacheManager& cacheManager() { return *m_cache; }
    HttpTaskManager& taskManager() { return *m_tasks; }
    NetworkEnvironment& environment() { return m_environment; }
    unsigned defaultTimeout() const { return m_defaultTimeout; }

private:
    friend class NetworkTaskCallback;

    enum class Dispatch { Finished, Restarted };

    int startRequest(
        std::unique_ptr<RequestInfo> request, std::unique_ptr<IRequestCallback> listener, bool async);
    // Looks the task's URL up (following stored permanent redirects) and gives it the local path;
    // true when a local copy answers the request.
    bool lookUp(HttpTask* task, CacheRecord& record);
    // Answers a task from its local copy: the stored headers (asynchronous only), then code 0.
    void answerFromCache(HttpTask* task, bool async);
    Dispatch onTaskComplete(int code, HttpTask* task);
    // Tells the environment of a request that ended without its resource.
    void reportFailure(int code, const HttpTask& task);
    void completeSync(HttpTask* task);
    void taskCompletedSync(HttpTask* task);

    std::unique_ptr<CacheManager> m_cache;
    NetworkEnvironment& m_environment;
    std::unique_ptr<HttpTaskManager> m_tasks;
    std::condition_variable m_condition;
    std::mutex m_mutex;
    unsigned m_defaultTimeout = 0;
};

} // namespace vesko
