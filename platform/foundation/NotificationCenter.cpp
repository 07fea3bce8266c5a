/*
 * Keeps observer entries in one mutex-guarded list and delivers notifications synchronously. A
 * post snapshots the matching entries under the lock, then calls each one without holding it, so
 * callbacks may add, remove or post. Each entry's removed flag is checked under the lock just
 * before its call, which skips entries removed after the snapshot. Entries are shared pointers, so
 * one removed mid-post stays alive until that post finishes with it.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may be removed by objects torn down at exit.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Observer fn, const void* object)
{
    // An empty function is refused with token 0, which is never issued because tokens start at 1.
    if (!fn)
        return 0;
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->object = object;
    entry->fn = std::move(fn);
    std::lock_guard lock(m_mutex);
    // The token is taken under the lock, so concurrent adds get distinct, increasing values.
    entry->token = m_nextToken++;
    m_entries.push_back(entry);
    return entry->token;
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    std::shared_ptr<Entry> removed;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(
            m_entries.begin(), m_entries.end(), [token](const auto& entry) { return entry->token == token; });
        if (it == m_entries.end())
            return;
        (*it)->removed = true;
        removed = std::move(*it);
        m_entries.erase(it);
    }
    // The observer's closure is released here, outside the lock (unless a post still holds it).
}

void NotificationCenter::post(std::string_view name, const void* object, JsonValue userInfo)
{
    deliver(Notification { std::string(name), object, std::move(userInfo), {} });
}

void NotificationCenter::postText(std::string_view name, std::string text, JsonValue userInfo)
{
    deliver(Notification { std::string(name), nullptr, std::move(userInfo), std::move(text) });
}

void NotificationCenter::deliver(const Notification& notification)
{
    const std::string& name = notification.name;
    const void* object = notification.object;
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_entries) {
            // An empty observer name matches any name and a null observer object matches any
            // object; postText posts a null object, so only objectless observers match it.
            if ((entry->name.empty() || entry->name == name) && (!entry->object || entry->object == object))
                matching.push_back(entry);
        }
    }
    if (matching.empty())
        return;
    for (const auto& entry : matching) {
        {
            std::lock_guard lock(m_mutex);
            if (entry->removed)
                continue;
        }
        entry->fn(notification);
    }
}

size_t NotificationCenter::observerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace platform
