#include "rt2/net/HttpTaskManager.h"

#include <vector>

#include "platform/net/UrlSession.h"
#include "rt2/net/HttpRequest_oc_impl.h"
#include "rt2/net/HttpTask.h"

namespace vesko {

HttpTaskManager::HttpTaskManager() = default;

HttpTaskManager::~HttpTaskManager()
{
    stopAll();
    m_session.reset();
}

void HttpTaskManager::start()
{
    std::lock_guard lock(m_mutex);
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
    if (!task->tempPath().empty())
        m_tempPaths.erase(task->tempPath());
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
    HttpRequest_oc_impl* request;
    platform::UrlSession* session;
    std::unique_ptr<HttpRequest_oc_impl> previous;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return false;
        auto& holder = m_tasks[task];
        previous = std::move(holder);
        holder = std::make_unique<HttpRequest_oc_impl>();
        request = holder.get();
        session = m_session.get();
        if (previous)
            m_paused.erase(previous.get());
        task->prepare(request, task->request().isFileKind() ? chooseTempPath(task) : std::string());
    }
    previous.reset();
    request->download(task, session);
    return true;
}

void HttpTaskManager::registerTask(HttpTask* task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.emplace(task, nullptr);
}

void HttpTaskManager::finishTask(HttpTask* task)
{
    std::unique_ptr<HttpRequest_oc_impl> holder;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_tasks.find(task);
        if (it == m_tasks.end())
            return;
        holder = std::move(it->second);
        m_tasks.erase(it);
        if (holder)
            m_paused.erase(holder.get());
        releaseTempPath(task);
    }
    // Cleaning the request waits for a delegate call in progress, so the task outlives it.
    holder.reset();
    delete task;
}

void HttpTaskManager::pauseAll()
{
    std::vector<HttpRequest_oc_impl*> requests;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [task, request] : m_tasks) {
            if (request && m_paused.insert(request.get()).second)
                requests.push_back(request.get());
        }
    }
    for (HttpRequest_oc_impl* request : requests)
        request->pause();
}

void HttpTaskManager::resumeAll()
{
    std::set<HttpRequest_oc_impl*> paused;
    {
        std::lock_guard lock(m_mutex);
        paused.swap(m_paused);
    }
    for (HttpRequest_oc_impl* request : paused)
        request->resume();
}

void HttpTaskManager::stopAll()
{
    std::map<HttpTask*, std::unique_ptr<HttpRequest_oc_impl>> tasks;
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        tasks.swap(m_tasks);
        m_paused.clear();
        m_tempPaths.clear();
    }
    for (auto& [task, request] : tasks) {
        if (request)
            request->cancel();
        request.reset();
        if (task->request().isFileKind() && !task->tempPath().empty())
            std::remove(task->tempPath().c_str());
        delete task;
    }
}

size_t HttpTaskManager::taskCount() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

} // namespace vesko
