/*
 * Checks the image codec's free functions. decode_image_data converts PNG, JPEG, GIF and SVG input
 * to the requested component count, and decode_png_fallback accepts some PNGs the primary decoder
 * refuses. Both refuse images declaring too many pixels before decoding them. Further tests cover
 * the pixel helpers (premultiplying, row flipping, packing to 16-bit formats, EXIF orientation),
 * PNG and JPEG encoding, data URLs, saving to a file or to the photo album, and SVG rasterising.
 * PNG inputs come from PngSpec fixtures, and every returned buffer is malloc-allocated and freed
 * with free().
 */
#include "rt2/graphics/ImageCodec.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <png.h>
#include <stb_image_write.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "rt2/core/Base64.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/SvgImage.h"
#include "tests/rt2/graphics/PngFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

namespace vesko {
namespace {

using test::makePng;
using test::PngSpec;
using Bytes = std::vector<uint8_t>;

// Decoder output is malloc-allocated, so it is held with free() as its deleter.
struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};
using Pixels = std::unique_ptr<unsigned char, FreeDeleter>;

Bytes toBytes(const unsigned char* p, size_t n)
{
    // A null pointer becomes an empty vector, so a failed decode fails the comparison instead of
    // reading through null.
    return p ? Bytes(p, p + n) : Bytes();
}

struct DecodeCase {
    const char* name;
    PngSpec spec;
    // A request of 0 keeps the stored component count: 4 for RGBA, 3 for RGB, 4 for a palette with
    // tRNS and 3 for an opaque palette.
    int requested;
    int expectedComponents;
    Bytes expected;
};

std::vector<DecodeCase> decodeCases()
{
    std::vector<DecodeCase> cases;
    // PngSpec fields are width, height, PNG colour type, bit depth and the sample bytes.
    cases.push_back({ "rgba", { 2, 1, PNG_COLOR_TYPE_RGBA, 8, { 10, 20, 30, 40, 200, 100, 50, 255 } }, 4, 4,
        { 10, 20, 30, 40, 200, 100, 50, 255 } });
    cases.push_back(
        { "rgba as stored", { 2, 1, PNG_COLOR_TYPE_RGBA, 8, { 10, 20, 30, 40, 200, 100, 50, 255 } }, 0, 4,
            { 10, 20, 30, 40, 200, 100, 50, 255 } });
    cases.push_back(
        { "rgba to rgb", { 1, 1, PNG_COLOR_TYPE_RGBA, 8, { 10, 20, 30, 40 } }, 3, 3, { 10, 20, 30 } });
    cases.push_back({ "rgb to rgba", { 2, 1, PNG_COLOR_TYPE_RGB, 8, { 1, 2, 3, 4, 5, 6 } }, 4, 4,
        { 1, 2, 3, 255, 4, 5, 6, 255 } });
    cases.push_back({ "rgb as stored", { 2, 1, PNG_COLOR_TYPE_RGB, 8, { 1, 2, 3, 4, 5, 6 } }, 0, 3,
        { 1, 2, 3, 4, 5, 6 } });
    cases.push_back({ "grey to rgba", { 2, 1, PNG_COLOR_TYPE_GRAY, 8, { 7, 200 } }, 4, 4,
        { 7, 7, 7, 255, 200, 200, 200, 255 } });
    cases.push_back({ "grey", { 2, 1, PNG_COLOR_TYPE_GRAY, 8, { 7, 200 } }, 1, 1, { 7, 200 } });
    cases.push_back(
        { "grey to grey+alpha", { 2, 1, PNG_COLOR_TYPE_GRAY, 8, { 7, 200 } }, 2, 2, { 7, 255, 200, 255 } });
    // 0xA0 is 1010 0000 in binary, so the four 1-bit pixels are 1, 0, 1, 0 and scale to 255, 0,
    // 255, 0.
    cases.push_back({ "1-bit grey", { 4, 1, PNG_COLOR_TYPE_GRAY, 1, { 0xA0 } }, 1, 1, { 255, 0, 255, 0 } });
    cases.push_back({ "grey+alpha to rgba", { 2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, { 7, 128, 200, 0 } }, 4, 4,
        { 7, 7, 7, 128, 200, 200, 200, 0 } });
    cases.push_back({ "grey+alpha to grey", { 2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, { 7, 128, 200, 0 } }, 1, 1,
        { 7, 200 } });
    PngSpec palette { 2, 1, PNG_COLOR_TYPE_PALETTE, 8, { 0, 1 } };
    palette.palette = { 255, 0, 0, 0, 255, 0 };
    // One tRNS entry gives palette index 0 an alpha of 128. Index 1 has no entry and is opaque.
    palette.transparency = { 128 };
    cases.push_back({ "palette with tRNS", palette, 4, 4, { 255, 0, 0, 128, 0, 255, 0, 255 } });
    cases.push_back({ "palette with tRNS as stored", palette, 0, 4, { 255, 0, 0, 128, 0, 255, 0, 255 } });
    cases.push_back({ "palette with tRNS to rgb", palette, 3, 3, { 255, 0, 0, 0, 255, 0 } });
    // At 4 bits the byte 0x10 holds index 1 in its high nibble and index 0 in its low one, so the
    // first pixel is (9, 8, 7).
    PngSpec opaquePalette { 2, 1, PNG_COLOR_TYPE_PALETTE, 4, { 0x10 } };
    opaquePalette.palette = { 1, 2, 3, 9, 8, 7 };
    cases.push_back({ "4-bit palette as stored", opaquePalette, 0, 3, { 9, 8, 7, 1, 2, 3 } });
    PngSpec keyed { 2, 1, PNG_COLOR_TYPE_RGB, 8, { 1, 2, 3, 4, 5, 6 } };
    // tRNS on RGB is a colour key of three 16-bit samples (1, 2, 3), so only the matching pixel
    // gets alpha 0.
    keyed.transparency = { 0, 1, 0, 2, 0, 3 };
    cases.push_back({ "rgb with colour key", keyed, 4, 4, { 1, 2, 3, 0, 4, 5, 6, 255 } });
    // Sixteen-bit samples keep their high byte: 0x1234 becomes 0x12 and 0xABCD becomes 0xAB.
    cases.push_back({ "16-bit rgba",
        { 1, 1, PNG_COLOR_TYPE_RGBA, 16, { 0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF, 0xFF, 0xFF } }, 4, 4,
        { 0x12, 0xAB, 0x00, 0xFF } });
    cases.push_back({ "16-bit grey to rgba", { 1, 1, PNG_COLOR_TYPE_GRAY, 16, { 0x80, 0x01 } }, 4, 4,
        { 0x80, 0x80, 0x80, 255 } });
    // Interlaced data must come back in plain row order.
    PngSpec interlaced { 3, 3, PNG_COLOR_TYPE_GRAY, 8, { 1, 2, 3, 4, 5, 6, 7, 8, 9 } };
    interlaced.interlaced = true;
    cases.push_back({ "interlaced grey", interlaced, 1, 1, { 1, 2, 3, 4, 5, 6, 7, 8, 9 } });
    return cases;
}

TEST(ImageCodecTest, DecodeTableThroughStbAndThroughTheFallback)
{
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        Bytes png = makePng(c.spec);
        ASSERT_FALSE(png.empty());
        // The comparison length is width times height times the expected components, so 8 bytes
        // for the 2x1 RGBA case.
        size_t count = size_t(c.spec.width) * c.spec.height * c.expectedComponents;

        int w = 0, h = 0, comps = 0;
        Pixels primary(decode_image_data(
            png.data(), png.size(), &w, &h, GL_UNSIGNED_BYTE, c.requested, false, false, &comps));
        ASSERT_TRUE(primary);
        EXPECT_EQ(w, c.spec.width);
        EXPECT_EQ(h, c.spec.height);
        EXPECT_EQ(comps, c.expectedComponents);
        EXPECT_EQ(toBytes(primary.get(), count), c.expected);

        // The outputs are zeroed so that the fallback has to set them itself.
        w = h = comps = 0;
        Pixels fallback(decode_png_fallback(png.data(), png.size(), &w, &h, c.requested, &comps));
        ASSERT_TRUE(fallback);
        EXPECT_EQ(w, c.spec.width);
        EXPECT_EQ(h, c.spec.height);
        EXPECT_EQ(comps, c.expectedComponents);
        EXPECT_EQ(toBytes(fallback.get(), count), c.expected);
    }
}

TEST(ImageCodecTest, PngThatOnlyTheFallbackAcceptsStillDecodes)
{
    // An RGB image with a transparency chunk of the wrong length: the primary decoder gives
    // up, libpng only warns and ignores the chunk.
    Bytes png = makePng({ 2, 1, PNG_COLOR_TYPE_RGB, 8, { 1, 2, 3, 4, 5, 6 } });
    // The chunk holds 4 bytes, while an RGB transparency chunk holds three 16-bit samples, which
    // is 6 bytes.
    Bytes broken = test::insertChunkAfterHeader(png, "tRNS", { 0, 1, 0, 2 });
    test::LogCapture log;
    int w = 0, h = 0, comps = 0;
    Pixels pixels(
        decode_image_data(broken.data(), broken.size(), &w, &h, GL_UNSIGNED_BYTE, 4, false, false, &comps));
    ASSERT_TRUE(pixels);
    EXPECT_EQ(comps, 4);
    EXPECT_EQ(toBytes(pixels.get(), 8), (Bytes { 1, 2, 3, 255, 4, 5, 6, 255 }));
    EXPECT_TRUE(log.contains("libpng_user_warning_fn : "));
}

TEST(ImageCodecTest, BrokenInputGivesNullWithoutCrashing)
{
    Bytes png = makePng({ 4, 4, PNG_COLOR_TYPE_RGBA, 8, Bytes(64, 9) });
    int w = 0, h = 0;
    test::LogCapture log;
    // Truncated in the middle of the image data.
    Bytes truncated(png.begin(), png.begin() + png.size() / 2);
    // Half of a 4x4 PNG ends inside the image data, so the read callback runs past the buffer and
    // the decode returns null.
    EXPECT_EQ(decode_png_fallback(truncated.data(), truncated.size(), &w, &h, 4), nullptr);
    EXPECT_TRUE(log.contains("libpng_user_read_data past buffer"));
    // A GIF signature followed by nothing decodes to null.
    Bytes notPng { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0 };
    EXPECT_EQ(
        decode_image_data(notPng.data(), notPng.size(), &w, &h, GL_UNSIGNED_BYTE, 4, false, false), nullptr);
    EXPECT_EQ(decode_image_data(nullptr, 0, &w, &h, GL_UNSIGNED_BYTE, 4, false, false), nullptr);
    EXPECT_EQ(decode_image_file(nullptr, &w, &h, GL_UNSIGNED_BYTE, 4, false, false), nullptr);
    EXPECT_EQ(decode_image_file("/nonexistent/x.png", &w, &h, GL_UNSIGNED_BYTE, 4, false, false), nullptr);
}

TEST(ImageCodecTest, ImagesDeclaringTooManyPixelsAreRefusedBeforeDecoding)
{
    // 47 bytes of GIF that declare 58415 x 6112 pixels (1.4 GB of RGBA).
    Bytes gif { 'G', 'I', 'F', '8', '9', 'a', 0x2F, 0xE4, 0xE0, 0x17, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
        ',', 0, 0, 0, 0, 0x2F, 0xE4, 0xE0, 0x17, 0, 2, 2, 0x44, 1, 0, ';' };
    // The table is padded with zeros up to 47 bytes.
    gif.resize(47, 0);
    // A PNG header of 20000 x 20000, read by the fallback decoder.
    Bytes png = makePng({ 1, 1, PNG_COLOR_TYPE_RGBA, 8, Bytes(4, 9) });
    // The PNG signature is 8 bytes and IHDR's type starts at offset 12, so width and height are
    // the big-endian words at 16 and 20.
    const uint8_t side[4] = { 0, 0, 0x4E, 0x20 };
    std::memcpy(png.data() + 16, side, 4);
    std::memcpy(png.data() + 20, side, 4);
    // The IHDR CRC covers the type and its 13 data bytes (17 bytes from offset 12) and is stored
    // big-endian at offset 29. It is recomputed so the refusal comes from the size check rather
    // than a bad checksum.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));

    test::TempHome home;
    const std::string path = home.path() + "/huge.gif";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(gif.data(), 1, gif.size(), file);
    std::fclose(file);

    int w = 0, h = 0;
    test::LogCapture log;
    EXPECT_EQ(decode_image_data(gif.data(), gif.size(), &w, &h, GL_UNSIGNED_BYTE, 4, false, false), nullptr);
    EXPECT_EQ(decode_image_file(path.c_str(), &w, &h, GL_UNSIGNED_BYTE, 4, false, false), nullptr);
    // 268435456 is 16384 times 16384. The in-memory and the file decoders each log once.
    EXPECT_EQ(log.count("Image: 58415x6112 is empty or more than 268435456 pixels; not decoded"), 2u);
    EXPECT_EQ(decode_png_fallback(png.data(), png.size(), &w, &h, 4), nullptr);
    EXPECT_TRUE(log.contains("Image: 20000x20000 is empty or more than"));

    // A load fails at once, so the page hears "onerror" instead of a later upload trying.
    auto image = ObjectRef<Image>::adopt(new Image);
    // Both loads fail at once with the same size refusal.
    EXPECT_FALSE(image->loadFromMemory(gif.data(), gif.size()));
    EXPECT_FALSE(image->loadFromPath(path));
    EXPECT_TRUE(log.contains("Could not load image image too large"));
    // 16384x16384 is exactly at the limit and one more column is over it. A zero side counts as
    // empty.
    EXPECT_TRUE(image_size_allowed(16384, 16384));
    EXPECT_FALSE(image_size_allowed(16385, 16384));
    EXPECT_FALSE(image_size_allowed(0, 5));
}

TEST(ImageCodecTest, DecodeFileAppliesPremultiplyFlipAndConversion)
{
    // A 1x2 image: row 0 is an opaque colour and row 1 is fully transparent white.
    Bytes png = test::makeRgbaPng(1, 2, [](int, int y) { return y == 0 ? 0x804020FFu : 0xFFFFFF00u; });
    std::string path = test::writeTempFile("flip.png", png);
    int w = 0, h = 0;
    // Both final flags are set, and the output shows the rows flipped and the transparent row
    // premultiplied to zero.
    Pixels pixels(decode_image_file(path.c_str(), &w, &h, GL_UNSIGNED_BYTE, 4, true, true));
    ASSERT_TRUE(pixels);
    // Flipped: the transparent white row comes first, premultiplied to zero.
    EXPECT_EQ(toBytes(pixels.get(), 8), (Bytes { 0, 0, 0, 0, 0x80, 0x40, 0x20, 0xFF }));

    // Packing to 4444 keeps each high nibble: 80 40 20 FF becomes 0x842F and FF FF FF 00 becomes
    // 0xFFF0, in stored row order.
    Pixels packed(decode_image_file(path.c_str(), &w, &h, GL_UNSIGNED_SHORT_4_4_4_4, 4, false, false));
    ASSERT_TRUE(packed);
    auto* shorts = reinterpret_cast<const uint16_t*>(packed.get());
    EXPECT_EQ(shorts[0], 0x842F);
    EXPECT_EQ(shorts[1], 0xFFF0);
    std::remove(path.c_str());
}

TEST(ImageCodecTest, PremultiplyTable)
{
    // Each channel becomes c * a / 255, rounded: 255 * 128 / 255 is 128, 128 * 128 / 255 is 64.25
    // and becomes 64, and 10 * 1 / 255 becomes 0.
    struct Case {
        Bytes in, out;
    } cases[] = {
        { { 255, 255, 255, 0 }, { 0, 0, 0, 0 } },
        { { 200, 100, 50, 255 }, { 200, 100, 50, 255 } },
        { { 255, 128, 2, 128 }, { 128, 64, 1, 128 } },
        { { 10, 20, 30, 1 }, { 0, 0, 0, 1 } },
        // To the nearest step: 101 * 204 / 255 is 80.8.
        { { 0, 101, 240, 204 }, { 0, 81, 192, 204 } },
    };
    for (const Case& c : cases) {
        Bytes p = c.in;
        premultiply_alpha(p.data(), 1, 1);
        EXPECT_EQ(p, c.out);
    }
}

TEST(ImageCodecTest, FlipRowsInPlaceAndBetweenBuffers)
{
    // Short, long and odd row lengths with 1, 2 and 5 rows. An odd count has a middle row that
    // must stay in place.
    for (size_t rowBytes : { size_t(3), size_t(8192), size_t(9000) }) {
        for (size_t rows : { size_t(1), size_t(2), size_t(5) }) {
            Bytes source(rowBytes * rows);
            // Each byte depends on its row number, so a row written to the wrong place shows up.
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = uint8_t(i / rowBytes * 7 + i % 13);
            Bytes expected(source.size());
            for (size_t r = 0; r < rows; ++r)
                std::memcpy(&expected[(rows - 1 - r) * rowBytes], &source[r * rowBytes], rowBytes);
            Bytes other(source.size());
            flip_rows(source.data(), other.data(), rowBytes, rows);
            EXPECT_EQ(other, expected) << rowBytes << "x" << rows;
            // Source and destination are the same buffer, which flips in place.
            flip_rows(source.data(), source.data(), rowBytes, rows);
            EXPECT_EQ(source, expected) << rowBytes << "x" << rows << " in place";
        }
    }
}

TEST(ImageCodecTest, ConvertTable)
{
    // 5551 keeps 5 bits per colour plus one alpha bit, and alpha 1 already sets that bit (0x07FE +
    // 1). In 565, (8, 4, 255) packs to 1 << 11 | 1 << 5 | 31, which is 0x083F.
    struct Case {
        GLenum type;
        int components;
        Bytes pixel;
        uint16_t expected;
    } cases[] = {
        { GL_UNSIGNED_SHORT_5_5_5_1, 4, { 255, 0, 0, 0 }, 0xF800 },
        { GL_UNSIGNED_SHORT_5_5_5_1, 4, { 0, 0, 0, 255 }, 0x0001 },
        { GL_UNSIGNED_SHORT_5_5_5_1, 4, { 0, 255, 255, 1 }, 0x07FF },
        { GL_UNSIGNED_SHORT_4_4_4_4, 4, { 0x12, 0x34, 0x56, 0x78 }, 0x1357 },
        { GL_UNSIGNED_SHORT_5_6_5, 3, { 255, 0, 0 }, 0xF800 },
        { GL_UNSIGNED_SHORT_5_6_5, 3, { 0, 255, 0 }, 0x07E0 },
        { GL_UNSIGNED_SHORT_5_6_5, 3, { 8, 4, 255 }, 0x083F },
    };
    for (const Case& c : cases) {
        std::unique_ptr<uint16_t, FreeDeleter> out(
            convert_pixels(c.pixel.data(), 1, 1, c.components, c.type));
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, c.expected) << std::hex << c.type;
    }

    test::LogCapture log;
    Bytes rgba { 1, 2, 3, 4 };
    // A component count that does not fit the type returns null and logs. GL_FLOAT is refused
    // without logging.
    EXPECT_EQ(convert_pixels(rgba.data(), 1, 1, 4, GL_UNSIGNED_SHORT_5_6_5), nullptr);
    EXPECT_TRUE(log.contains("convert_pixels failed: GL_UNSIGNED_SHORT_5_6_5 with 4 components"));
    EXPECT_EQ(convert_pixels(rgba.data(), 1, 1, 3, GL_UNSIGNED_SHORT_4_4_4_4), nullptr);
    EXPECT_TRUE(log.contains("convert_pixels failed: GL_UNSIGNED_SHORT_4_4_4_4 with 3 components"));
    size_t before = log.lines().size();
    EXPECT_EQ(convert_pixels(rgba.data(), 1, 1, 4, GL_FLOAT), nullptr);
    EXPECT_EQ(log.lines().size(), before);
}

TEST(ImageCodecTest, FormatTables)
{
    // Component counts 1 to 4 map to ids 3, 4, 2 and 1, and any other count to 0. pixel_format
    // gives null for id 0.
    EXPECT_EQ(format_id_for_components(1), 3);
    EXPECT_EQ(format_id_for_components(2), 4);
    EXPECT_EQ(format_id_for_components(3), 2);
    EXPECT_EQ(format_id_for_components(4), 1);
    EXPECT_EQ(format_id_for_components(5), 0);
    ASSERT_NE(pixel_format(4), nullptr);
    EXPECT_EQ(pixel_format(4)->format, GLenum(GL_LUMINANCE_ALPHA));
    EXPECT_EQ(pixel_format(0), nullptr);
    EXPECT_EQ(components_of_format(GL_ALPHA), 1);
    EXPECT_EQ(components_of_format(GL_RGB), 3);
    test::LogCapture log;
    // An unknown format is logged in hex without a prefix.
    EXPECT_EQ(components_of_format(0x1234), 0);
    EXPECT_TRUE(log.contains("Image: unhandled format 1234"));
}

Bytes gradient(int w, int h)
{
    // Each channel varies with x or with y, so swapped rows or columns change the bytes. Values
    // wrap as uint8_t once x * 3 or y * 5 passes 255.
    Bytes p(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p[(size_t(y) * w + x) * 4];
            q[0] = uint8_t(x * 3);
            q[1] = uint8_t(y * 5);
            q[2] = uint8_t(x ^ y);
            q[3] = uint8_t(255 - x);
        }
    return p;
}

TEST(ImageCodecTest, PngRoundTripWithAndWithoutFlip)
{
    const int w = 37, h = 21;
    Bytes source = gradient(w, h);
    for (bool flip : { false, true }) {
        size_t size = 0;
        // Encoding and decoding use the same flip flag, so the pixels come back exactly.
        Pixels png(encode_png_to_memory(flip, source.data(), w, h, &size));
        ASSERT_TRUE(png);
        int dw = 0, dh = 0;
        Pixels back(decode_image_data(png.get(), size, &dw, &dh, GL_UNSIGNED_BYTE, 4, false, flip));
        ASSERT_TRUE(back);
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        EXPECT_EQ(toBytes(back.get(), source.size()), source) << "flip " << flip;
    }
    size_t size = 0;
    // A zero width and null pixels each give null.
    EXPECT_EQ(encode_png_to_memory(false, source.data(), 0, h, &size), nullptr);
    EXPECT_EQ(encode_png_to_memory(false, nullptr, w, h, &size), nullptr);
}

TEST(ImageCodecTest, DataUrlSizesAndParse)
{
    const int w = 100, h = 80;
    Bytes source = gradient(w, h);
    // A target side of 0 or less keeps the source side, and the two sides are set independently: a
    // width of 50 with a height of 0 gives 50x80.
    struct Case {
        int tw, th, ew, eh;
    } cases[] = { { 0, 0, 100, 80 }, { 50, 0, 50, 80 }, { -3, 20, 100, 20 }, { 100, 80, 100, 80 } };
    for (const Case& c : cases) {
        std::string url = encode_png_data_url(source.data(), w, h, false, c.tw, c.th);
        ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
        std::string payload = parse_data_url(url);
        // The payload is everything after the 22-character "data:image/png;base64," prefix.
        EXPECT_EQ(payload, url.substr(22));
        std::string bytes = base64Decode(payload.data(), payload.size());
        int dw = 0, dh = 0;
        Pixels back(
            decode_image_data(bytes.data(), bytes.size(), &dw, &dh, GL_UNSIGNED_BYTE, 4, false, false));
        ASSERT_TRUE(back);
        EXPECT_EQ(dw, c.ew);
        EXPECT_EQ(dh, c.eh);
    }
    // Same size: exact pixels.
    std::string url = encode_png_data_url(source.data(), w, h, false, 0, 0);
    std::string bytes = base64Decode(url.data() + 22, url.size() - 22);
    int dw = 0, dh = 0;
    Pixels back(decode_image_data(bytes.data(), bytes.size(), &dw, &dh, GL_UNSIGNED_BYTE, 4, false, false));
    EXPECT_EQ(toBytes(back.get(), source.size()), source);

    // Each case pairs a text with the payload parse_data_url returns for it. A plain file name is
    // cut at its first '?'.
    struct ParseCase {
        const char* text;
        const char* payload;
    } parseCases[] = {
        { "data:image/png;base64,QUJD", "QUJD" },
        { "data:image/jpeg;base64,", "" },
        { "file.png?v=3?x", "file.png" },
        { "QUJDRA==", "" },
        { "", "" },
        { "data:image", "age" },
        { "data:image/png;ba", "" },
        { "data:image/png", "age/png" },
        { "xxdata:image/p;base64,Zg", "Zg" },
        { "data:type/png;base64,QUJD", "QUJD" },
        { "data:;base64,QUJD", "QUJD" },
        { "data:text/plain,QUJD", "" },
        { "data:base64,QUJD", "" },
    };
    for (const ParseCase& c : parseCases)
        EXPECT_EQ(parse_data_url(c.text), c.payload) << c.text;
}

Bytes jpegAt(const Bytes& pixels, int w, int h, int comps, int quality)
{
    Bytes out;
    // stb's JPEG writer appends its output into the vector, giving a reference encoding for the
    // comparisons below.
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<Bytes*>(ctx);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, w, h, comps, pixels.data(), quality);
    return out;
}

Bytes readFile(const std::string& path)
{
    Bytes out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

TEST(ImageCodecTest, JpegQualityRules)
{
    struct Case {
        float requested;
        int quality;
    } cases[]
        = { { 0, 90 }, { 250, 100 }, { 0.8f, 80 }, { 0.5f, 50 }, { 1.0f, 100 }, { 55.9f, 55 }, { -4, 1 } };
    for (const Case& c : cases)
        EXPECT_EQ(jpeg_quality(c.requested), c.quality) << c.requested;

    const int w = 16, h = 8;
    Bytes rgba = gradient(w, h);
    // An empty temp file is written only to obtain a path.
    std::string path = test::writeTempFile("q.jpg", {});
    for (const Case& c : { cases[0], cases[1], cases[2] }) {
        // The saved file must match stb's output at the derived quality byte for byte.
        ASSERT_TRUE(save_image_file(path.c_str(), rgba.data(), w, h, false, w, h, 4, c.requested, true));
        EXPECT_EQ(readFile(path), jpegAt(rgba, w, h, 4, c.quality)) << c.requested;
    }
    std::remove(path.c_str());
}

TEST(ImageCodecTest, SaveImageFileResizesAndRefusesBadInput)
{
    const int w = 40, h = 30;
    Bytes rgba = gradient(w, h);
    std::string path = test::writeTempFile("resized.png", {});
    // A 40x30 source saved flipped at 20x10 must decode to 20x10.
    ASSERT_TRUE(save_image_file(path.c_str(), rgba.data(), w, h, true, 20, 10, 4, 1, false));
    Bytes png = readFile(path);
    int dw = 0, dh = 0;
    Pixels back(decode_image_data(png.data(), png.size(), &dw, &dh, GL_UNSIGNED_BYTE, 4, false, false));
    ASSERT_TRUE(back);
    EXPECT_EQ(dw, 20);
    EXPECT_EQ(dh, 10);

    // Same size and flipped: the file holds the rows bottom-up.
    ASSERT_TRUE(save_image_file(path.c_str(), rgba.data(), w, h, true, w, h, 4, 1, false));
    // At the same size the flipped file is decoded with flip, which gives back the source rows.
    png = readFile(path);
    back.reset(decode_image_data(png.data(), png.size(), &dw, &dh, GL_UNSIGNED_BYTE, 4, false, true));
    EXPECT_EQ(toBytes(back.get(), rgba.size()), rgba);

    test::LogCapture log;
    // Three or five components, an unwritable directory and null pixels are each refused.
    EXPECT_FALSE(save_image_file(path.c_str(), rgba.data(), w, h, false, w, h, 3, 1, false));
    EXPECT_FALSE(save_image_file(path.c_str(), rgba.data(), w, h, false, w, h, 5, 1, true));
    EXPECT_FALSE(save_image_file("/nonexistent/dir/x.jpg", rgba.data(), w, h, false, w, h, 4, 1, true));
    EXPECT_FALSE(save_image_file(path.c_str(), nullptr, w, h, false, w, h, 4, 1, true));
    // Target sizes come from scripts: one beyond the resize limit is refused, not allocated.
    EXPECT_FALSE(save_image_file(path.c_str(), rgba.data(), w, h, false, 1 << 15, 1 << 14, 4, 1, false));
    // 32768x16384 is beyond the resize limit, so no data URL is made.
    EXPECT_EQ(encode_png_data_url(rgba.data(), w, h, false, 1 << 14, 1 << 15), "");
    std::remove(path.c_str());
}

TEST(ImageCodecTest, DataUrlToAlbum)
{
    // The album is the Photos folder under the temporary home, and it must hold exactly one new
    // file.
    test::TempHome home;
    Bytes rgba = gradient(4, 4);
    std::string url = encode_png_data_url(rgba.data(), 4, 4, false, 0, 0);
    ASSERT_TRUE(save_data_url_to_album("ignored", url));
    std::vector<std::string> names;
    if (DIR* dir = opendir((home.path() + "/Photos").c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(dir);
    }
    ASSERT_EQ(names.size(), 1u);
    Bytes saved = readFile(home.path() + "/Photos/" + names[0]);
    std::string expected = base64Decode(url.data() + 22, url.size() - 22);
    // The album file holds the PNG bytes decoded from the URL's payload.
    EXPECT_EQ(saved, Bytes(expected.begin(), expected.end()));
    EXPECT_FALSE(save_data_url_to_album("x", "not a data url"));
}

// SVG pictures: their size from width, height and viewBox, filled shapes with their paint,
// and documents that are refused (not SVG, or larger than a picture may be). Each case gives
// the top-left and bottom-right pixels, RGBA.
TEST(SvgImageTest, SizesShapesAndRefusals)
{
    struct Case {
        const char* name;
        const char* svg;
        int width; // 0 for a refused document
        int height;
        uint32_t topLeft;
        uint32_t bottomRight;
    };
    // In the opacity case, group and fill opacity multiply: 0.5 * 0.5 * 255 is 63.75, which gives
    // an alpha of 0x40 while the colour stays white.
    const Case cases[] = {
        { "size and bands",
            "<svg width='2' height='2'><rect width='2' height='1' fill='#f00'/>"
            "<rect y='1' width='2' height='1' fill='#00ff00'/></svg>",
            2, 2, 0xff0000ffu, 0x00ff00ffu },
        { "viewBox scales, group paint and style",
            "<?xml version='1.0'?><!-- c --><svg viewBox='0 0 4 4' "
            "width='8'><g fill='blue'><rect width='2' height='2'/>"
            "<rect x='2' y='2' width='2' height='2' style='fill:red'/></g></svg>",
            8, 8, 0x0000ffffu, 0xff0000ffu },
        { "default size, nothing drawn", "<svg xmlns='http://www.w3.org/2000/svg'></svg>", 300, 150, 0, 0 },
        { "opacities",
            "<svg width='1' height='1'><g opacity='0.5'><rect width='1' height='1' fill='white' "
            "fill-opacity='0.5'/></g></svg>",
            1, 1, 0xffffff40u, 0xffffff40u },
        { "a circle covers its centre, not the corner",
            "<svg width='9' height='9'><circle cx='4.5' cy='4.5' r='3' "
            "fill='rgb(0,0,255)'/></svg>",
            9, 9, 0, 0 },
        { "not SVG", "<html><svg width='2' height='2'/></html>", 0, 0, 0, 0 },
        { "too large", "<svg width='100000' height='100000'/>", 0, 0, 0, 0 },
        { "unclosed tag", "<svg width='2' height='2'", 0, 0, 0, 0 },
    };
    // Packs one RGBA pixel as 0xRRGGBBAA, to compare with the case values.
    auto at = [](const unsigned char* pixels, size_t index) {
        const unsigned char* p = pixels + index * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = 0;
        int height = 0;
        std::unique_ptr<unsigned char, FreeDeleter> pixels(
            decode_image_data(c.svg, strlen(c.svg), &width, &height, GL_UNSIGNED_BYTE, 4, false, false));
        if (c.width == 0) {
            EXPECT_EQ(pixels, nullptr);
            // The size probe refuses every document the decoder refuses.
            EXPECT_FALSE(svg_image_size(c.svg, strlen(c.svg), &width, &height));
            continue;
        }
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(at(pixels.get(), 0), c.topLeft);
        EXPECT_EQ(at(pixels.get(), size_t(width) * size_t(height) - 1), c.bottomRight);
    }
    // The circle's centre is filled; one component asks for grey.
    const char* circle = "<svg width='9' height='9'><circle cx='4.5' cy='4.5' r='3' fill='#fff'/></svg>";
    int width = 0;
    int height = 0;
    std::unique_ptr<unsigned char, FreeDeleter> grey(
        decode_image_data(circle, strlen(circle), &width, &height, GL_UNSIGNED_BYTE, 1, false, false));
    ASSERT_NE(grey, nullptr);
    // Index 4 * 9 + 4 is pixel (4, 4), the centre of the 9x9 picture and inside the radius-3
    // circle. The corner pixel stays 0.
    EXPECT_EQ(grey.get()[4 * 9 + 4], 255);
    EXPECT_EQ(grey.get()[0], 0);
}

// LUMINANCE and LUMINANCE_ALPHA uploads take the red channel of a picture of colour, as WebGL
// converts it (Chromium: a green pixel is luminance 0), not a weighted grey.
TEST(ImageCodecTest, LuminanceIsTheRedChannel)
{
    // A green pixel and (200, 10, 20): luminance taken from the red channel gives 0 and 200.
    const unsigned char rgba[8] = { 0, 255, 0, 255, 200, 10, 20, 255 };
    size_t size = 0;
    std::unique_ptr<unsigned char, FreeDeleter> png(encode_png_to_memory(false, rgba, 2, 1, &size));
    ASSERT_NE(png, nullptr);
    const std::string svg = "<svg width='2' height='1'><rect width='1' height='1' fill='#0f0'/>"
                            "<rect x='1' width='1' height='1' fill='rgb(200,10,20)'/></svg>";
    struct Source {
        const char* name;
        const void* bytes;
        size_t size;
    };
    for (const Source& source :
        { Source { "png", png.get(), size }, Source { "svg", svg.data(), svg.size() } }) {
        SCOPED_TRACE(source.name);
        int width = 0;
        int height = 0;
        int components = 0;
        std::unique_ptr<unsigned char, FreeDeleter> luminance(decode_image_data(
            source.bytes, source.size, &width, &height, GL_UNSIGNED_BYTE, 1, false, false, &components));
        ASSERT_NE(luminance, nullptr);
        EXPECT_EQ(components, 1);
        EXPECT_EQ(luminance.get()[0], 0);
        EXPECT_EQ(luminance.get()[1], 200);
        std::unique_ptr<unsigned char, FreeDeleter> withAlpha(decode_image_data(
            source.bytes, source.size, &width, &height, GL_UNSIGNED_BYTE, 2, false, false, &components));
        ASSERT_NE(withAlpha, nullptr);
        EXPECT_EQ(components, 2);
        const std::vector<int> pixels(withAlpha.get(), withAlpha.get() + 4);
        // Two components are red followed by alpha, for each pixel.
        EXPECT_EQ(pixels, (std::vector<int> { 0, 255, 200, 255 }));
    }
}

} // namespace
} // namespace vesko

namespace vesko {
namespace {

// An EXIF segment (APP1) holding one Orientation entry, in either byte order.
std::string exifSegment(int orientation, bool littleEndian)
{
    // u16 writes in the chosen byte order. u32 writes two halves, the low half first when
    // little-endian.
    const auto u16 = [&](std::string& out, unsigned value) {
        if (littleEndian)
            out += { char(value & 0xff), char(value >> 8) };
        else
            out += { char(value >> 8), char(value & 0xff) };
    };
    const auto u32 = [&](std::string& out, unsigned value) {
        u16(out, littleEndian ? value & 0xffff : value >> 16);
        u16(out, littleEndian ? value >> 16 : value & 0xffff);
    };
    // A TIFF header: the byte-order mark, 42, and offset 8 of the first directory. Its one entry
    // is tag 0x0112 (Orientation), type SHORT, count 1.
    std::string tiff = littleEndian ? "II" : "MM";
    u16(tiff, 42);
    u32(tiff, 8);
    u16(tiff, 1); // one entry
    u16(tiff, 0x0112);
    u16(tiff, 3); // SHORT
    u32(tiff, 1);
    u16(tiff, static_cast<unsigned>(orientation)); // a SHORT sits at the start of the value field
    u16(tiff, 0);
    u32(tiff, 0); // no next directory
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its two length bytes and the body, but not the marker, and is
    // always big-endian.
    const size_t length = body.size() + 2;
    return std::string { char(0xff), char(0xe1), char(length >> 8), char(length & 0xff) } + body;
}

// A 16x8 JPEG, its left half red and its right half blue, with an EXIF orientation spliced in
// after the start marker (none for 0).
std::string jpegWithOrientation(int orientation)
{
    std::vector<unsigned char> rgb(16 * 8 * 3);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            unsigned char* p = &rgb[(size_t(y) * 16 + size_t(x)) * 3];
            // The green channel stays 0 from the vector's zero fill.
            p[0] = x < 8 ? 255 : 0;
            p[2] = x < 8 ? 0 : 255;
        }
    }
    std::string jpeg;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &jpeg, 16, 8, 3, rgb.data(), 100);
    // Even orientations are written little-endian and odd ones big-endian, so both byte orders are
    // used. The segment goes right after the 2-byte start marker.
    if (orientation)
        jpeg.insert(2, exifSegment(orientation, orientation % 2 == 0));
    return jpeg;
}

TEST(ImageCodecTest, ExifOrientationIsReadFromTheHeaderSegmentsOnly)
{
    const std::string plain = jpegWithOrientation(0);
    std::string afterScan = plain;
    // The segment is placed before the final 2-byte end marker, after the scan data, where it must
    // be ignored.
    afterScan.insert(afterScan.size() - 2, exifSegment(6, true));
    // The first 20 bytes end inside the EXIF segment.
    std::string truncated = jpegWithOrientation(8).substr(0, 20);
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
    };
    // Any value that cannot be read, or that lies outside 1 to 8, gives 1.
    const Case cases[] = {
        { "big-endian 6", std::string("\xff\xd8", 2) + exifSegment(6, false), 6 },
        { "little-endian 8", std::string("\xff\xd8", 2) + exifSegment(8, true), 8 },
        { "out of range", std::string("\xff\xd8", 2) + exifSegment(9, true), 1 },
        { "no segment", plain, 1 },
        { "only after the scan", afterScan, 1 },
        { "cut inside the segment", truncated, 1 },
        { "no JPEG", exifSegment(6, true), 1 },
        // A 10-byte TIFF whose directory starts at its last two bytes: no entry fits.
        { "entries past a short header",
            std::string("\xff\xd8\xff\xe1\x00\x12"
                        "Exif\x00\x00"
                        "II*\x00\x08\x00\x00\x00\x01\x00",
                22),
            1 },
        { "empty", "", 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(jpeg_exif_orientation(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
}

TEST(ImageCodecTest, OrientationsTurnAndMirrorThePixels)
{
    // 3x2 of one byte each:  0 1 2 / 3 4 5.
    const struct {
        // Orientation 2 mirrors, 3 turns 180 degrees and 4 flips vertically. Orientations 5 to 8
        // swap the sides, so width becomes 2: for 6, the rows (3 0) (4 1) (5 2) are the image
        // turned clockwise.
        int orientation;
        int width;
        std::vector<unsigned char> expected;
    } cases[] = {
        { 1, 3, { 0, 1, 2, 3, 4, 5 } },
        { 2, 3, { 2, 1, 0, 5, 4, 3 } },
        { 3, 3, { 5, 4, 3, 2, 1, 0 } },
        { 4, 3, { 3, 4, 5, 0, 1, 2 } },
        { 5, 2, { 0, 3, 1, 4, 2, 5 } },
        { 6, 2, { 3, 0, 4, 1, 5, 2 } },
        { 7, 2, { 5, 2, 4, 1, 3, 0 } },
        { 8, 2, { 2, 5, 1, 4, 0, 3 } },
    };
    for (const auto& c : cases) {
        // The input is malloc-allocated, and only the pointer orient_pixels returns is freed
        // afterwards.
        auto* pixels = static_cast<unsigned char*>(std::malloc(6));
        for (unsigned char i = 0; i < 6; ++i)
            pixels[i] = i;
        int width = 3, height = 2;
        pixels = orient_pixels(pixels, &width, &height, 1, c.orientation);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, c.width) << c.orientation;
        EXPECT_EQ(width * height, 6) << c.orientation;
        EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 6), c.expected)
            << "orientation " << c.orientation;
        std::free(pixels);
    }
}

// A picture turned a quarter decodes and probes with its sides the other way round, its left
// half on top, as browsers show it.
TEST(ImageCodecTest, JpegsDecodeTurnedByTheirExifOrientation)
{
    // Orientation 6 turns the 16x8 picture clockwise into 8x16, which brings its red left half to
    // the top.
    const std::string jpeg = jpegWithOrientation(6);
    int width = 0, height = 0;
    unsigned char* pixels
        = decode_image_data(jpeg.data(), jpeg.size(), &width, &height, GL_UNSIGNED_BYTE, 4, false, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 16);
    // Samples pixel (4, 3) in the top half and (4, 12) in the bottom half. The thresholds leave
    // room for JPEG error.
    const unsigned char* top = pixels + (size_t(3) * 8 + 4) * 4;
    const unsigned char* bottom = pixels + (size_t(12) * 8 + 4) * 4;
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 50);
    EXPECT_LT(bottom[0], 50);
    EXPECT_GT(bottom[2], 200);
    std::free(pixels);

    Image::Info info;
    // Probing reports the same turned size as decoding.
    ASSERT_TRUE(Image::probeMemory(jpeg.data(), jpeg.size(), info));
    EXPECT_EQ(info.width, 8);
    EXPECT_EQ(info.height, 16);
}

} // namespace
} // namespace vesko
