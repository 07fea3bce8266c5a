/*
 * Manages the owning buffer's single malloc'd block. Moves and swap trade pointer and size. copy,
 * fastSet, clear and the destructor free the old block, while release hands the block out without
 * freeing it.
 */
#include "rt2/core/Data.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/sys/Verify.h"

namespace vesko {

Data::Data(Data&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

Data& Data::operator=(Data&& other) noexcept
{
    // The source frees our old bytes when it goes.
    swap(other);
    return *this;
}

Data::~Data()
{
    std::free(m_bytes);
}

void Data::swap(Data& other) noexcept
{
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_size, other.m_size);
}

void Data::copy(const void* bytes, size_t size)
{
    if (!bytes || !size) {
        clear();
        return;
    }
    // One extra byte holds the NUL terminator.
    auto* block = static_cast<uint8_t*>(std::malloc(size + 1));
    VESKO_VERIFY(block);
    std::memcpy(block, bytes, size);
    block[size] = 0;
    // Freed only after the copy: the source may be our own bytes.
    std::free(m_bytes);
    m_bytes = block;
    m_size = size;
}

void Data::fastSet(void* bytes, size_t size)
{
    // Passing the buffer's own block again does not free it; only the size changes.
    if (bytes != m_bytes)
        std::free(m_bytes);
    m_bytes = static_cast<uint8_t*>(bytes);
    // A null block always gets size 0, so empty stays (null, 0).
    m_size = bytes ? size : 0;
}

void* Data::release()
{
    m_size = 0;
    return std::exchange(m_bytes, nullptr);
}

void Data::removeFront(size_t n)
{
    if (!n)
        return;
    if (n >= m_size) {
        clear();
        return;
    }
    // The ranges overlap, hence memmove. The block is not shrunk, and the byte after the new end
    // is not set to NUL.
    std::memmove(m_bytes, m_bytes + n, m_size - n);
    m_size -= n;
}

void Data::clear()
{
    std::free(m_bytes);
    m_bytes = nullptr;
    m_size = 0;
}

} // namespace vesko
