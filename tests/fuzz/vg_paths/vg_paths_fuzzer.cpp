// Fuzz target for what scripts feed the vector renderer: gradient style buffers and path
// operations with arbitrary floats (NaN, infinities, huge values), run through flattening and
// fill, stroke and clip expansion against a back end that only checks what it is handed.
//
// Input: the first byte selects the gradient kind and the length of the gradient buffer that
// follows (byte % 64); the rest is a sequence of operations, each one opcode byte and up to six
// little-endian floats.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rt2/graphics/vg/VectorRenderer.h"
#include "rt2/graphics/vg/VgContext.h"
#include "rt2/graphics/vg/VgGradient.h"

namespace {

using namespace vesko;

void checkPaths(const VgPath* paths, int count)
{
    for (int i = 0; i < count; ++i) {
        // Touch every vertex the back end would copy, so that the sanitizers see any over-read.
        volatile float sink = 0;
        for (int k = 0; k < paths[i].fillCount; ++k)
            sink = sink + paths[i].fill[k].x;
        for (int k = 0; k < paths[i].strokeCount; ++k)
            sink = sink + paths[i].stroke[k].u;
        for (int k = 0; k < paths[i].clipCount; ++k)
            sink = sink + paths[i].clip[k].y;
        if (paths[i].fillCount < 0 || paths[i].strokeCount < 0 || paths[i].clipCount < 0)
            std::abort();
    }
}

VgBackend checkingBackend()
{
    VgBackend b;
    b.edgeAntiAlias = true;
    b.createTexture = [](void*, int, int w, int h, int, const unsigned char* data) {
        volatile unsigned sum = 0;
        for (int i = 0; i < w * h * 4; ++i)
            sum = sum + data[i];
        return 1;
    };
    b.deleteTexture = [](void*, int) { return true; };
    b.fill = [](void*, const VgPaint&, const VgCompositeState&, const VgScissor&, float, const float*,
                 const VgPath* paths, int count) { checkPaths(paths, count); };
    b.stroke = [](void*, const VgPaint&, const VgCompositeState&, const VgScissor&, float, float,
                   const VgPath* paths, int count) { checkPaths(paths, count); };
    b.clip = [](void*, const VgCompositeState&, const VgPath* paths, int count) { checkPaths(paths, count); };
    return b;
}

float readFloat(const uint8_t*& data, size_t& size)
{
    float value = 0;
    if (size >= 4) {
        std::memcpy(&value, data, 4);
        data += 4;
        size -= 4;
    } else {
        size = 0;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    auto context = VgContext::create(checkingBackend());
    context->beginFrame(300, 150, 1);
    const int kind = data[0] & 1;
    size_t gradientLength = (data[0] >> 1) % 64;
    ++data;
    --size;
    if (gradientLength > size)
        gradientLength = size;
    context->setFillPaint(VectorRenderer::gradientPaint(*context, VgStyle::Fill, kind, data, gradientLength));
    data += gradientLength;
    size -= gradientLength;

    int operations = 0;
    while (size > 0 && operations++ < 256) {
        uint8_t op = *data++;
        --size;
        float f[6];
        for (float& value : f)
            value = readFloat(data, size);
        switch (op % 16) {
        case 0:
            context->moveTo(f[0], f[1]);
            break;
        case 1:
            context->lineTo(f[0], f[1]);
            break;
        case 2:
            context->bezierTo(f[0], f[1], f[2], f[3], f[4], f[5]);
            break;
        case 3:
            context->quadTo(f[0], f[1], f[2], f[3]);
            break;
        case 4:
            context->arc(
                f[0], f[1], f[2], f[3], f[4], (op & 16) ? VgWinding::Clockwise : VgWinding::CounterClockwise);
            break;
        case 5:
            context->rect(f[0], f[1], f[2], f[3]);
            break;
        case 6:
            context->closePath();
            break;
        case 7:
            context->fill();
            break;
        case 8:
            context->stroke();
            break;
        case 9:
            context->clip();
            break;
        case 10:
            context->setStrokeWidth(f[0]);
            context->setLineCap(static_cast<VgLineCap>(op % 3));
            break;
        case 11:
            context->transform(f[0], f[1], f[2], f[3], f[4], f[5]);
            break;
        case 12:
            context->fillRect(f[0], f[1], f[2], f[3]);
            break;
        case 13:
            op & 16 ? context->save() : context->restore();
            break;
        case 14:
            context->beginPath();
            break;
        default:
            context->endFrame(0);
            context->beginFrame(300, 150, f[0]);
            break;
        }
    }
    context->fill();
    context->stroke();
    context->endFrame(0);
    return 0;
}
