#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vesko {

// A 1-based handle allocator mapping small integers to pointers (0 is never a handle).
// Fresh slots are handed out in order; a freed slot is reused only once every slot has been
// handed out and more than 100 are free (oldest freed first), so a handle kept by a script
// after its object died rarely names a new object. Lookups are one array index.
//
// Not thread-safe: the GL and display-list tables live on the main thread. A table shared
// between threads is a LockedHandleTable.
class HandleTable {
public:
    HandleTable() = default;
    ~HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Stores a non-null pointer (its low bit must be clear, as for any object pointer) and
    // returns its handle; 0 when the table cannot grow.
    int alloc(void* pointer);

    // Releases a handle. Handles that are not live (never handed out, or already freed)
    // are ignored.
    void free(int handle);

    // The pointer stored under a live handle; null for any other handle.
    void* get(int handle) const
    {
        size_t index = static_cast<size_t>(handle) - 1;
        if (index >= m_used)
            return nullptr;
        uintptr_t value = m_slots[index];
        return (value & 1) ? nullptr : reinterpret_cast<void*>(value);
    }
    template <typename T> T* getAs(int handle) const { return static_cast<T*>(get(handle)); }

    bool isValid(int handle) const { return get(handle) != nullptr; }

    size_t capacity() const { return m_capacity; }
    size_t used() const { return m_used; }
    size_t live() const { return m_live; }

private:
    bool grow();

    uintptr_t* m_slots { nullptr };
    size_t m_capacity { 0 };
    size_t m_used { 0 };
    size_t m_live { 0 };
    ptrdiff_t m_freeHead { -1 };
    ptrdiff_t m_freeTail { -1 };
};

// A HandleTable whose operations take a lock, for tables written from several threads
// (the HTTP task ids are taken on the requesting thread and released on the main thread).
class LockedHandleTable {
public:
    int alloc(void* pointer)
    {
        std::lock_guard lock(m_mutex);
        return m_table.alloc(pointer);
    }
    void free(int handle)
    {
        std::lock_guard lock(m_mutex);
        m_table.free(handle);
    }
    void* get(int handle) const
    {
        std::lock_guard lock(m_mutex);
        return m_table.get(handle);
    }
    template <typename T> T* getAs(int handle) const { return static_cast<T*>(get(handle)); }
    bool isValid(int handle) const { return get(handle) != nullptr; }
    size_t live() const
    {
        std::lock_guard lock(m_mutex);
        return m_table.live();
    }

private:
    mutable std::mutex m_mutex;
    HandleTable m_table;
};

} // namespace vesko
