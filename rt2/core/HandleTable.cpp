#include "rt2/core/HandleTable.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/sys/Verify.h"

namespace vesko {

namespace {

constexpr size_t kFirstCapacity = 4096;
// Freed slots wait until more than this many are free, so a stale handle is unlikely to
// name a new object soon after its own was released.
constexpr size_t kReuseReserve = 100;
// Handles are ints.
constexpr size_t kMaxCapacity = size_t(1) << 30;

} // namespace

HandleTable::~HandleTable()
{
    std::free(m_slots);
}

bool HandleTable::grow()
{
    size_t capacity = m_capacity ? m_capacity * 2 : kFirstCapacity;
    if (capacity > kMaxCapacity)
        return false;
    auto* slots = static_cast<uintptr_t*>(std::malloc(capacity * sizeof(uintptr_t)));
    if (!slots)
        return false;
    if (m_used)
        std::memcpy(slots, m_slots, m_used * sizeof(uintptr_t));
    std::free(m_slots);
    m_slots = slots;
    m_capacity = capacity;
    return true;
}

int HandleTable::alloc(void* pointer)
{
    auto value = reinterpret_cast<uintptr_t>(pointer);
    // The low bit marks free slots, so only null and odd pointers cannot be stored.
    VESKO_VERIFY(value && !(value & 1));

    size_t index;
    if (m_used < m_capacity) {
        index = m_used++;
    } else if (m_live + kReuseReserve < m_used) {
        index = static_cast<size_t>(m_freeHead);
        uintptr_t next = m_slots[index] >> 1;
        if (index == static_cast<size_t>(m_freeTail)) {
            m_freeHead = -1;
            m_freeTail = -1;
        } else {
            m_freeHead = static_cast<ptrdiff_t>(next);
        }
    } else {
        if (!grow())
            return 0;
        index = m_used++;
    }
    m_slots[index] = value;
    ++m_live;
    return static_cast<int>(index + 1);
}

void HandleTable::free(int handle)
{
    size_t index = static_cast<size_t>(handle) - 1;
    if (index >= m_used || (m_slots[index] & 1))
        return;
    // A freed slot holds (next free index * 2 + 1); the last one holds 1.
    m_slots[index] = 1;
    if (m_freeHead < 0)
        m_freeHead = static_cast<ptrdiff_t>(index);
    else
        m_slots[m_freeTail] = static_cast<uintptr_t>(index) * 2 + 1;
    m_freeTail = static_cast<ptrdiff_t>(index);
    --m_live;
}

} // namespace vesko
