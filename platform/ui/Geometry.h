#pragma once

#include <algorithm>

namespace platform {

// Geometry in points, double precision like the platform's own float type on 64-bit devices.
struct Point {
    double x { 0 };
    double y { 0 };

    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width { 0 };
    double height { 0 };

    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };

    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double width, double height)
        : origin { x, y }
        , size { width, height }
    {
    }
    constexpr Rect(Point origin, Size size)
        : origin(origin)
        , size(size)
    {
    }

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    bool isEmpty() const { return size.width == 0 || size.height == 0; }

    // Half-open on the far edges, so that two adjacent rectangles never both contain a point.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }

    bool intersects(const Rect& other) const
    {
        return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY()
            && other.minY() < maxY();
    }

    // The common area; an empty rectangle at the origin when the two do not overlap.
    Rect intersection(const Rect& other) const
    {
        if (!intersects(other))
            return {};
        double x0 = std::max(minX(), other.minX());
        double y0 = std::max(minY(), other.minY());
        return { x0, y0, std::min(maxX(), other.maxX()) - x0, std::min(maxY(), other.maxY()) - y0 };
    }

    Rect inset(const EdgeInsets& insets) const
    {
        return { origin.x + insets.left, origin.y + insets.top, size.width - insets.left - insets.right,
            size.height - insets.top - insets.bottom };
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace platform
