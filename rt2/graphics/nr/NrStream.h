#pragma once

#include <cstddef>
#include <cstdint>

namespace vesko::nr {

class DisplayList;

// Applies the nr command stream in `words` (word 1: the words used, header included) to the
// nodes, bitmap data and filters. Every command is checked against the used part before any of
// its words is read; an unknown id, a command or text that runs past the end, a negative count or
// a used length outside the buffer ends the pass. Returns false when the pass ended early.
bool runStream(const int32_t* words, size_t count, DisplayList* list);

} // namespace vesko::nr
