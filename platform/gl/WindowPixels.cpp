/*
 * Converts frames read back from GL into the window image's byte order and size, and lays a
 * premultiplied overlay on the result. shrinkPixels walks the target rows, taking one or two
 * source rows for each and handing them to copyRow or halveRow. Both do four pixels at a time with
 * SSE2 where the compiler targets it, then finish the rest one pixel at a time.
 * WindowOverlay::assign records, per row, the stretch from the first to the last pixel that is not
 * all zero, and blendOnto later touches only those stretches.
 */
#include "platform/gl/WindowPixels.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

inline uint32_t load32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

inline void store32(uint8_t* p, uint32_t value)
{
    std::memcpy(p, &value, 4);
}

// R, G, B, A bytes of a little-endian word turned into B, G, R, A.
inline uint32_t swapped(uint32_t value)
{
    // Bytes 1 and 3 (G, A) stay and bytes 0 and 2 change places: R, G, B, A = 0x11, 0x22, 0x33,
    // 0x44 is the word 0x44332211, which becomes 0x44112233, the bytes 0x33, 0x22, 0x11, 0x44.
    return (value & 0xFF00FF00u) | ((value >> 16) & 0xFFu) | ((value & 0xFFu) << 16);
}

void copyRow(const uint8_t* source, uint8_t* target, int width, bool swapRedBlue)
{
    if (!swapRedBlue) {
        std::memcpy(target, source, static_cast<size_t>(width) * 4);
        return;
    }
    int x = 0;
#if defined(__SSE2__)
    // The same byte swap as swapped, on four pixels at once; the scalar loop below takes the last
    // width % 4 pixels, or all of them without SSE2.
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0xFF);
    for (; x + 4 <= width; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x * 4));
        const __m128i out = _mm_or_si128(_mm_and_si128(v, keep),
            _mm_or_si128(
                _mm_and_si128(_mm_srli_epi32(v, 16), low), _mm_slli_epi32(_mm_and_si128(v, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x * 4), out);
    }
#endif
    for (; x < width; ++x)
        store32(target + x * 4, swapped(load32(source + x * 4)));
}

// One target row from two source rows: each pixel the rounded average of a 2 x 2 block.
void halveRow(const uint8_t* top, const uint8_t* bottom, uint8_t* target, int width, bool swapRedBlue)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    // Two target pixels from four source pixels of each row, in 16-bit sums.
    auto pair = [&](const uint8_t* a, const uint8_t* b) {
        const __m128i rowA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i rowB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        // Pixels 0, 1 and 2, 3 of both rows, added column by column.
        const __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(rowA, zero), _mm_unpacklo_epi8(rowB, zero));
        const __m128i second = _mm_add_epi16(_mm_unpackhi_epi8(rowA, zero), _mm_unpackhi_epi8(rowB, zero));
        // Pixels 0 + 1 and 2 + 3.
        const __m128i sums
            = _mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second));
        // Adding 2 before dividing by 4 rounds to the nearest: 10 + 11 + 12 + 13 = 46, and (46 +
        // 2) >> 2 = 12.
        __m128i average = _mm_srli_epi16(_mm_add_epi16(sums, two), 2);
        if (swapRedBlue) {
            // Within each pixel's four 16-bit lanes, lanes 0 and 2 (R and B) trade places while
            // lanes 1 and 3 stay.
            average = _mm_shufflelo_epi16(average, _MM_SHUFFLE(3, 0, 1, 2));
            average = _mm_shufflehi_epi16(average, _MM_SHUFFLE(3, 0, 1, 2));
        }
        return average;
    };
    for (; x + 4 <= width; x += 4) {
        // Target pixel x starts at source pixel 2x, hence 8 source bytes per target pixel; each
        // pass uses 32 bytes of each source row for four target pixels.
        const uint8_t* a = top + x * 8;
        const uint8_t* b = bottom + x * 8;
        const __m128i out = _mm_packus_epi16(pair(a, b), pair(a + 16, b + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x * 4), out);
    }
#endif
    for (; x < width; ++x) {
        const uint8_t* a = top + x * 8;
        const uint8_t* b = bottom + x * 8;
        uint8_t pixel[4];
        for (int c = 0; c < 4; ++c)
            pixel[c] = static_cast<uint8_t>((a[c] + a[c + 4] + b[c] + b[c + 4] + 2) >> 2);
        const uint32_t value = load32(pixel);
        store32(target + x * 4, swapRedBlue ? swapped(value) : value);
    }
}

// x * y / 255, rounded to the nearest, for bytes.
inline uint32_t multiplyNormalised(uint32_t x, uint32_t y)
{
    const uint32_t product = x * y + 128;
    // Divides by 255 as (p + p / 256) / 256 after adding 128: 255 x 255 gives 65153, plus 254,
    // shifted down to 255; 128 x 128 gives 16512, plus 64, shifted down to 64, which is 16384 /
    // 255 rounded.
    return (product + (product >> 8)) >> 8;
}

} // namespace

void shrinkPixels(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* target, ptrdiff_t targetStride,
    int width, int height, int factor, bool swapRedBlue)
{
    if (width <= 0 || height <= 0)
        return;
    for (int y = 0; y < height; ++y) {
        // Target row y reads source row y * factor; at factor 2 halveRow also reads the row one
        // source stride on, which with a negative stride lies at a lower address.
        const uint8_t* row = source + static_cast<ptrdiff_t>(y) * factor * sourceStride;
        uint8_t* out = target + static_cast<ptrdiff_t>(y) * targetStride;
        if (factor == 2)
            halveRow(row, row + sourceStride, out, width, swapRedBlue);
        else
            copyRow(row, out, width, swapRedBlue);
    }
}

void WindowOverlay::assign(std::vector<uint8_t> pixels, int width, int height)
{
    // A size that is not positive, or too few pixels for it, leaves an empty overlay; blendOnto
    // then loops over zero rows.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height * 4) {
        m_pixels.clear();
        m_spans.clear();
        m_width = m_height = 0;
        return;
    }
    m_pixels = std::move(pixels);
    m_width = width;
    m_height = height;
    m_spans.assign(static_cast<size_t>(height), { 0, 0 });
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = m_pixels.data() + static_cast<size_t>(y) * width * 4;
        int first = 0, last = width;
        // A pixel counts as transparent only when all four bytes are zero; zero pixels between the
        // span's ends are still blended. A row with nothing in it gets first = last = width.
        while (first < width && load32(row + first * 4) == 0)
            ++first;
        while (last > first && load32(row + (last - 1) * 4) == 0)
            --last;
        m_spans[static_cast<size_t>(y)] = { first, last };
    }
}

void WindowOverlay::blendOnto(uint8_t* target, ptrdiff_t targetStride) const
{
    for (int y = 0; y < m_height; ++y) {
        const auto [first, last] = m_spans[static_cast<size_t>(y)];
        const uint8_t* over = m_pixels.data() + static_cast<size_t>(y) * m_width * 4;
        uint8_t* row = target + static_cast<ptrdiff_t>(y) * targetStride;
        for (int x = first; x < last; ++x) {
            const uint8_t* o = over + x * 4;
            uint8_t* d = row + x * 4;
            // keep is 255 minus the overlay's alpha; a fully opaque overlay pixel is copied as it
            // is, without the multiply.
            const uint32_t keep = 255u - o[3];
            if (keep == 0) {
                std::memcpy(d, o, 4);
                continue;
            }
            for (int c = 0; c < 4; ++c)
                d[c] = static_cast<uint8_t>(std::min(255u, o[c] + multiplyNormalised(d[c], keep)));
        }
    }
}

} // namespace platform
