#pragma once

#include <cstdint>
#include <string>

// A screenshot compared with a golden image, as a test of a game does: a pixel differs when one
// of its channels (alpha too) differs by more than `threshold`; the images match when at most
// `maxDiffPixels` pixels differ, or at most `maxDiffRatio` of them.
struct ImageComparison {
    uint64_t differentPixels { 0 };
    uint64_t totalPixels { 0 };
    bool matches { false };
};

struct CompareLimits {
    int threshold { 0 };
    uint64_t maxDiffPixels { 0 };
    double maxDiffRatio { 0 };
};

// Compares the PNG files `actualPath` and `goldenPath` and writes the difference image to
// `diffPath` (the frame faded to grey, differing pixels in red) whether they match or not.
// False with the reason when a file cannot be read or decoded, the sizes differ or the difference
// image cannot be written; otherwise `result` says how they compare.
bool compareImageFiles(const std::string& goldenPath, const std::string& actualPath,
    const std::string& diffPath, const CompareLimits& limits, ImageComparison& result, std::string& error);
