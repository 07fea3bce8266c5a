#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace vesko {

// Work for the audio engine's next update on the main thread: decoding and load results. The
// update takes every entry at once and runs them outside the lock, so an entry that queues more
// work queues it for the update after.
class AudioCallbackQueue {
public:
    void push(std::function<void()> callback)
    {
        std::lock_guard lock(m_mutex);
        m_callbacks.push_back(std::move(callback));
    }

    void runAll()
    {
        std::vector<std::function<void()>> taken;
        {
            std::lock_guard lock(m_mutex);
            taken.swap(m_callbacks);
        }
        for (auto& callback : taken)
            callback();
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_callbacks.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_callbacks;
};

} // namespace vesko
