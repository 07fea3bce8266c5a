#include "rt2/core/StringBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys/Verify.h"

namespace vesko {

namespace {

constexpr size_t kMiB = 1024 * 1024;

} // namespace

StringBuffer::~StringBuffer()
{
    if (!isInline())
        std::free(m_data);
}

size_t StringBuffer::grownCapacity(size_t needed) const
{
    // Doubling keeps appends amortised; past 1 MiB the buffer grows by 1 MiB at a time so a
    // huge line does not reserve as much again.
    size_t grown = m_capacity < kMiB ? m_capacity * 2 : m_capacity + kMiB;
    return std::max(grown, needed);
}

void StringBuffer::reallocate(size_t newCapacity)
{
    auto* block = static_cast<char*>(std::malloc(newCapacity));
    VESKO_VERIFY(block);
    std::memcpy(block, m_data, m_length + 1);
    if (!isInline())
        std::free(m_data);
    m_data = block;
    m_capacity = newCapacity;
}

void StringBuffer::append(const char* text, ptrdiff_t length)
{
    if (!text)
        return;
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (!n)
        return;
    if (m_capacity - m_length <= n) {
        // The text may live in our own storage, which reallocating frees.
        if (text >= m_data && text < m_data + m_capacity) {
            std::string copy(text, n);
            append(copy.data(), static_cast<ptrdiff_t>(n));
            return;
        }
        VESKO_VERIFY(n <= SIZE_MAX / 2 - m_capacity);
        reallocate(grownCapacity((m_capacity + n + 32) & ~size_t(31)));
    }
    std::memmove(m_data + m_length, text, n);
    m_length += n;
    m_data[m_length] = 0;
}

int StringBuffer::appendFormatV(const char* format, va_list args)
{
    size_t start = m_length;
    size_t room = m_capacity - m_length;
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(m_data + start, room, format, args);
    if (n >= 0 && static_cast<size_t>(n) >= room) {
        // The formatter reported the full length: grow and format again from the arguments.
        reallocate(grownCapacity((start + static_cast<size_t>(n) + 1 + 31) & ~size_t(31)));
        n = std::vsnprintf(m_data + start, m_capacity - start, format, again);
    }
    va_end(again);
    if (n < 0) {
        m_data[start] = 0;
        return -1;
    }
    m_length = start + static_cast<size_t>(n);
    return n;
}

int StringBuffer::appendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = appendFormatV(format, args);
    va_end(args);
    return n;
}

int StringBuffer::format(const char* format, ...)
{
    clear();
    va_list args;
    va_start(args, format);
    int n = appendFormatV(format, args);
    va_end(args);
    return n;
}

void StringBuffer::clear()
{
    m_length = 0;
    m_data[0] = 0;
}

} // namespace vesko
