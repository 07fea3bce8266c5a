/*
 * Takes a picture of the screen and compares pictures with PNG goldens under tests/golden.
 * pictureOfScreen lays the views out, fills a frame with the game colour, composites the windows
 * over it, and reverses its rows into top-first order. matchesPicture either rewrites the golden
 * (when VESKO_UPDATE_GOLDEN is "1") or compares pixel by pixel; on a mismatch it writes the actual
 * picture and a difference map, named after the running test, to the output folder.
 * CompositorTextMeasure installs the compositor's text measurer for its lifetime and hands the
 * previous one back at its end.
 */
#include "tests/support/pictures/ScreenPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <png.h>
#include <utility>

#include "platform/compositor/ViewCompositor.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/gl/PngWriter.h"
#include "platform/ui/layout/LayoutPass.h"
#include "platform/ui/layout/Screen.h"
#include "tests/support/fonts/PinnedFonts.h"

namespace vesko::test {

namespace {

// Gives "Suite.Test" for the running gtest test, or "picture" outside a test; it prefixes every
// file written on a mismatch.
std::string currentTestName()
{
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        return std::string(info->test_suite_name()) + "." + info->name();
    return "picture";
}

std::string outputFolder()
{
    const char* folder = std::getenv("VESKO_TEST_OUTPUT");
    // An empty VESKO_TEST_OUTPUT counts as unset; a set value gets a "/" appended so that file
    // names can be joined to it directly.
    return folder && *folder ? std::string(folder) + "/" : ::testing::TempDir();
}

// A PNG's RGBA bytes, top row first; empty when it cannot be read.
ScreenPicture readPicture(const std::string& path)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // The format is chosen after the header is read, so finish_read converts whatever the file
    // holds into four bytes per pixel; PNG_IMAGE_SIZE then follows that format, so 100x50 gives
    // 20000 bytes, and a row stride of 0 asks for packed rows.
    image.format = PNG_FORMAT_RGBA;
    ScreenPicture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr))
        return {};
    return picture;
}

bool writePicture(const std::string& path, const ScreenPicture& picture)
{
    // ScreenPicture rows are kept top first, so they are written in that order.
    return platform::writePng(
        path, picture.width, picture.height, picture.rgba.data(), platform::RowOrder::TopFirst);
}

} // namespace

CompositorTextMeasure::CompositorTextMeasure()
{
    // Fonts are pinned before the swap so that text measured while this object lives uses the
    // fonts the compositor draws with.
    pinFonts();
    // setTextMeasurer returns the measurer it replaces; that is kept here and given back in the
    // destructor.
    m_previous = platform::setTextMeasurer(&platform::ViewCompositor::measureText);
}

CompositorTextMeasure::~CompositorTextMeasure()
{
    platform::setTextMeasurer(std::move(m_previous));
}

ScreenPicture pictureOfScreen()
{
    // Pinned here too, since a picture may be taken without a CompositorTextMeasure alive.
    pinFonts();
    // What a frame shows: the views laid out.
    platform::runLayoutPass();
    const platform::Rect bounds = platform::Screen::main().bounds();
    platform::EAGLFrame frame;
    // Points are rounded to whole pixels at one pixel per point, so a width of 320.4 gives 320; a
    // zero or negative size returns an empty picture, which matchesPicture rejects.
    frame.width = static_cast<int>(std::lround(bounds.width()));
    frame.height = static_cast<int>(std::lround(bounds.height()));
    if (frame.width <= 0 || frame.height <= 0)
        return {};
    frame.rgba.resize(static_cast<size_t>(frame.width) * frame.height * 4);
    for (size_t i = 0; i < frame.rgba.size(); i += 4) {
        // The 0xRRGGBB constant is split into bytes: 0x2E5A88 gives red 0x2E, green 0x5A and blue
        // 0x88, with alpha fully opaque.
        frame.rgba[i] = (kPictureGameColour >> 16) & 0xFF;
        frame.rgba[i + 1] = (kPictureGameColour >> 8) & 0xFF;
        frame.rgba[i + 2] = kPictureGameColour & 0xFF;
        frame.rgba[i + 3] = 0xFF;
    }
    // No view stands for the game here: the frame under the windows is the game.
    platform::ViewCompositor compositor([](const platform::View&) { return false; });
    compositor.composite(frame);

    ScreenPicture picture { frame.width, frame.height, {} };
    picture.rgba.resize(frame.rgba.size());
    const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
    // Picture row y is copied from frame row height-1-y, so with a height of 3 frame row 2 becomes
    // row 0; this gives the top-first order that goldens and PNG writing expect.
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(frame.rgba.data() + (frame.height - 1 - y) * rowBytes, rowBytes,
            picture.rgba.data() + y * rowBytes);
    return picture;
}

::testing::AssertionResult matchesPicture(
    const ScreenPicture& picture, const std::string& golden, int threshold, int allowedPixels)
{
    // Empty names, absolute paths and any ".." are refused, so the joined path cannot leave
    // tests/golden.
    if (golden.empty() || golden.front() == '/' || golden.find("..") != std::string::npos)
        return ::testing::AssertionFailure() << "golden path must stay under tests/golden: " << golden;
    if (picture.width <= 0 || picture.height <= 0)
        return ::testing::AssertionFailure()
            << "nothing to compare with " << golden << ": the screen has no size";
    const std::string path = std::string(VESKO_SOURCE_DIR) + "/tests/golden/" + golden;
    // Only the exact value "1" turns on update mode; the golden is then written and the assertion
    // passes without any comparison.
    if (const char* update = std::getenv("VESKO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!writePicture(path, picture))
            return ::testing::AssertionFailure() << "could not write " << path;
        return ::testing::AssertionSuccess();
    }
    const ScreenPicture expected = readPicture(path);
    if (expected.rgba.empty())
        return ::testing::AssertionFailure()
            << "no golden picture " << path << " (run with VESKO_UPDATE_GOLDEN=1 to write it)";
    // For the golden "screens/menu.png" in test Suite.Test, this gives "<output>Suite.Test.menu",
    // which later gets ".png" or ".diff.png" appended.
    const std::string name
        = outputFolder() + currentTestName() + "." + std::filesystem::path(golden).stem().string();
    // Pixels cannot be matched up across different sizes, so only the actual picture is written
    // and no difference map.
    if (expected.width != picture.width || expected.height != picture.height) {
        writePicture(name + ".png", picture);
        return ::testing::AssertionFailure()
            << golden << " is " << expected.width << "x" << expected.height << ", the screen "
            << picture.width << "x" << picture.height << "; picture written to " << name << ".png";
    }
    // The default of -1 allows one pixel in a thousand, using integer division: 320x480 is 153600
    // pixels, so 153 may differ.
    if (allowedPixels < 0)
        allowedPixels = picture.width * picture.height / 1000;
    // Differing pixels in red over a faded copy of the golden.
    ScreenPicture map { picture.width, picture.height, std::vector<uint8_t>(picture.rgba.size()) };
    int differing = 0, worst = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const size_t at = (static_cast<size_t>(y) * picture.width + x) * 4;
            // A pixel's difference is its largest channel difference, alpha included, and it
            // counts only when strictly above the threshold: at 24, channels of 100 and 125 differ
            // by 25 and count.
            int difference = 0;
            for (int c = 0; c < 4; ++c)
                difference
                    = std::max(difference, std::abs(int(picture.rgba[at + c]) - int(expected.rgba[at + c])));
            worst = std::max(worst, difference);
            const bool differs = difference > threshold;
            // The post-increment records a position only while the count is still 0; since the
            // scan goes row by row, that is the topmost differing pixel, and the leftmost within
            // its row.
            if (differs && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
            for (int c = 0; c < 3; ++c)
                map.rgba[at + c]
                    = differs ? (c == 0 ? 255 : 0) : static_cast<uint8_t>(128 + expected.rgba[at + c] / 4);
            map.rgba[at + 3] = 255;
        }
    }
    // A picture within the allowance writes no files.
    if (differing <= allowedPixels)
        return ::testing::AssertionSuccess();
    // Write failures are ignored here, and the message names the files whether or not they were
    // written.
    writePicture(name + ".png", picture);
    writePicture(name + ".diff.png", map);
    return ::testing::AssertionFailure()
        << differing << " pixels of " << golden << " differ by more than " << threshold << " ("
        << allowedPixels << " may), the first at " << firstX << "," << firstY << ", the worst by " << worst
        << "; picture written to " << name << ".png, differences to " << name << ".diff.png";
}

::testing::AssertionResult screenMatchesPicture(const std::string& golden)
{
    // Uses matchesPicture's default threshold of 24 and its default allowance.
    return matchesPicture(pictureOfScreen(), golden);
}

} // namespace vesko::test
