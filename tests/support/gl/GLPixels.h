#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vesko::test {

// RGBA bytes of a rectangle of the bound framebuffer, rows bottom first (as GL reads them).
// Leaves the pack alignment as it found it.
std::vector<uint8_t> readPixels(int x, int y, int width, int height);

// One pixel of the bound framebuffer as 0xRRGGBBAA.
uint32_t readPixel(int x, int y);

// Where failure images go: $VESKO_TEST_OUTPUT when set, else the test temporary folder.
std::string failureImagePath(const std::string& name);

// Writes bottom-first RGBA bytes as a PNG for a failing test and returns the path (empty
// when writing failed).
std::string writeFailureImage(
    const std::string& name, int width, int height, const std::vector<uint8_t>& rgba);

// Whether every pixel of the rectangle of the bound framebuffer is expected (0xRRGGBBAA).
// On failure, names the first differing pixel and writes the whole framebuffer region as a
// PNG named after the current test.
::testing::AssertionResult regionIs(int x, int y, int width, int height, uint32_t expected);

// Whether RGBA bytes match the reviewed picture tests/golden/<golden> (a PNG whose top row is the
// first row of the bytes) within `tolerance` per channel. VESKO_UPDATE_GOLDEN=1 writes the
// picture from the bytes first. On failure, names the worst difference and writes the bytes as
// a PNG named after the current test.
::testing::AssertionResult matchesGolden(
    const std::string& golden, int width, int height, const std::vector<uint8_t>& rgba, int tolerance);

} // namespace vesko::test
