#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesko {

// An owning byte buffer. The bytes live in one malloc'd block, so blocks made by C
// libraries (or by sys_readFile) can be handed over without a copy. Empty is (null, 0);
// moving leaves the source empty.
class Data {
public:
    Data() = default;
    Data(Data&& other) noexcept;
    Data& operator=(Data&& other) noexcept;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data();

    void swap(Data& other) noexcept;

    // Replaces the contents with a copy of size bytes (a NUL follows them in the block, not
    // counted in the size, so text can be read in place). Size 0 leaves the buffer empty.
    // The source may point into this buffer's own bytes.
    void copy(const void* bytes, size_t size);

    // Frees the old bytes and takes ownership of a malloc'd block of size bytes.
    void fastSet(void* bytes, size_t size);

    // Gives up ownership of the block (to be freed with free) and empties the buffer.
    void* release();

    uint8_t* getBytes() const { return m_bytes; }
    const char* getChars() const { return reinterpret_cast<const char*>(m_bytes); }
    size_t getSize() const { return m_size; }
    std::string_view view() const { return { getChars(), m_size }; }

    // True when there is no block or it holds no bytes.
    bool isNull() const { return !m_bytes || !m_size; }

    // Drops the first n bytes; n at or above the size empties the buffer.
    void removeFront(size_t n);

    // Frees the bytes; the buffer becomes empty.
    void clear();

private:
    uint8_t* m_bytes { nullptr };
    size_t m_size { 0 };
};

} // namespace vesko
