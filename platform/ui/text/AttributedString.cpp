/*
 * Keeps a UTF-8 byte string with a sorted list of non-overlapping colour runs and edits both
 * together. Each edit checks its range, cuts the affected runs out with clearColor, shifts or
 * inserts runs, and ends with mergeAdjacentRuns, which needs the runs sorted so that it can drop
 * empty runs and join touching runs of one colour.
 */
#include "platform/ui/text/AttributedString.h"

#include <algorithm>

namespace platform {

AttributedString::AttributedString(std::string text)
    : m_text(std::move(text))
{
}

AttributedString::AttributedString(std::string text, const Color& color)
    : m_text(std::move(text))
{
    if (!m_text.empty())
        m_runs.push_back({ 0, m_text.size(), color });
}

std::optional<Color> AttributedString::colorAt(size_t index) const
{
    for (const auto& run : m_runs) {
        // Comparing index - location with length avoids computing location + length; a run {2, 3}
        // covers bytes 2 to 4.
        if (index >= run.location && index - run.location < run.length)
            return run.color;
    }
    return std::nullopt;
}

bool AttributedString::validRange(size_t location, size_t length) const
{
    // Checked without adding: text of 10 bytes accepts location 4 with length 6 but not 7, and
    // location 11 fails before the subtraction could wrap.
    return location <= m_text.size() && length <= m_text.size() - location;
}

void AttributedString::append(const AttributedString& other)
{
    size_t base = m_text.size();
    m_text += other.m_text;
    for (const auto& run : other.m_runs)
        m_runs.push_back({ base + run.location, run.length, run.color });
    mergeAdjacentRuns();
}

void AttributedString::clearColor(size_t location, size_t length)
{
    size_t end = location + length;
    std::vector<ColorRun> kept;
    for (const auto& run : m_runs) {
        size_t runEnd = run.location + run.length;
        if (runEnd <= location || run.location >= end) {
            kept.push_back(run);
            continue;
        }
        // A run that straddles the range keeps its parts outside it: {2, 6} cleared over {4, 2}
        // leaves {2, 2} and {6, 2}.
        if (run.location < location)
            kept.push_back({ run.location, location - run.location, run.color });
        if (runEnd > end)
            kept.push_back({ end, runEnd - end, run.color });
    }
    m_runs = std::move(kept);
}

bool AttributedString::setColor(const Color& color, size_t location, size_t length)
{
    if (!validRange(location, length))
        return false;
    if (length == 0)
        return true;
    clearColor(location, length);
    auto at = std::lower_bound(m_runs.begin(), m_runs.end(), location,
        [](const ColorRun& run, size_t value) { return run.location < value; });
    m_runs.insert(at, { location, length, color });
    mergeAdjacentRuns();
    return true;
}

bool AttributedString::deleteCharacters(size_t location, size_t length)
{
    if (!validRange(location, length))
        return false;
    if (length == 0)
        return true;
    clearColor(location, length);
    // Only runs after the deleted bytes move, since clearColor has already cut any run crossing
    // the range: red {0, 10} minus {3, 2} becomes {0, 3} and {3, 5}, which the merge joins into
    // {0, 8}.
    for (auto& run : m_runs) {
        if (run.location >= location + length)
            run.location -= length;
    }
    m_text.erase(location, length);
    mergeAdjacentRuns();
    return true;
}

void AttributedString::mergeAdjacentRuns()
{
    std::vector<ColorRun> merged;
    for (const auto& run : m_runs) {
        if (run.length == 0)
            continue;
        if (!merged.empty() && merged.back().location + merged.back().length == run.location
            && merged.back().color == run.color)
            merged.back().length += run.length;
        else
            merged.push_back(run);
    }
    m_runs = std::move(merged);
}

} // namespace platform
