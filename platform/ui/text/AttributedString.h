#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/images/Color.h"

namespace platform {

// Text with foreground colours over ranges. Ranges count bytes of the UTF-8 text.
class AttributedString {
public:
    struct ColorRun {
        size_t location { 0 };
        size_t length { 0 };
        Color color;

        friend bool operator==(const ColorRun&, const ColorRun&) = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text);
    // The whole text in one colour.
    AttributedString(std::string text, const Color& color);

    const std::string& string() const { return m_text; }
    size_t length() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    // Sorted, non-overlapping runs; bytes outside every run have no colour of their own.
    const std::vector<ColorRun>& colorRuns() const { return m_runs; }
    std::optional<Color> colorAt(size_t index) const;

    void append(const AttributedString& other);
    // Returns false, changing nothing, when the range does not lie inside the text.
    bool setColor(const Color& color, size_t location, size_t length);
    bool deleteCharacters(size_t location, size_t length);

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    bool validRange(size_t location, size_t length) const;
    // Cuts every run that covers [location, location + length) out of the run list.
    void clearColor(size_t location, size_t length);
    void mergeAdjacentRuns();

    std::string m_text;
    std::vector<ColorRun> m_runs;
};

} // namespace platform
