// Fuzz target for the coverage rasteriser that huge paths fill and stroke through: page-made
// points (NaN, infinities, huge values) and boxes of any size, first straight into the
// rasteriser, then as a path filled and stroked through the vector renderer with every path
// sent to coverage masks, against a back end that reads every mask byte it is handed.
//
// Input: a header of 12 bytes (box x and y as int16, box width and height as uint16 taken
// modulo 300 for the direct run, a flags byte: bit 0 even-odd, bit 1 closed, bits 2-3 line cap,
// bits 4-5 line join, bit 6 a shadow, bit 7 layers for the direct run; a scale byte for the
// transform (and the layers' alpha); two bytes for the line width), then points
// as pairs of little-endian floats.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rt2/graphics/vg/VgContext.h"
#include "rt2/graphics/vg/VgRaster.h"

namespace {

using namespace vesko;

template <typename T> T readValue(const uint8_t*& data, size_t& size)
{
    T value {};
    if (size >= sizeof(T)) {
        std::memcpy(&value, data, sizeof(T));
        data += sizeof(T);
        size -= sizeof(T);
    } else {
        size = 0;
    }
    return value;
}

VgBackend maskCheckingBackend()
{
    VgBackend b;
    b.edgeAntiAlias = true;
    b.fillMask = [](void*, const VgPaint&, const VgCompositeState&, const VgScissor&, float, float, int width,
                     int height, const uint8_t* coverage) {
        if (width <= 0 || height <= 0 || int64_t(width) * height > VgRaster::kMaxPixels)
            std::abort();
        volatile unsigned sum = 0;
        for (int64_t i = 0; i < int64_t(width) * height; ++i)
            sum = sum + coverage[i];
    };
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    const int x = readValue<int16_t>(data, size);
    const int y = readValue<int16_t>(data, size);
    const int width = readValue<uint16_t>(data, size) % 300;
    const int height = readValue<uint16_t>(data, size) % 300;
    const uint8_t flags = readValue<uint8_t>(data, size);
    const uint8_t scale = readValue<uint8_t>(data, size);
    const float lineWidth = float(readValue<uint16_t>(data, size)) / 64.0f;
    std::vector<float> points;
    while (size >= 8 && points.size() < 2 * 4096) {
        points.push_back(readValue<float>(data, size));
        points.push_back(readValue<float>(data, size));
    }
    const VgFillRule rule = (flags & 1) ? VgFillRule::EvenOdd : VgFillRule::NonZero;
    // The direct run lays the polygon as layers of the scale byte's alpha when bit 7 is set.
    const VgFillRule directRule = (flags & 128) ? VgFillRule::Layered : rule;

    // The rasteriser alone, the points as one polygon.
    VgRaster raster;
    if (raster.begin(x, y, width, height)) {
        const size_t count = points.size() / 2;
        for (size_t i = 0; i < count; ++i) {
            const size_t j = (i + 1) % count;
            raster.addLine(points[2 * i], points[2 * i + 1], points[2 * j], points[2 * j + 1]);
        }
        std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height));
        raster.setLayerAlpha(float(scale) / 255.0f);
        raster.finish(directRule, mask.data());
    }

    // The same points as a path on a canvas, filled and stroked through masks.
    auto context = VgContext::create(maskCheckingBackend());
    context->beginFrame(200, 120, 1);
    context->setRasterPolicy(VgRasterPolicy::Always);
    context->scale(float(scale) / 16.0f, float(scale % 7 + 1) / 4.0f);
    context->setStrokeWidth(lineWidth);
    context->setLineCap(static_cast<VgLineCap>((flags >> 2) % 3));
    const VgLineJoin joins[3] = { VgLineJoin::Miter, VgLineJoin::Round, VgLineJoin::Bevel };
    context->setLineJoin(joins[(flags >> 4) % 3]);
    if (flags & 64)
        context->setShadow({ 0, 0, 0, 1 }, 2, float(x) / 8.0f, float(y) / 8.0f);
    context->beginPath();
    for (size_t i = 0; i + 1 < points.size(); i += 2)
        i ? context->lineTo(points[i], points[i + 1]) : context->moveTo(points[i], points[i + 1]);
    if (flags & 2)
        context->closePath();
    context->fill(rule == VgFillRule::EvenOdd);
    context->stroke();
    context->endFrame(0);
    return 0;
}
