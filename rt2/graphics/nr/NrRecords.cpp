/*
 * Implements the bitmap-data and filter records. A bitmap record owns a shared handle and cuts it
 * when it is destroyed. A filter record turns a space-separated list of uniform names and one flat
 * array of values into per-uniform slots, which setUniform can later overwrite in place.
 */
#include "rt2/graphics/nr/NrRecords.h"

#include <algorithm>

#include "rt2/core/Log.h"

namespace vesko::nr {

BitmapDataRecord::BitmapDataRecord()
    : m_handle(std::make_shared<BitmapDataHandle>(this))
{
}

BitmapDataRecord::~BitmapDataRecord()
{
    // Cutting the pointer before the record dies makes every BitmapDataRef that still holds the
    // handle read null instead of a freed record.
    m_handle->cut();
}

void BitmapDataRecord::removeUser(int nodeId)
{
    // Only the first matching id is removed, so an id that addUser added twice stays listed once.
    auto it = std::find(users.begin(), users.end(), nodeId);
    if (it != users.end())
        users.erase(it);
}

void FilterRecord::setPadding(float top, float bottom, float left, float right)
{
    paddingTop = top;
    paddingBottom = bottom;
    paddingLeft = left;
    paddingRight = right;
    hasPadding = top != 0 || bottom != 0 || left != 0 || right != 0;
}

void FilterRecord::setUniformNames(std::string_view names)
{
    if (names.empty())
        return;
    uniformLayout.clear();
    uniformNames.clear();
    int index = 0;
    size_t start = 0;
    // Only names followed by a space are read. "a b " gives a→0, b→1 and two slots, while "a b"
    // gives only a. A repeated name keeps its last index but still adds a slot. Every slot starts
    // as {0,0} until the next setUniformValues.
    for (size_t space = names.find(' '); space != std::string_view::npos; space = names.find(' ', start)) {
        uniformNames.insert_or_assign(std::string(names.substr(start, space - start)), index++);
        uniformLayout.push_back({});
        start = space + 1;
    }
}

bool FilterRecord::setUniformValues(const double* values, size_t count)
{
    if (hasUniformValues && uniformValues.size() != count) {
        logPrint(LOG_ERROR, "%s", "filter uniform data length error !");
        return false;
    }
    uniformValues.assign(values, values + count);
    hasUniformValues = true;
    // Each uniform's values are preceded by their count; a count that runs past the values is
    // cut to the values present.
    size_t p = 0;
    for (UniformSlot& slot : uniformLayout) {
        if (p >= count) {
            slot = { static_cast<int>(count), 0 };
            continue;
        }
        // For values {2, 0.5, 0.7, 1, 9} and two slots: p=0 declares 2, which gives slot {1,2} and
        // p=3. p=3 declares 1, which gives {4,1}. A third slot would get {5,0}. A declared count
        // of zero, a negative count or NaN gives n=0.
        double declared = uniformValues[p];
        size_t available = count - p - 1;
        size_t n = 0;
        if (declared > 0)
            n = declared >= static_cast<double>(available) ? available : static_cast<size_t>(declared);
        slot = { static_cast<int>(p + 1), static_cast<int>(n) };
        p += n + 1;
    }
    return true;
}

void FilterRecord::setUniform(int index, const double* values, size_t count)
{
    if (index < 0 || static_cast<size_t>(index) >= uniformLayout.size())
        return;
    const UniformSlot& slot = uniformLayout[static_cast<size_t>(index)];
    // The whole slot is written or nothing is, so a partial copy cannot leave a uniform half
    // updated.
    if (static_cast<size_t>(slot.count) != count || slot.first + count > uniformValues.size())
        return;
    std::copy(values, values + count, uniformValues.begin() + slot.first);
}

} // namespace vesko::nr
