#pragma once

#include <cmath>
#include <cstdint>

namespace vesko::nr {

// A 2D affine matrix; a point (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty).
struct Matrix {
    float a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };

    static Matrix translation(float x, float y) { return { 1, 0, 0, 1, x, y }; }

    // `first` then `second`: the matrix that applies `first` before `second`.
    static Matrix concat(const Matrix& first, const Matrix& second)
    {
        const Matrix& A = first;
        const Matrix& B = second;
        return { B.a * A.a + B.c * A.b, B.b * A.a + B.d * A.b, B.a * A.c + B.c * A.d, B.b * A.c + B.d * A.d,
            B.a * A.tx + B.c * A.ty + B.tx, B.b * A.tx + B.d * A.ty + B.ty };
    }

    void apply(float x, float y, float& outX, float& outY) const
    {
        outX = a * x + c * y + tx;
        outY = b * x + d * y + ty;
    }

    // A singular matrix gives the identity (with shear) or all zeros (axis-aligned), which is
    // what hit tests and the renderer expect of a collapsed node.
    Matrix inverted() const
    {
        if (b != 0 || c != 0) {
            float det = a * d - b * c;
            if (det == 0)
                return {};
            return { d / det, -b / det, -c / det, a / det, -(tx * d / det - ty * c / det),
                -(ty * a / det - tx * b / det) };
        }
        if (a == 0 || d == 0)
            return { 0, 0, 0, 0, 0, 0 };
        return { 1 / a, 0, 0, 1 / d, -tx / a, -ty / d };
    }

    bool operator==(const Matrix&) const = default;
};

struct Rect {
    float x { 0 }, y { 0 }, width { 0 }, height { 0 };
    bool operator==(const Rect&) const = default;
};

// The integer box of a rectangle under a matrix: floors of the smallest corner coordinates,
// ceilings of the extents from there.
inline Rect transformedBounds(const Rect& r, const Matrix& m)
{
    float xs[4], ys[4];
    m.apply(r.x, r.y, xs[0], ys[0]);
    m.apply(r.x + r.width, r.y, xs[1], ys[1]);
    m.apply(r.x, r.y + r.height, xs[2], ys[2]);
    m.apply(r.x + r.width, r.y + r.height, xs[3], ys[3]);
    float minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int i = 1; i < 4; ++i) {
        minX = std::fmin(minX, xs[i]);
        maxX = std::fmax(maxX, xs[i]);
        minY = std::fmin(minY, ys[i]);
        maxY = std::fmax(maxY, ys[i]);
    }
    float x = std::floor(minX);
    float y = std::floor(minY);
    return { x, y, std::ceil(maxX - x), std::ceil(maxY - y) };
}

// Sort keys from the stream compare as numbers with NaN taken as 0, so that every sort sees a
// strict weak ordering.
inline float sortKey(float value)
{
    return std::isnan(value) ? 0.0f : value;
}

// Transparent pixels around each place in the content atlas: what a node draws a little beyond
// its bounds, and linear filtering, stay off its neighbours.
inline constexpr int kAtlasGutter = 2;

// A content node's place in the renderer's content atlas, in pixels (kAtlasGutter around it).
struct AtlasSlot {
    int x { 0 }, y { 0 }, width { 0 }, height { 0 };
    // The atlas's generation the place belongs to (0: none).
    uint64_t generation { 0 };
};

} // namespace vesko::nr
