#pragma once

#include <utility>

namespace vesko {

// A counted reference to a CoreObject subclass: holds one `refCount` reference.
template <typename T> class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) { }
    // Takes a new reference on `object`.
    explicit ObjectRef(T* object)
        : m_ptr(object)
    {
        if (m_ptr)
            m_ptr->retain();
    }
    ObjectRef(const ObjectRef& other)
        : ObjectRef(other.m_ptr)
    {
    }
    ObjectRef(ObjectRef&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    ~ObjectRef()
    {
        if (m_ptr)
            m_ptr->release();
    }

    // Wraps a reference the caller already owns (such as a new object's first reference).
    static ObjectRef adopt(T* object)
    {
        ObjectRef ref;
        ref.m_ptr = object;
        return ref;
    }

    ObjectRef& operator=(const ObjectRef& other)
    {
        reset(other.m_ptr);
        return *this;
    }
    ObjectRef& operator=(ObjectRef&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
            if (old)
                old->release();
        }
        return *this;
    }
    ObjectRef& operator=(std::nullptr_t)
    {
        reset(nullptr);
        return *this;
    }

    // Takes the new reference before dropping the old one, so re-assigning the same object is safe.
    void reset(T* object)
    {
        if (object)
            object->retain();
        T* old = std::exchange(m_ptr, object);
        if (old)
            old->release();
    }

    // Gives up the reference without releasing it.
    T* leak() { return std::exchange(m_ptr, nullptr); }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr { nullptr };
};

} // namespace vesko
