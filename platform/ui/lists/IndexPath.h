#pragma once

#include <compare>
#include <cstddef>
#include <functional>

namespace platform {

// A row of a table or an item of a collection: its section and its place in the section.
struct IndexPath {
    int section { 0 };
    int row { 0 };

    // Collections call the place in the section an item.
    int item() const { return row; }

    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

} // namespace platform

template <> struct std::hash<platform::IndexPath> {
    size_t operator()(const platform::IndexPath& path) const noexcept
    {
        return std::hash<long long>()(
            (static_cast<long long>(path.section) << 32) ^ static_cast<unsigned>(path.row));
    }
};
