#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace vesko {

// A growable text buffer with 512 bytes of inline storage, so ordinary log lines and event
// payloads are built without touching the heap. The text is always followed by a NUL.
class StringBuffer {
public:
    static constexpr size_t kInlineCapacity = 512;

    StringBuffer() { m_inline[0] = 0; }
    ~StringBuffer();
    StringBuffer(const StringBuffer&) = delete;
    StringBuffer& operator=(const StringBuffer&) = delete;

    // Appends length bytes of text (-1: up to its NUL).
    void append(const char* text, ptrdiff_t length = -1);
    void append(std::string_view text) { append(text.data(), static_cast<ptrdiff_t>(text.size())); }

    // Appends printf-style formatted text and returns the number of characters added. When
    // the formatter fails (an illegal byte sequence, for example) nothing is appended and -1
    // is returned.
    int appendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int appendFormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // Empties the text, then appends the formatted text.
    int format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Empties the text; the storage is kept.
    void clear();

    const char* c_str() const { return m_data; }
    const char* data() const { return m_data; }
    size_t length() const { return m_length; }
    size_t size() const { return m_length; }
    bool empty() const { return m_length == 0; }
    size_t capacity() const { return m_capacity; }
    bool isInline() const { return m_data == m_inline; }
    std::string_view view() const { return { m_data, m_length }; }
    std::string str() const { return std::string(m_data, m_length); }

private:
    // Makes room for a text of newCapacity - 1 bytes and its NUL.
    void reallocate(size_t newCapacity);
    size_t grownCapacity(size_t needed) const;

    char* m_data { m_inline };
    size_t m_capacity { kInlineCapacity };
    size_t m_length { 0 };
    // Only the first byte is set up front: the rest is written as the text grows.
    char m_inline[kInlineCapacity];
};

} // namespace vesko
