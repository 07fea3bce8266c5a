#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace platform {
class UrlSession;
}

namespace vesko {

class CacheCommitter;
class HttpRequest_oc_impl;
class HttpTask;

// The running HTTP tasks of a network manager, the URL session whose network thread is their
// operation queue, and the tasks paused with the application.
class HttpTaskManager {
public:
    HttpTaskManager();
    ~HttpTaskManager();
    HttpTaskManager(const HttpTaskManager&) = delete;
    HttpTaskManager& operator=(const HttpTaskManager&) = delete;

    // Creates the operation queue.
    void start();
    bool isRunning() const;

    // Takes a new task over: from here on finishTask or stopAll deletes it, whether it is
    // transferred or answered without a transfer. Returns the task.
    HttpTask* adoptTask(std::unique_ptr<HttpTask> task);
    // Starts (or, after a followed redirect, restarts) an adopted task; false while not running.
    bool startTask(HttpTask* task);
    // Removes a finished task and deletes it, once its transfer's last delegate call returned.
    void finishTask(HttpTask* task);
    void pauseAll();
    void resumeAll();
    // Stops every transfer and deletes every task; no callback runs, and none still running on the
    // network thread (a completion writing the task's headers, say) outlives its task.
    void stopAll();

    size_t taskCount() const;
    platform::UrlSession* session() const { return m_session.get(); }

private:
    std::string chooseTempPath(HttpTask* task);
    void releaseTempPath(HttpTask* task);

    mutable std::mutex m_mutex;
    bool m_running = false;
    struct Entry {
        std::unique_ptr<HttpTask> task;
        // Shared so that pause and resume, which work outside the lock, keep their requests alive.
        std::shared_ptr<HttpRequest_oc_impl> request;
    };
    std::map<HttpTask*, Entry> m_tasks;
    std::set<std::shared_ptr<HttpRequest_oc_impl>> m_paused;
    // Temporary files of the tasks in flight: two requests for one URL never share one.
    std::set<std::string> m_tempPaths;
    // Outlives the session, whose network thread gives it commits.
    std::unique_ptr<CacheCommitter> m_committer;
    std::unique_ptr<platform::UrlSession> m_session;
};

} // namespace vesko
