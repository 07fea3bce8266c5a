/*
 * Reads framebuffer pixels as RGBA bytes and checks them, either against one packed 0xRRGGBBAA
 * colour over a region or against a golden PNG under the source tree, within a per-channel
 * tolerance. On failure, the pixels are written to a PNG named after the running test, so that the
 * picture can be inspected. PNG files are read with libpng's simplified API and written with the
 * platform's PNG writer.
 */
#include "tests/support/gl/GLPixels.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <png.h>

#include "platform/gl/PngWriter.h"

namespace vesko::test {

std::vector<uint8_t> readPixels(int x, int y, int width, int height)
{
    // A zero or negative size gives an empty vector, with no GL call made.
    if (width <= 0 || height <= 0)
        return {};
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // With pack alignment 1 the rows are packed tightly, width * 4 bytes each, as the vector's
    // size assumes; the caller's alignment is restored afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return rgba;
}

uint32_t readPixel(int x, int y)
{
    std::vector<uint8_t> p = readPixels(x, y, 1, 1);
    // Packs the bytes as R, G, B, A from high to low; for example, 0x12, 0x34, 0x56, 0x78 gives
    // 0x12345678.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::string failureImagePath(const std::string& name)
{
    const char* folder = std::getenv("VESKO_TEST_OUTPUT");
    // A non-empty VESKO_TEST_OUTPUT wins; for example, "out" and the name "Suite.Test" give
    // "out/Suite.Test.png". Otherwise googletest's temporary folder is used.
    std::string path = folder && *folder ? std::string(folder) + "/" : ::testing::TempDir();
    return path + name + ".png";
}

std::string writeFailureImage(
    const std::string& name, int width, int height, const std::vector<uint8_t>& rgba)
{
    std::string path = failureImagePath(name);
    // A buffer of the wrong size or a failed write gives an empty path.
    if (rgba.size() != static_cast<size_t>(width) * height * 4
        || !platform::writePng(path, width, height, rgba.data(), platform::RowOrder::BottomFirst))
        return {};
    return path;
}

namespace {

std::string currentTestName()
{
    // Outside a running test the image is named "failure".
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        return std::string(info->test_suite_name()) + "." + info->name();
    return "failure";
}

// The RGBA bytes of a PNG file, top row first; empty when it cannot be read or is not that size.
std::vector<uint8_t> readPng(const std::string& path, int width, int height)
{
    png_image image {};
    // libpng requires the version to be set before reading begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // Set after the header has been read, so that finish_read converts whatever the file holds
    // into RGBA.
    image.format = PNG_FORMAT_RGBA;
    if (static_cast<int>(image.width) != width || static_cast<int>(image.height) != height) {
        // begin_read has allocated state by now, so it must be freed on this early return.
        png_image_free(&image);
        return {};
    }
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return {};
    return rgba;
}

} // namespace

::testing::AssertionResult matchesGolden(
    const std::string& golden, int width, int height, const std::vector<uint8_t>& rgba, int tolerance)
{
    const std::string path = std::string(VESKO_SOURCE_DIR) + "/tests/golden/" + golden;
    // With VESKO_UPDATE_GOLDEN=1 the given pixels first become the golden file, so the comparison
    // below then passes against them.
    if (const char* update = std::getenv("VESKO_UPDATE_GOLDEN"); update && std::string(update) == "1")
        platform::writePng(path, width, height, rgba.data(), platform::RowOrder::TopFirst);
    std::vector<uint8_t> expected = readPng(path, width, height);
    if (expected.empty() || expected.size() != rgba.size())
        return ::testing::AssertionFailure() << "no " << width << "x" << height << " picture at " << path
                                             << " (run with VESKO_UPDATE_GOLDEN=1 to write it)";
    int worst = 0, differing = 0;
    for (size_t i = 0; i < rgba.size(); ++i) {
        const int difference = std::abs(int(rgba[i]) - int(expected[i]));
        worst = std::max(worst, difference);
        // Counts channels, not pixels. With tolerance 2, a channel of 100 against 103 differs by
        // 3, so it is counted and worst becomes 3.
        differing += difference > tolerance;
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    std::string written = failureImagePath(currentTestName());
    platform::writePng(written, width, height, rgba.data(), platform::RowOrder::TopFirst);
    return ::testing::AssertionFailure() << differing << " channels differ from " << path << ", the worst by "
                                         << worst << "; picture written to " << written;
}

::testing::AssertionResult regionIs(int x, int y, int width, int height, uint32_t expected)
{
    std::vector<uint8_t> rgba = readPixels(x, y, width, height);
    // Rows are walked in the order readPixels returns them, so row 0 is at y and each following
    // row is one higher.
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const uint8_t* p = &rgba[(static_cast<size_t>(row) * width + col) * 4];
            uint32_t actual = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
            if (actual == expected)
                continue;
            // The first wrong pixel ends the check; the whole region is written out, and only that
            // pixel is named.
            std::string path = writeFailureImage(currentTestName(), width, height, rgba);
            char text[160];
            std::snprintf(text, sizeof text, "pixel (%d, %d) is 0x%08X, expected 0x%08X", x + col, y + row,
                actual, expected);
            return ::testing::AssertionFailure()
                << text << (path.empty() ? "" : "; region written to " + path);
        }
    }
    // Also reached for an empty region, since readPixels returns nothing and neither loop runs.
    return ::testing::AssertionSuccess();
}

} // namespace vesko::test
