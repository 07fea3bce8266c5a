/*
 * Decodes the golden and actual PNGs, refuses them when either fails or their sizes differ, then
 * walks every pixel once. It counts the pixels whose largest channel difference exceeds the
 * threshold and paints a difference image: red for those, a faded grey of the frame elsewhere. The
 * counts go into result before the difference PNG is written, so a failed write still leaves them
 * filled while the call returns false.
 */
#include "app/RunnerCompare.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gl/PngWriter.h"
#include "platform/ui/images/Image.h"

bool compareImageFiles(const std::string& goldenPath, const std::string& actualPath,
    const std::string& diffPath, const CompareLimits& limits, ImageComparison& result, std::string& error)
{
    // Image decodes at most Image::kMaxDimension a side: a hostile golden file cannot make it
    // allocate past that.
    std::shared_ptr<platform::Image> golden = platform::Image::fromFile(goldenPath);
    if (!golden) {
        error = "cannot read the golden image " + goldenPath + " (the frame is in " + actualPath + ")";
        return false;
    }
    std::shared_ptr<platform::Image> actual = platform::Image::fromFile(actualPath);
    if (!actual) {
        error = "cannot read the frame " + actualPath;
        return false;
    }
    const int width = actual->pixelWidth();
    const int height = actual->pixelHeight();
    if (golden->pixelWidth() != width || golden->pixelHeight() != height) {
        error = "the frame is " + std::to_string(width) + "x" + std::to_string(height) + ", the golden image "
            + goldenPath + " " + std::to_string(golden->pixelWidth()) + "x"
            + std::to_string(golden->pixelHeight());
        return false;
    }
    // Four bytes per pixel, written as RGBA and always opaque; the size_t casts make width *
    // height * 4 a size_t product rather than an int one.
    std::vector<uint8_t> diff(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    uint64_t different = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t a = actual->pixelAt(x, y);
            const uint32_t b = golden->pixelAt(x, y);
            int largest = 0;
            // Takes the largest difference over the four bytes of the packed pixel: bytes
            // differing by 3, 0, 12 and 0 give 12, which counts only when threshold is below 12.
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest,
                    std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
            uint8_t* out
                = &diff[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            if (largest > limits.threshold) {
                ++different;
                out[0] = 255;
                out[1] = 0;
                out[2] = 0;
            } else {
                // The frame's brightness, faded, so that the red marks stand out where they are.
                const int grey
                    = (static_cast<int>((a >> 24) & 0xFF) * 3 + static_cast<int>((a >> 16) & 0xFF) * 6
                          + static_cast<int>((a >> 8) & 0xFF))
                    / 10;
                // grey runs from 0 to 255, so grey / 4 adds 0 to 63 and every unmarked pixel lands
                // between 192 and 255: grey 100 gives 217.
                out[0] = out[1] = out[2] = static_cast<uint8_t>(192 + grey / 4);
            }
            out[3] = 255;
        }
    }
    result.differentPixels = different;
    result.totalPixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Either limit is enough: with 10000 pixels, maxDiffPixels 0 and maxDiffRatio 0.01, up to 100
    // differing pixels still match.
    result.matches = different <= limits.maxDiffPixels
        || static_cast<double>(different) <= limits.maxDiffRatio * static_cast<double>(result.totalPixels);
    if (!platform::writePng(diffPath, width, height, diff.data(), platform::RowOrder::TopFirst)) {
        error = "cannot write the difference image " + diffPath;
        return false;
    }
    return true;
}
