#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesko::fuzz {

// Reads control values from the front of a fuzz input and hands out the rest as payload, so a
// target can mix choices (modes, sizes, split points) with the bytes it feeds to the code.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    uint8_t byte() { return m_position < m_size ? m_data[m_position++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
    size_t remaining() const { return m_size - m_position; }
    // Up to n bytes of what is left.
    std::string_view take(size_t n)
    {
        if (n > remaining())
            n = remaining();
        std::string_view out(reinterpret_cast<const char*>(m_data + m_position), n);
        m_position += n;
        return out;
    }
    std::string_view rest() { return take(remaining()); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

} // namespace vesko::fuzz
