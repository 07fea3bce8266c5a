#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

namespace platform {

struct Notification {
    std::string name;
    const void* object = nullptr;
    JsonValue userInfo;
    // A text posted as the object (postText); observers tell such notifications apart by it.
    std::string objectText;
};

using ObserverToken = uint64_t;

// Observers by name; posting calls them synchronously on the posting thread, in the order
// they were added. An observer removed while a post is running is not called afterwards by
// that post; one added during a post is called from the next post on.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name observes every notification; a non-null object only notifications
    // posted with that object. Returns a nonzero token.
    ObserverToken addObserver(std::string name, Observer fn, const void* object = nullptr);
    // Removing an unknown token does nothing.
    void removeObserver(ObserverToken token);
    void post(std::string_view name, const void* object = nullptr, JsonValue userInfo = {});
    // Posts with a text as the object. Only observers added without an object receive it.
    void postText(std::string_view name, std::string text, JsonValue userInfo = {});

    size_t observerCount() const;

private:
    void deliver(const Notification& notification);

    struct Entry {
        ObserverToken token = 0;
        std::string name;
        const void* object = nullptr;
        Observer fn;
        bool removed = false; // under m_mutex
    };

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
    ObserverToken m_nextToken = 1;
};

} // namespace platform
