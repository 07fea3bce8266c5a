#include "tests/support/gl/GLPixels.h"

#include <GLES2/gl2.h>
#include <cstdio>
#include <cstdlib>

#include "platform/gl/PngWriter.h"

namespace vesko::test {

std::vector<uint8_t> readPixels(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return rgba;
}

uint32_t readPixel(int x, int y)
{
    std::vector<uint8_t> p = readPixels(x, y, 1, 1);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::string failureImagePath(const std::string& name)
{
    const char* folder = std::getenv("VESKO_TEST_OUTPUT");
    std::string path = folder && *folder ? std::string(folder) + "/" : ::testing::TempDir();
    return path + name + ".png";
}

std::string writeFailureImage(
    const std::string& name, int width, int height, const std::vector<uint8_t>& rgba)
{
    std::string path = failureImagePath(name);
    if (rgba.size() != static_cast<size_t>(width) * height * 4
        || !platform::writePng(path, width, height, rgba.data(), platform::RowOrder::BottomFirst))
        return {};
    return path;
}

::testing::AssertionResult regionIs(int x, int y, int width, int height, uint32_t expected)
{
    std::vector<uint8_t> rgba = readPixels(x, y, width, height);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const uint8_t* p = &rgba[(static_cast<size_t>(row) * width + col) * 4];
            uint32_t actual = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
            if (actual == expected)
                continue;
            std::string name = "failure";
            if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
                name = std::string(info->test_suite_name()) + "." + info->name();
            std::string path = writeFailureImage(name, width, height, rgba);
            char text[160];
            std::snprintf(text, sizeof text, "pixel (%d, %d) is 0x%08X, expected 0x%08X", x + col, y + row,
                actual, expected);
            return ::testing::AssertionFailure()
                << text << (path.empty() ? "" : "; region written to " + path);
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace vesko::test
