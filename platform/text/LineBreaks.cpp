/*
 * Finds break offsets by running ICU's line break iterator over a UTF-16 copy of the text and
 * mapping its offsets back to UTF-8 bytes. It then wraps a paragraph greedily with those offsets
 * and a measuring callback.
 */
#include "platform/text/LineBreaks.h"

#include <climits>
#include <unicode/ubrk.h>

#include "platform/text/Utf16Text.h"

namespace platform {

std::vector<size_t> lineBreakOffsets(std::string_view utf8)
{
    std::vector<size_t> offsets { 0 };
    const Utf16Text text = Utf16Text::fromUtf8(utf8);
    UBreakIterator* iterator = nullptr;
    // ICU takes int32 lengths, and an empty text needs no iterator.
    if (!text.units.empty() && text.size() <= INT32_MAX) {
        UErrorCode status = U_ZERO_ERROR;
        iterator = ubrk_open(UBRK_LINE, "", reinterpret_cast<const UChar*>(text.units.data()),
            static_cast<int32_t>(text.size()), &status);
        if (U_FAILURE(status) && iterator) {
            ubrk_close(iterator);
            iterator = nullptr;
        }
    }
    if (iterator) {
        for (int32_t at = ubrk_next(iterator); at != UBRK_DONE; at = ubrk_next(iterator)) {
            // byteOffsets turns the UTF-16 offset ICU returns into a byte offset.
            const size_t byte = text.byteOffsets[static_cast<size_t>(at)];
            // Drops repeated offsets, so the list stays strictly ascending.
            if (byte > offsets.back())
                offsets.push_back(byte);
        }
        ubrk_close(iterator);
    }
    // Adds the text's length when ICU was unavailable or did not reach the end.
    if (offsets.back() < utf8.size())
        offsets.push_back(utf8.size());
    return offsets;
}

std::string_view trimLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

std::vector<std::string_view> wrapParagraph(
    std::string_view paragraph, double width, const std::function<double(std::string_view)>& measure)
{
    std::vector<std::string_view> lines;
    const std::vector<size_t> offsets = lineBreakOffsets(paragraph);
    size_t start = 0;
    size_t next = 1; // the first offset after `start`
    while (next < offsets.size()) {
        size_t end = offsets[next++];
        // A whole paragraph's rest that fits needs no more measuring.
        if (measure(trimLineEnd(paragraph.substr(start))) > width) {
            // Extends the line one offset at a time while the trimmed piece still fits.
            while (next < offsets.size()
                && measure(trimLineEnd(paragraph.substr(start, offsets[next] - start))) <= width)
                end = offsets[next++];
        } else {
            end = paragraph.size();
            next = offsets.size();
        }
        lines.push_back(paragraph.substr(start, end - start));
        start = end;
    }
    // An empty paragraph gives one empty line.
    if (lines.empty())
        lines.push_back(paragraph);
    return lines;
}

} // namespace platform
