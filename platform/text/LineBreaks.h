#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace platform {

// Where a line of UTF-8 text may break, by the Unicode line breaking algorithm (UAX #14, ICU's
// line break iterator): the byte offsets at which a new line may start, ascending, always
// holding 0 and the text's length. A break comes after the spaces that end a line (no line
// starts with a space), never before closing punctuation or inside a number such as "12,500",
// and between any two Chinese or Japanese characters. A text's own line feeds are mandatory
// breaks; callers that split paragraphs first see them as ordinary offsets.
std::vector<size_t> lineBreakOffsets(std::string_view utf8);

// `line` without the spaces and tabs that end it: they hang past the line's edge and take no
// room, as a browser lays them.
std::string_view trimLineEnd(std::string_view line);

// The lines of one paragraph (no line feeds) laid greedily into `width`: each line takes the
// most text up to a break offset whose width without its ending spaces fits; a piece without a
// break that is wider than `width` overflows on a line of its own, as a browser lays a long word.
// Lines keep their ending spaces; `measure` gives the width of a piece of the paragraph.
std::vector<std::string_view> wrapParagraph(
    std::string_view paragraph, double width, const std::function<double(std::string_view)>& measure);

} // namespace platform
