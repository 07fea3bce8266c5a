#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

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

// An affine map of the plane, as the platform's layers use it: a point (x, y) maps to
// (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
    double a { 1 };
    double b { 0 };
    double c { 0 };
    double d { 1 };
    double tx { 0 };
    double ty { 0 };

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform rotation(double radians)
    {
        double cosine = std::cos(radians);
        double sine = std::sin(radians);
        return { cosine, sine, -sine, cosine, 0, 0 };
    }
    static constexpr AffineTransform scale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    static constexpr AffineTransform translation(double x, double y) { return { 1, 0, 0, 1, x, y }; }

    bool isIdentity() const { return *this == AffineTransform {}; }
    bool isFinite() const
    {
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d)
            && std::isfinite(tx) && std::isfinite(ty);
    }

    // This transform followed by `then`.
    AffineTransform concat(const AffineTransform& then) const
    {
        return { a * then.a + b * then.c, a * then.b + b * then.d, c * then.a + d * then.c,
            c * then.b + d * then.d, tx * then.a + ty * then.c + then.tx,
            tx * then.b + ty * then.d + then.ty };
    }

    // Null when the transform flattens the plane (a zero scale), which has no inverse.
    std::optional<AffineTransform> inverted() const
    {
        double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det))
            return std::nullopt;
        return AffineTransform { d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det,
            (b * tx - a * ty) / det };
    }

    Point apply(Point p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }

    // The smallest upright rectangle around the transformed corners.
    Rect apply(const Rect& r) const
    {
        if (isIdentity())
            return r;
        Point corners[] = { apply(Point { r.minX(), r.minY() }), apply(Point { r.maxX(), r.minY() }),
            apply(Point { r.minX(), r.maxY() }), apply(Point { r.maxX(), r.maxY() }) };
        double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
        for (const Point& p : corners) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        return { x0, y0, x1 - x0, y1 - y0 };
    }

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

} // namespace platform
