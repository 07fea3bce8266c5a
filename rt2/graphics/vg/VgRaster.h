#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesko {

enum class VgFillRule { NonZero, EvenOdd };

// Anti-aliased coverage of polygons on the CPU, by signed-area accumulation: each edge adds,
// to every pixel it passes through, the change of coverage it makes there (the area of the
// pixel to its right, times its direction up or down), and a running sum along each row turns
// those changes into the winding number at each pixel, with fractions at the edges. Cost grows
// with the edges' lengths in pixels plus the box's area, not with the area each edge's triangle
// fan would cover, which is what makes paths of a million segments cheap.
//
// Edges are added in any order, each the moment it is known (nothing is stored but the
// accumulation rows); coordinates are those of the whole canvas, and anything outside the box
// is clipped in double precision (left of the box counts as at its left side, right of it as
// nothing), so huge and non-finite points are harmless: an edge with a NaN end is dropped.
class VgRaster {
public:
    // The largest box one raster takes (its accumulation rows are four bytes a pixel).
    static constexpr int64_t kMaxPixels = int64_t(4096) * 4096;

    // Starts a box of canvas pixels x..x+width, y..y+height, all coverage zero. False (and an
    // empty box) when it is empty or larger than kMaxPixels.
    bool begin(int x, int y, int width, int height);
    // An edge of a polygon, from (x0, y0) to (x1, y1): polygons must be closed (every edge
    // chain returns to its start) for the rows to sum to nothing outside them.
    void addLine(double x0, double y0, double x1, double y1);
    // Writes width * height coverage bytes (0 none, 255 full), rows from the top, with the rule
    // deciding what a winding number covers; leaves the box's coverage at zero again.
    void finish(VgFillRule rule, uint8_t* out);

    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    // An edge within the box, in box coordinates, y0 < y1.
    void drawLine(float x0, float y0, float x1, float y1);
    // A piece within the box's rows: split where it crosses the left and right sides.
    void addClippedRows(double x0, double y0, double x1, double y1);

    int m_x { 0 };
    int m_y { 0 };
    int m_width { 0 };
    int m_height { 0 };
    // Rows of width + 2 cells: the edges' changes of coverage.
    size_t m_stride { 0 };
    std::vector<float> m_cells;
};

} // namespace vesko
