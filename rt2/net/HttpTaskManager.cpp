/*
 * Keeps the adopted HTTP tasks under one mutex, each paired with the platform request of its
 * current transfer, and drives their start, restart, pause, resume, finish and stop. Calls that
 * may wait on the network thread (clean, pause, resume, download) run outside the lock, on shared
 * pointers copied out under it. A task is adopted before startTask, and only finishTask or stopAll
 * deletes it. stopAll clears the running flag, so later starts fail. Each task's temporary path is
 * reserved in a set, so two transfers of one URL never stream into one file.
 */
#include "rt2/net/HttpTaskManager.h"

#include <cstdio>
#include <vector>

#include "platform/net/UrlSession.h"
#include "platform/sys/Verify.h"
#include "rt2/net/HttpRequest_oc_impl.h"
#include "rt2/net/HttpTask.h"

namespace vesko {

HttpTaskManager::HttpTaskManager()
    : m_committer(std::make_unique<CacheCommitter>())
{
}

HttpTaskManager::~HttpTaskManager()
{
    // Tasks are stopped and their requests cleaned while the session they run on still exists.
    stopAll();
    m_session.reset();
}

void HttpTaskManager::start()
{
    std::lock_guard lock(m_mutex);
    // The session is made once; a start after stopAll reuses it and only sets the running flag
    // again.
    if (!m_session)
        m_session = std::make_unique<platform::UrlSession>();
    m_running = true;
}

bool HttpTaskManager::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::string HttpTaskManager::chooseTempPath(HttpTask* task)
{
    // A restarted task first gives back its own old path, so it can take the same name again.
    if (!task->tempPath().empty())
        m_tempPaths.erase(task->tempPath());
    // Example: cache path "/c/a" gives "/c/a#temp"; if another task holds that, the task with
    // handle 7 gets "/c/a#temp-7".
    std::string path = task->cachePath() + "#temp";
    if (m_tempPaths.count(path))
        path += "-" + std::to_string(task->handle());
    m_tempPaths.insert(path);
    return path;
}

void HttpTaskManager::releaseTempPath(HttpTask* task)
{
    if (!task->tempPath().empty())
        m_tempPaths.erase(task->tempPath());
}

bool HttpTaskManager::startTask(HttpTask* task)
{
    std::shared_ptr<HttpRequest_oc_impl> previous;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return false;
        auto it = m_tasks.find(task);
        VESKO_VERIFY(it != m_tasks.end());
        previous = it->second.request;
    }
    // A restart follows a completion that may still be returning on the network thread: the task
    // is prepared again only once that delegate call is over.
    if (previous)
        previous->clean();

    auto request = std::make_shared<HttpRequest_oc_impl>();
    platform::UrlSession* session;
    {
        std::lock_guard lock(m_mutex);
        // Checked again because stopAll may have run while the previous request was being cleaned
        // outside the lock.
        if (!m_running)
            return false;
        m_tasks[task].request = request;
        // The replaced request is dropped from the paused set, so resumeAll does not resume a
        // transfer that is over.
        if (previous)
            m_paused.erase(previous);
        session = m_session.get();
        task->prepare(request.get(), task->request().isFileKind() ? chooseTempPath(task) : std::string(),
            m_committer.get());
        if (task->request().memoryLimit > 0)
            m_committer->start();
    }
    request->download(task, session);
    return true;
}

HttpTask* HttpTaskManager::adoptTask(std::unique_ptr<HttpTask> task)
{
    HttpTask* adopted = task.get();
    std::lock_guard lock(m_mutex);
    // The entry has no request until startTask gives it one.
    m_tasks.emplace(adopted, Entry { std::move(task), nullptr });
    return adopted;
}

void HttpTaskManager::finishTask(HttpTask* task)
{
    Entry entry;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_tasks.find(task);
        if (it == m_tasks.end())
            return;
        // The entry is moved out, so the task is deleted outside the lock, after its request is
        // cleaned.
        entry = std::move(it->second);
        m_tasks.erase(it);
        if (entry.request)
            m_paused.erase(entry.request);
        releaseTempPath(task);
    }
    // Cleaning waits for a delegate call still running (the completion that led here may not have
    // returned yet), so the task outlives it.
    if (entry.request)
        entry.request->clean();
    entry.task.reset();
}

void HttpTaskManager::pauseAll()
{
    std::vector<std::shared_ptr<HttpRequest_oc_impl>> requests;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [task, entry] : m_tasks) {
            // insert reports false for a request already paused, so no request is paused twice.
            if (entry.request && m_paused.insert(entry.request).second)
                requests.push_back(entry.request);
        }
    }
    for (const auto& request : requests)
        request->pause();
}

void HttpTaskManager::resumeAll()
{
    std::set<std::shared_ptr<HttpRequest_oc_impl>> paused;
    {
        std::lock_guard lock(m_mutex);
        // The swap empties the paused set under the lock; the requests are resumed after it is
        // released.
        paused.swap(m_paused);
    }
    for (const auto& request : paused)
        request->resume();
}

void HttpTaskManager::stopAll()
{
    std::map<HttpTask*, Entry> tasks;
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        // Every task is taken out at once; with running false, a startTask that races this one
        // returns false.
        tasks.swap(m_tasks);
        m_paused.clear();
        m_tempPaths.clear();
    }
    for (auto& [task, entry] : tasks) {
        // Waits for a delegate call in progress, such as a completion that is writing the task's
        // headers to the cache, before the task goes.
        if (entry.request)
            entry.request->clean();
        entry.request.reset();
        // The temporary file of a transfer cut short here is removed, since no completion will
        // deal with it.
        if (task->request().isFileKind() && !task->tempPath().empty())
            std::remove(task->tempPath().c_str());
        entry.task.reset();
    }
}

size_t HttpTaskManager::taskCount() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

} // namespace vesko
