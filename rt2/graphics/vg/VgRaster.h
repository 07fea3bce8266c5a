#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesko {

// What a pixel's winding number covers: non-zero or odd numbers; or, for Layered, the shapes
// are layers of one alpha each (see VgRaster::setLayerAlpha), wound the positive way, and the
// coverage is the alpha they make laid one over another.
enum class VgFillRule { NonZero, EvenOdd, Layered };

// Anti-aliased coverage of polygons on the CPU, by signed-area accumulation: each edge adds,
// to every pixel it passes through, the change of coverage it makes there (the area of the
// pixel to its right, times its direction up or down), and a running sum along each row turns
// those changes into the winding number at each pixel, with fractions at the edges. Cost grows
// with the edges' lengths in pixels plus the box's area, not with the area each edge's triangle
// fan would cover, which is what makes paths of a million segments cheap.
//
// Edges are added in any order; coordinates are those of the whole canvas, and anything outside
// the box is clipped in double precision (left of the box counts as at its left side, right of
// it as nothing), so huge and non-finite points are harmless: an edge with a NaN end is dropped.
// The edges are kept, filed by the band of rows they start in, and the box is rendered band by
// band, so that the rows being summed into stay in the processor's cache, and bands can be
// shared out among threads.
class VgRaster {
public:
    // The largest box one raster takes (its mask is a byte a pixel).
    static constexpr int64_t kMaxPixels = int64_t(4096) * 4096;

    // Starts a box of canvas pixels x..x+width, y..y+height, with no edges. False (and an empty
    // box) when it is empty or larger than kMaxPixels.
    bool begin(int x, int y, int width, int height);
    // An edge of a polygon, from (x0, y0) to (x1, y1): polygons must be closed (every edge
    // chain returns to its start) for the rows to sum to nothing outside them.
    void addLine(double x0, double y0, double x1, double y1);
    // Room for this many edges, when the caller knows (a huge path grows the list less often).
    void reserve(size_t edges);
    // Writes width * height coverage bytes (0 none, 255 full), rows from the top, with the rule
    // deciding what a winding number covers, on at most `threads` threads (the caller's among
    // them); then the box is empty.
    void finish(VgFillRule rule, uint8_t* out, int threads = 1);

    // The alpha of each layer under VgFillRule::Layered (0..1): where the layers' coverage adds
    // up to S, the pixel's is a * S for S up to 1, then 1 - (1 - a)^S, which is what S whole
    // layers of a laid one over another give. Held until changed.
    void setLayerAlpha(float alpha);

    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t edgeCount() const { return m_edgeCount; }

private:
    // An edge within the box, in box coordinates, in its own direction (y0 != y1).
    struct Edge {
        float x0, y0, x1, y1;
    };
    // A piece within the box's rows: split where it crosses the left and right sides.
    void addClippedRows(double x0, double y0, double x1, double y1);
    void store(const Edge& edge);
    // Renders the bands first..end - 1 into `out`.
    void renderBands(int first, int end, VgFillRule rule, uint8_t* out) const;

    int m_x { 0 };
    int m_y { 0 };
    int m_width { 0 };
    int m_height { 0 };
    int m_bandRows { 1 };
    // The edges by the band of rows they start in.
    std::vector<std::vector<Edge>> m_buckets;
    // Edges starting in each band less those that ended in the band before: summed from the
    // top, the edges reaching into each band.
    std::vector<int64_t> m_bandEdges;
    size_t m_edgeCount { 0 };
    float m_layerAlpha { 1 };
};

} // namespace vesko
