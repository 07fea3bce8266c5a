#pragma once

#include <utility>

namespace vesko {

// A script-side reference to a CoreObject subclass: one `refCount` and one `scriptRefCount`, so
// the object's script wrapper stays protected from garbage collection while this is held.
template <typename T> class ScriptRef {
public:
    ScriptRef() = default;
    ScriptRef(std::nullptr_t) { }
    explicit ScriptRef(T* object) { reset(object); }
    ScriptRef(const ScriptRef& other) { reset(other.m_ptr); }
    ScriptRef(ScriptRef&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    ~ScriptRef() { reset(nullptr); }

    ScriptRef& operator=(const ScriptRef& other)
    {
        reset(other.m_ptr);
        return *this;
    }
    ScriptRef& operator=(ScriptRef&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
            if (old)
                old->scriptRelease();
        }
        return *this;
    }
    ScriptRef& operator=(std::nullptr_t)
    {
        reset(nullptr);
        return *this;
    }

    // Nothing happens for the object already held; otherwise the new one is retained before the
    // old one is released.
    void reset(T* object)
    {
        if (object == m_ptr)
            return;
        if (object)
            object->scriptRetain();
        T* old = std::exchange(m_ptr, object);
        if (old)
            old->scriptRelease();
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr { nullptr };
};

} // namespace vesko
