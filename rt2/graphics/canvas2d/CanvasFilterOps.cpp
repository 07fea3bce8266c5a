/*
 * Applies canvas filter chains and shadows in place to an RGBA8 block whose bytes are taken as
 * premultiplied. applyCanvasFilter reads a flat float list in which each op code is followed by
 * its arguments. It turns the bytes into floats in 0..1 (load) and runs each op on that buffer in
 * order: a blur made of three box passes per direction, drop shadow, colour matrix, component
 * transfer or turbulence noise. It then writes the bytes back (store). An op with too few or
 * non-finite arguments, or an unknown code, ends the chain, and the ops already applied are still
 * stored. applyCanvasShadow runs only the drop shadow, with a packed colour.
 */
#include "rt2/graphics/canvas2d/CanvasFilterOps.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesko {

namespace {

// Premultiplied RGBA in 0..1, the form every primitive works on.
struct Pixels {
    // data holds width * height * 4 floats, row after row; at checks no bounds.
    int width { 0 };
    int height { 0 };
    std::vector<float> data;

    float* at(int x, int y) { return data.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// Standard deviations past this blur everything into the mean anyway; far larger ones would
// only cost time.
constexpr float kMaxDeviation = 1000;

// One box blur of `size` pixels along a row or a column, the box's left part `left` pixels
// long (so that two even boxes, one shifted each way, stay centred together).
void boxBlurLine(const float* in, float* out, int count, size_t stride, int size, int left)
{
    // Sums are kept in double so that many adds and subtracts along a long line drift less.
    std::array<double, 4> sum {};
    const int right = size - 1 - left;
    // The window over in[i - left .. i + right], pixels outside being transparent.
    for (int k = -left; k <= right - 1; ++k) {
        if (k >= 0 && k < count)
            for (int c = 0; c < 4; ++c)
                sum[c] += in[size_t(k) * stride + c];
    }
    // The loop above primes the sum with in[-left .. right-1]; each step adds in[i+right], writes,
    // then drops in[i-left], so out[i] averages in[i-left .. i+right] over the full size. Example:
    // size 3, left 1 gives out[0] = (0 + in[0] + in[1]) / 3.
    for (int i = 0; i < count; ++i) {
        const int enter = i + right;
        if (enter >= 0 && enter < count)
            for (int c = 0; c < 4; ++c)
                sum[c] += in[size_t(enter) * stride + c];
        for (int c = 0; c < 4; ++c)
            out[size_t(i) * stride + c] = float(sum[c] / size);
        const int leave = i - left;
        if (leave >= 0 && leave < count)
            for (int c = 0; c < 4; ++c)
                sum[c] -= in[size_t(leave) * stride + c];
    }
}

// https://drafts.fxtf.org/filter-effects/#feGaussianBlurElement: three box blurs per direction
// approximate the Gaussian, as the standard suggests and browsers do.
void blurDirection(Pixels& p, float deviation, bool horizontal)
{
    // Zero, negative and NaN deviations leave the pixels as they are.
    if (!(deviation > 0))
        return;
    deviation = std::min(deviation, kMaxDeviation);
    // Example: deviation 2 gives floor(2 * 1.88 + 0.5) = 4; any deviation below about 0.8 gives d
    // <= 1 and no blur.
    const int d = int(std::floor(deviation * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
    if (d <= 1)
        return;
    const int count = horizontal ? p.width : p.height;
    const int lines = horizontal ? p.height : p.width;
    const size_t stride = horizontal ? 4 : size_t(p.width) * 4;
    struct Box {
        int size;
        int left;
    };
    std::array<Box, 3> boxes;
    // An odd d gives three equal centred boxes. An even d gives one box leaning each way and a
    // final box of d + 1: for d = 4, sizes 4, 4 and 5 with left parts 2, 1 and 2.
    if (d % 2)
        boxes = { Box { d, d / 2 }, Box { d, d / 2 }, Box { d, d / 2 } };
    else
        boxes = { Box { d, d / 2 }, Box { d, d / 2 - 1 }, Box { d + 1, d / 2 } };
    // Each box spreads the line past its ends and the next box brings part of that back: the
    // line runs on with transparent pixels as far as the three boxes reach, so a picture blurred
    // on a small surface comes out as it does on a larger one.
    const int pad = 3 * (d + 1);
    // Each line is copied into the middle of a zeroed scratch line, blurred a to b, b to a and a
    // to b, and the middle of b is copied back; for columns the stride is a whole row.
    const int padded = count + 2 * pad;
    std::vector<float> a(size_t(padded) * 4), b(size_t(padded) * 4);
    for (int line = 0; line < lines; ++line) {
        float* base = horizontal ? p.at(0, line) : p.at(line, 0);
        std::fill(a.begin(), a.end(), 0.0f);
        for (int i = 0; i < count; ++i)
            std::copy_n(base + size_t(i) * stride, 4, a.data() + size_t(i + pad) * 4);
        boxBlurLine(a.data(), b.data(), padded, 4, boxes[0].size, boxes[0].left);
        boxBlurLine(b.data(), a.data(), padded, 4, boxes[1].size, boxes[1].left);
        boxBlurLine(a.data(), b.data(), padded, 4, boxes[2].size, boxes[2].left);
        for (int i = 0; i < count; ++i)
            std::copy_n(b.data() + size_t(i + pad) * 4, 4, base + size_t(i) * stride);
    }
}

// The blur is separable, so rows and then columns give the two-dimensional result.
void blur(Pixels& p, float sx, float sy)
{
    blurDirection(p, sx, true);
    blurDirection(p, sy, false);
}

// The pixels' shadow: their alpha in one colour, blurred and moved, under them.
void dropShadow(Pixels& p, float dx, float dy, float sx, float sy, const std::array<float, 4>& colour)
{
    // The shadow uses only the source alpha. Offsets are rounded and clamped to plus or minus a
    // million so the conversion to int stays in range, and pixel (x, y) takes the alpha of (x -
    // dx, y - dy), so the shadow moves by +dx, +dy.
    Pixels shadow { p.width, p.height, std::vector<float>(p.data.size(), 0.0f) };
    const int ox = int(std::lround(std::clamp(dx, -1e6f, 1e6f)));
    const int oy = int(std::lround(std::clamp(dy, -1e6f, 1e6f)));
    const float alpha = std::clamp(colour[3], 0.0f, 1.0f);
    for (int y = 0; y < p.height; ++y) {
        const int from = y - oy;
        if (from < 0 || from >= p.height)
            continue;
        for (int x = 0; x < p.width; ++x) {
            const int fromX = x - ox;
            if (fromX < 0 || fromX >= p.width)
                continue;
            const float a = p.at(fromX, from)[3] * alpha;
            float* out = shadow.at(x, y);
            out[0] = std::clamp(colour[0], 0.0f, 1.0f) * a;
            out[1] = std::clamp(colour[1], 0.0f, 1.0f) * a;
            out[2] = std::clamp(colour[2], 0.0f, 1.0f) * a;
            out[3] = a;
        }
    }
    blur(shadow, sx, sy);
    // The pixels are laid over their shadow: an opaque pixel keeps its value, a transparent one
    // becomes the shadow.
    for (size_t i = 0; i < p.data.size(); i += 4) {
        const float keep = 1 - p.data[i + 3];
        for (int c = 0; c < 4; ++c)
            p.data[i + c] += shadow.data[i + c] * keep;
    }
}

// Runs `f` over each pixel's colour taken out of premultiplication, and multiplies again.
template <typename F> void perPixelStraight(Pixels& p, F f)
{
    for (size_t i = 0; i < p.data.size(); i += 4) {
        float* px = p.data.data() + i;
        // A pixel with zero alpha reaches f with colour 0; afterwards alpha and colours are
        // clamped to 0..1 and multiplied again.
        std::array<float, 4> c { 0, 0, 0, px[3] };
        if (px[3] > 0)
            for (int k = 0; k < 3; ++k)
                c[k] = px[k] / px[3];
        f(c);
        const float a = std::clamp(c[3], 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k)
            px[k] = std::clamp(c[k], 0.0f, 1.0f) * a;
        px[3] = a;
    }
}

void colorMatrix(Pixels& p, const float* m)
{
    // m is four rows of five: weights for R, G, B, A and then an offset, applied to straight
    // colour. Example: the red row 1 0 0 0 0 keeps red.
    perPixelStraight(p, [m](std::array<float, 4>& c) {
        std::array<float, 4> out;
        for (int row = 0; row < 4; ++row) {
            const float* r = m + row * 5;
            out[row] = r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + r[3] * c[3] + r[4];
        }
        c = out;
    });
}

// https://drafts.fxtf.org/filter-effects/#feComponentTransferElement
struct TransferFunction {
    // Types are 1 table, 2 discrete, 3 linear and 4 gamma; any other type, or too few arguments,
    // leaves the value unchanged.
    int type { 0 };
    std::vector<float> args;

    float operator()(float c) const
    {
        switch (type) {
        case 1: { // table
            const size_t n = args.size();
            if (n == 0)
                return c;
            if (n == 1)
                return args[0];
            // Example: table {0, 1, 0.5} with c = 0.75 gives position 1.5 and k = 1, so 1 + 0.5 *
            // (0.5 - 1) = 0.75.
            const float position = std::clamp(c, 0.0f, 1.0f) * float(n - 1);
            const size_t k = std::min(size_t(position), n - 2);
            return args[k] + (position - float(k)) * (args[k + 1] - args[k]);
        }
        case 2: { // discrete
            const size_t n = args.size();
            if (n == 0)
                return c;
            // Example: four values with c = 0.6 pick args[2]; c = 1 gives floor 4, which is held
            // to args[3].
            const size_t k = std::min(size_t(std::max(0.0f, std::floor(c * float(n)))), n - 1);
            return args[k];
        }
        case 3: // linear
            return args.size() >= 2 ? args[0] * c + args[1] : c;
        case 4: // gamma
            // args are amplitude, exponent and offset; negative inputs are raised from 0.
            return args.size() >= 3 ? args[0] * std::pow(std::max(c, 0.0f), args[1]) + args[2] : c;
        default:
            return c;
        }
    }
};

// https://drafts.fxtf.org/filter-effects/#feTurbulenceElement, the reference code of the
// standard made into a class.
class Turbulence {
public:
    explicit Turbulence(long seed) { init(seed); }

    float turbulence(int channel, double x, double y, double fx, double fy, int octaves, bool fractal,
        bool stitch, double tileX, double tileY, double tileW, double tileH) const
    {
        Stitch info {};
        Stitch* s = nullptr;
        if (stitch) {
            // The frequency becomes the nearer of floor or ceil of tileW * fx over tileW, so a
            // whole number of periods fits the tile. Example: tileW 100 and fx 0.053 give 0.05,
            // five periods. When the floor is 0, fx / lo is infinite and the ceiling is taken.
            if (fx != 0) {
                const double lo = std::floor(tileW * fx) / tileW, hi = std::ceil(tileW * fx) / tileW;
                fx = (fx / lo < hi / fx) ? lo : hi;
            }
            if (fy != 0) {
                const double lo = std::floor(tileH * fy) / tileH, hi = std::ceil(tileH * fy) / tileH;
                fy = (fy / lo < hi / fy) ? lo : hi;
            }
            info.width = int(tileW * fx + 0.5);
            info.wrapX = int(tileX * fx + kPerlinN + info.width);
            info.height = int(tileH * fy + 0.5);
            info.wrapY = int(tileY * fy + kPerlinN + info.height);
            s = &info;
        }
        double sum = 0;
        double vx = x * fx, vy = y * fy;
        double ratio = 1;
        for (int octave = 0; octave < octaves; ++octave) {
            const double n = noise2(channel, vx, vy, s);
            sum += (fractal ? n : std::fabs(n)) / ratio;
            vx *= 2;
            vy *= 2;
            ratio *= 2;
            // Each octave doubles the frequency, so the stitch period doubles too, and the wrap
            // points are moved to match.
            if (s) {
                s->width *= 2;
                s->wrapX = 2 * s->wrapX - kPerlinN;
                s->height *= 2;
                s->wrapY = 2 * s->wrapY - kPerlinN;
            }
        }
        // Fractal noise is moved from about -1..1 to 0..1; turbulence sums absolute values and is
        // returned as it is, and the caller clamps both.
        return float(fractal ? (sum + 1) / 2 : sum);
    }

private:
    static constexpr int kBSize = 0x100;
    static constexpr int kBM = 0xff;
    static constexpr int kPerlinN = 0x1000;
    struct Stitch {
        int width, height, wrapX, wrapY;
    };

    // A multiply-by-16807 generator modulo 2^31 - 1; q and r are m / a and m % a (Schrage's
    // method), so the product stays within 32 bits.
    static long random(long seed)
    {
        constexpr long a = 16807, m = 2147483647, q = 127773, r = 2836;
        seed = a * (seed % q) - r * (seed / q);
        if (seed <= 0)
            seed += m;
        return seed;
    }

    void init(long seed)
    {
        // The seed is brought into 1 .. 2147483646, the range the generator keeps.
        if (seed <= 0)
            seed = -(seed % 2147483646) + 1;
        if (seed > 2147483646)
            seed = 2147483646;
        // For each of the four channels, 256 random gradients with components in [-1, 1) are set
        // to unit length; the draws go on along a single seed sequence.
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < kBSize; ++i) {
                m_lattice[i] = i;
                for (int j = 0; j < 2; ++j)
                    m_gradient[k][i][j] = double((seed = random(seed)) % (kBSize + kBSize) - kBSize) / kBSize;
                const double s = std::sqrt(
                    m_gradient[k][i][0] * m_gradient[k][i][0] + m_gradient[k][i][1] * m_gradient[k][i][1]);
                if (s > 0) {
                    m_gradient[k][i][0] /= s;
                    m_gradient[k][i][1] /= s;
                }
            }
        }
        // The lattice is shuffled by swapping each entry with one drawn at random.
        for (int i = kBSize - 1; i > 0; --i) {
            const int k = m_lattice[i];
            const int j = int((seed = random(seed)) % kBSize);
            m_lattice[i] = m_lattice[j];
            m_lattice[j] = k;
        }
        // The first 258 entries are copied to the upper half, so m_lattice[i + by] with both
        // indices up to 255 stays inside the 514 entries.
        for (int i = 0; i < kBSize + 2; ++i) {
            m_lattice[kBSize + i] = m_lattice[i];
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 2; ++j)
                    m_gradient[k][kBSize + i][j] = m_gradient[k][i][j];
        }
    }

    static double sCurve(double t) { return t * t * (3. - 2. * t); }
    static double lerp(double t, double a, double b) { return a + t * (b - a); }

    double noise2(int channel, double vx, double vy, const Stitch* s) const
    {
        // Adding kPerlinN keeps negative coordinates positive before truncation; the low 8 bits
        // pick the cell and rx0 is the offset inside it.
        double t = vx + kPerlinN;
        int bx0 = int(t) & kBM, bx1 = (bx0 + 1) & kBM;
        const double rx0 = t - double(long(t)), rx1 = rx0 - 1.0;
        t = vy + kPerlinN;
        int by0 = int(t) & kBM, by1 = (by0 + 1) & kBM;
        const double ry0 = t - double(long(t)), ry1 = ry0 - 1.0;
        // While stitching, cells at or past the wrap point are pulled back by the tile period, so
        // the last cell blends into the first.
        if (s) {
            if (bx0 >= s->wrapX)
                bx0 -= s->width;
            if (bx1 >= s->wrapX)
                bx1 -= s->width;
            if (by0 >= s->wrapY)
                by0 -= s->height;
            if (by1 >= s->wrapY)
                by1 -= s->height;
        }
        bx0 &= kBM;
        bx1 &= kBM;
        by0 &= kBM;
        by1 &= kBM;
        const int i = m_lattice[bx0], j = m_lattice[bx1];
        const int b00 = m_lattice[i + by0], b10 = m_lattice[j + by0];
        const int b01 = m_lattice[i + by1], b11 = m_lattice[j + by1];
        // The gradient dot products at the four corners are blended bilinearly with an S-shaped
        // weight.
        const double sx = sCurve(rx0), sy = sCurve(ry0);
        const auto& g = m_gradient[channel];
        double u = rx0 * g[b00][0] + ry0 * g[b00][1];
        double v = rx1 * g[b10][0] + ry0 * g[b10][1];
        const double a = lerp(sx, u, v);
        u = rx0 * g[b01][0] + ry1 * g[b01][1];
        v = rx1 * g[b11][0] + ry1 * g[b11][1];
        const double b = lerp(sx, u, v);
        return lerp(sy, a, b);
    }

    std::array<int, kBSize + kBSize + 2> m_lattice {};
    std::array<std::array<std::array<double, 2>, kBSize + kBSize + 2>, 4> m_gradient {};
};

void turbulence(Pixels& p, float fx, float fy, float octaves, float seed, bool stitch, bool fractal)
{
    // Negative or NaN frequencies and a non-finite seed leave the pixels unchanged.
    if (!(fx >= 0) || !(fy >= 0) || !std::isfinite(seed))
        return;
    // Octaves are clamped to 0..32 and truncated, so 0.9 gives no octave and all-zero noise.
    const int count = int(std::clamp(octaves, 0.0f, 32.0f));
    const Turbulence noise(long(std::clamp(std::round(seed), -2147483647.0f, 2147483647.0f)));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            std::array<float, 4> c;
            // Each channel has its own gradient table and is sampled at pixel centres, with the
            // whole surface as the stitch tile; the colour is then premultiplied by the noise
            // alpha.
            for (int k = 0; k < 4; ++k)
                c[k] = std::clamp(noise.turbulence(k, x + 0.5, y + 0.5, fx, fy, count, fractal, stitch, 0, 0,
                                      p.width, p.height),
                    0.0f, 1.0f);
            float* out = p.at(x, y);
            for (int k = 0; k < 3; ++k)
                out[k] = c[k] * c[3];
            out[3] = c[3];
        }
    }
}

Pixels load(const uint8_t* pixels, int width, int height)
{
    Pixels p { width, height, std::vector<float>(size_t(width) * size_t(height) * 4) };
    for (size_t i = 0; i < p.data.size(); ++i)
        p.data[i] = pixels[i] / 255.0f;
    return p;
}

// Alpha is rounded to the nearest byte; each colour is held to at most its alpha before rounding.
void store(const Pixels& p, uint8_t* pixels)
{
    for (size_t i = 0; i < p.data.size(); i += 4) {
        const float a = std::clamp(p.data[i + 3], 0.0f, 1.0f);
        pixels[i + 3] = uint8_t(std::lround(a * 255));
        // Premultiplied colours never exceed their alpha.
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = uint8_t(std::lround(std::clamp(p.data[i + c], 0.0f, a) * 255));
    }
}

bool finiteRange(const std::vector<float>& ops, size_t from, size_t count)
{
    // from is never past the end at the call sites, so the subtraction cannot wrap.
    if (ops.size() - from < count)
        return false;
    return std::all_of(ops.begin() + ptrdiff_t(from), ops.begin() + ptrdiff_t(from + count),
        [](float v) { return std::isfinite(v); });
}

} // namespace

// Ops are read in order; each case checks that all its arguments are present and finite before
// reading them.
void applyCanvasFilter(const std::vector<float>& ops, uint8_t* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0 || ops.empty())
        return;
    Pixels p = load(pixels, width, height);
    size_t i = 0;
    while (i < ops.size()) {
        // The code is the float truncated to an integer.
        const int code = int(ops[i++]);
        switch (CanvasFilterOp(code)) {
        case CanvasFilterOp::Blur:
            if (!finiteRange(ops, i, 2))
                return store(p, pixels);
            blur(p, ops[i], ops[i + 1]);
            i += 2;
            break;
        case CanvasFilterOp::DropShadow:
            if (!finiteRange(ops, i, 8))
                return store(p, pixels);
            dropShadow(p, ops[i], ops[i + 1], ops[i + 2], ops[i + 3],
                { ops[i + 4], ops[i + 5], ops[i + 6], ops[i + 7] });
            i += 8;
            break;
        case CanvasFilterOp::ColorMatrix:
            if (!finiteRange(ops, i, 20))
                return store(p, pixels);
            colorMatrix(p, ops.data() + i);
            i += 20;
            break;
        case CanvasFilterOp::Transfer: {
            // Four functions, for R, G, B and A, each written as type, count and count arguments.
            // Example: 3, 2, 0.5, 0 and then 0, 0 three times halves red and leaves the rest. If
            // any function is short, none is applied.
            std::array<TransferFunction, 4> functions;
            for (auto& function : functions) {
                if (!finiteRange(ops, i, 2))
                    return store(p, pixels);
                function.type = int(ops[i]);
                const float n = ops[i + 1];
                i += 2;
                if (!(n >= 0) || !finiteRange(ops, i, size_t(n)))
                    return store(p, pixels);
                function.args.assign(ops.begin() + ptrdiff_t(i), ops.begin() + ptrdiff_t(i + size_t(n)));
                i += size_t(n);
            }
            perPixelStraight(p, [&functions](std::array<float, 4>& c) {
                for (int k = 0; k < 4; ++k)
                    c[k] = functions[k](c[k]);
            });
            break;
        }
        case CanvasFilterOp::Turbulence:
            if (!finiteRange(ops, i, 6))
                return store(p, pixels);
            turbulence(p, ops[i], ops[i + 1], ops[i + 2], ops[i + 3], ops[i + 4] != 0, ops[i + 5] != 0);
            i += 6;
            break;
        default:
            return store(p, pixels);
        }
    }
    // Reached when the whole list has run.
    store(p, pixels);
}

void applyCanvasShadow(
    uint8_t* pixels, int width, int height, uint32_t rgba, float blurRadius, float offsetX, float offsetY)
{
    // A packed colour has red in the top byte and alpha in the low byte; zero alpha draws no
    // shadow.
    if (!pixels || width <= 0 || height <= 0 || !(rgba & 0xFF))
        return;
    if (!std::isfinite(blurRadius) || !std::isfinite(offsetX) || !std::isfinite(offsetY))
        return;
    Pixels p = load(pixels, width, height);
    const std::array<float, 4> colour { float((rgba >> 24) & 0xFF) / 255, float((rgba >> 16) & 0xFF) / 255,
        float((rgba >> 8) & 0xFF) / 255, float(rgba & 0xFF) / 255 };
    // The blur radius is halved into a standard deviation. Example: 8 gives deviation 4, so boxes
    // of 8, 8 and 9 pixels.
    const float deviation = std::max(blurRadius, 0.0f) / 2;
    dropShadow(p, offsetX, offsetY, deviation, deviation, colour);
    store(p, pixels);
}

} // namespace vesko
