#include "platform/media/VideoPlayer.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/VideoDecoder.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/TempHome.h"
#include "tests/support/media/MediaFixtures.h"

namespace {

using platform::Player;
using platform::PlayerItem;

class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_video = m_home.path() + "/clip.mp4";
        ASSERT_TRUE(vesko::test::encodeVideo(m_video, 64, 48, 10, 1.0));
    }

    // Waits for the item's status to arrive on the main loop.
    bool waitForStatus(const std::shared_ptr<PlayerItem>& item)
    {
        return m_loop.waitFor([&] { return item->status() != PlayerItem::Status::Unknown; });
    }

    vesko::test::TempHome m_home;
    vesko::test::SteppedRunLoop m_loop;
    std::string m_video;
};

TEST_F(VideoPlayerTest, PlaysOnTheRunLoopClockAndPostsItsEndOnce)
{
    auto item = PlayerItem::withPath(m_video);
    std::vector<PlayerItem::Status> statuses;
    item->addStatusObserver([&](PlayerItem::Status status) { statuses.push_back(status); });
    auto player = Player::withItem(item);
    int ends = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        PlayerItem::didPlayToEndTimeNotification, [&](const platform::Notification&) { ++ends; }, item.get());

    ASSERT_TRUE(waitForStatus(item));
    EXPECT_EQ(statuses, std::vector<PlayerItem::Status> { PlayerItem::Status::ReadyToPlay });
    EXPECT_NEAR(item->duration(), 1.0, 0.05);
    EXPECT_EQ(item->width(), 64);

    player->play();
    m_loop.advance(0.5);
    EXPECT_NEAR(player->currentTime(), 0.5, 0.001);
    EXPECT_GE(item->decodedFrames(), 5);
    EXPECT_EQ(ends, 0);

    // Paused, the clock stands still.
    player->pause();
    m_loop.advance(1.0);
    EXPECT_NEAR(player->currentTime(), 0.5, 0.001);

    player->play();
    m_loop.advance(2.0);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), item->duration(), 0.001);
    EXPECT_GE(item->decodedFrames(), 10);

    // From the start again.
    player->seek(0);
    player->play();
    m_loop.advance(0.2);
    EXPECT_NEAR(player->currentTime(), 0.2, 0.001);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// The picture at the player's position as RGBA, and whether the file has a sound track.
TEST_F(VideoPlayerTest, ReadsItsPictureAndKnowsItsSoundTrack)
{
    auto item = PlayerItem::withPath(m_video);
    std::vector<uint8_t> rgba;
    EXPECT_FALSE(item->readPicture(rgba));
    auto player = Player::withItem(item);
    ASSERT_TRUE(waitForStatus(item));
    EXPECT_FALSE(item->hasSound());
    ASSERT_TRUE(item->readPicture(rgba));
    ASSERT_EQ(rgba.size(), 64u * 48 * 4);
    // The pictures are a brightness ramp from the top-left corner, opaque.
    auto green = [&](int x, int y) { return rgba[(static_cast<size_t>(y) * 64 + x) * 4 + 1]; };
    EXPECT_GT(green(60, 44), green(2, 2) + 40);
    EXPECT_EQ(rgba[3], 255);
    const uint64_t serial = item->pictureSerial();
    player->play();
    m_loop.advance(0.5);
    EXPECT_NE(item->pictureSerial(), serial);

    const std::string withSound = m_home.path() + "/sound.mp4";
    ASSERT_TRUE(vesko::test::encodeVideoWithSound(withSound, 64, 48, 10, 1.0));
    auto soundItem = PlayerItem::withPath(withSound);
    auto soundPlayer = Player::withItem(soundItem);
    ASSERT_TRUE(waitForStatus(soundItem));
    EXPECT_TRUE(soundItem->hasSound());
}

// A stream whose display matrix turns it shows turned, as players show it: a quarter turn swaps
// the picture's sides. The ramp's brightest corner (bottom-right as coded) says where it went.
TEST_F(VideoPlayerTest, PicturesShowTurnedAsTheirStreamSays)
{
    struct Case {
        int degrees;
        int width;
        int height;
        int brightX;
        int brightY;
    };
    const Case cases[] = {
        { 0, 64, 48, 62, 46 },
        { 90, 48, 64, 1, 62 },
        { 180, 64, 48, 1, 1 },
        { 270, 48, 64, 46, 1 },
    };
    for (const Case& c : cases) {
        const std::string path = m_home.path() + "/turned" + std::to_string(c.degrees) + ".mp4";
        ASSERT_TRUE(
            vesko::test::encodeVideo(path, 64, 48, 10, 0.3, vesko::test::VideoKind::Mpeg4, c.degrees));
        auto item = PlayerItem::withPath(path);
        auto player = Player::withItem(item);
        ASSERT_TRUE(waitForStatus(item)) << c.degrees;
        EXPECT_EQ(item->width(), c.width) << c.degrees;
        EXPECT_EQ(item->height(), c.height) << c.degrees;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(item->readPicture(rgba)) << c.degrees;
        ASSERT_EQ(rgba.size(), static_cast<size_t>(c.width) * c.height * 4);
        auto green = [&](int x, int y) { return rgba[(static_cast<size_t>(y) * c.width + x) * 4 + 1]; };
        // Brighter than every other corner.
        const int corners[4][2]
            = { { 1, 1 }, { c.width - 2, 1 }, { 1, c.height - 2 }, { c.width - 2, c.height - 2 } };
        for (const auto& corner : corners) {
            if (std::abs(corner[0] - c.brightX) <= 1 && std::abs(corner[1] - c.brightY) <= 1)
                continue;
            EXPECT_GT(green(c.brightX, c.brightY), green(corner[0], corner[1]) + 40)
                << c.degrees << " at " << corner[0] << "," << corner[1];
        }
    }
}

// WebM videos play where the system's libraries decode them: VP8 and VP9 pictures arrive as
// the same ramp the mp4 shows, and the picture moves with the clock.
TEST_F(VideoPlayerTest, WebmVideosPlay)
{
    for (const auto kind : { vesko::test::VideoKind::Vp8, vesko::test::VideoKind::Vp9 }) {
        const bool vp8 = kind == vesko::test::VideoKind::Vp8;
        SCOPED_TRACE(vp8 ? "vp8" : "vp9");
        const std::string path = m_home.path() + (vp8 ? "/clip-vp8.webm" : "/clip-vp9.webm");
        ASSERT_TRUE(vesko::test::encodeVideo(path, 64, 48, 10, 1.0, kind));
        auto item = PlayerItem::withPath(path);
        auto player = Player::withItem(item);
        ASSERT_TRUE(waitForStatus(item));
        ASSERT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(item->readPicture(rgba));
        ASSERT_EQ(rgba.size(), 64u * 48 * 4);
        auto green = [&](int x, int y) { return rgba[(static_cast<size_t>(y) * 64 + x) * 4 + 1]; };
        EXPECT_GT(green(60, 44), green(2, 2) + 40);
        const uint64_t serial = item->pictureSerial();
        player->play();
        m_loop.advance(0.5);
        EXPECT_NE(item->pictureSerial(), serial);
    }
}

// The picture shown at a time is the last one that started by then, never the next one: a clip
// of ten pictures a second shows its third (0.2 s) at 0.25 s, and after a seek the picture of
// the time sought.
TEST_F(VideoPlayerTest, ShowsThePictureThatStartedLast)
{
    platform::VideoDecoder decoder;
    ASSERT_TRUE(decoder.open(m_video));
    EXPECT_EQ(decoder.decoded(), 1);
    const uint64_t first = decoder.pictureSerial();
    // [time, pictures shown by then]
    const std::pair<double, int64_t> steps[]
        = { { 0.05, 1 }, { 0.25, 3 }, { 0.25, 3 }, { 0.65, 7 }, { 5.0, 10 } };
    for (const auto& [time, shown] : steps) {
        ASSERT_TRUE(decoder.decodeUntil(time));
        EXPECT_EQ(decoder.decoded(), shown) << time;
        EXPECT_EQ(decoder.pictureSerial(), first + static_cast<uint64_t>(shown - 1)) << time;
    }
    ASSERT_TRUE(decoder.seek(0.45));
    ASSERT_TRUE(decoder.decodeUntil(0.45));
    const int64_t afterSeek = decoder.decoded();
    ASSERT_TRUE(decoder.decodeUntil(0.48));
    EXPECT_EQ(decoder.decoded(), afterSeek) << "the picture of 0.4 s shows until 0.5 s";
    ASSERT_TRUE(decoder.decodeUntil(0.55));
    EXPECT_EQ(decoder.decoded(), afterSeek + 1);
}

// A VP8 picture's alpha, which WebM keeps beside the colour, comes through: the fixture's left
// half opaque, its right half clear; without alpha every pixel is opaque.
TEST_F(VideoPlayerTest, Vp8PicturesKeepTheirAlpha)
{
    for (const auto kind : { vesko::test::VideoKind::Vp8WithAlpha, vesko::test::VideoKind::Vp8 }) {
        const bool alpha = kind == vesko::test::VideoKind::Vp8WithAlpha;
        SCOPED_TRACE(alpha ? "with alpha" : "without");
        const std::string path = m_home.path() + "/alpha.webm";
        ASSERT_TRUE(vesko::test::encodeVideo(path, 64, 48, 10, 0.3, kind));
        platform::VideoDecoder decoder;
        ASSERT_TRUE(decoder.open(path));
        std::vector<uint8_t> rgba(64u * 48 * 4);
        ASSERT_TRUE(decoder.readPicture(rgba.data()));
        auto alphaAt = [&](int x, int y) { return int(rgba[(static_cast<size_t>(y) * 64 + x) * 4 + 3]); };
        EXPECT_NEAR(alphaAt(8, 24), 255, 8);
        EXPECT_NEAR(alphaAt(56, 24), alpha ? 0 : 255, 8);
    }
}

struct ColourCase {
    uint8_t y, cb, cr;
    bool bt709, fullRange;
    std::array<int, 3> chromium; // headless Chromium's drawImage of the same file
};

// A picture's colours follow the stream's matrix and range: one colour, marked BT.601 or
// BT.709, limited or full range, reads back within 3 levels of what headless Chromium draws
// for the same file (VP9 in WebM, lossless, so that every decoder sees the same samples).
// Left out: two BT.709 limited-range colours just outside the RGB cube (teal 120,170,60 and
// 200,40,180), which Chromium's colour management maps to other values (205 for the first's
// blue where the matrix gives 210) while this decoder clips each channel.
TEST_F(VideoPlayerTest, ColoursFollowTheStreamsMatrixAndRange)
{
    const ColourCase cases[] = {
        { 81, 90, 240, false, false, { 254, 0, 0 } },
        { 81, 90, 240, false, true, { 238, 14, 14 } },
        { 81, 90, 240, true, false, { 255, 24, 0 } },
        { 81, 90, 240, true, true, { 255, 36, 10 } },
        { 120, 170, 60, false, false, { 13, 160, 205 } },
        { 120, 170, 60, false, true, { 24, 154, 194 } },
        { 120, 170, 60, true, true, { 13, 144, 198 } },
        { 128, 128, 128, false, false, { 130, 130, 130 } },
        { 128, 128, 128, false, true, { 128, 128, 128 } },
        { 200, 40, 180, false, false, { 255, 206, 38 } },
        { 200, 40, 180, false, true, { 255, 193, 45 } },
        { 200, 40, 180, true, true, { 255, 192, 36 } },
    };
    for (const ColourCase& colour : cases) {
        SCOPED_TRACE(::testing::Message()
            << int(colour.y) << "," << int(colour.cb) << "," << int(colour.cr)
            << (colour.bt709 ? " bt709" : " bt601") << (colour.fullRange ? " full" : " limited"));
        const std::string path = m_home.path() + "/flat.webm";
        ASSERT_TRUE(vesko::test::encodeFlatVideo(
            path, colour.y, colour.cb, colour.cr, colour.bt709, colour.fullRange));
        platform::VideoDecoder decoder;
        ASSERT_TRUE(decoder.open(path));
        std::vector<uint8_t> rgba(static_cast<size_t>(decoder.width()) * decoder.height() * 4);
        ASSERT_TRUE(decoder.readPicture(rgba.data()));
        const size_t middle = (8 * static_cast<size_t>(decoder.width()) + 8) * 4;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(rgba[middle + channel], colour.chromium[channel], 3) << "channel " << channel;
    }
}

// The scaler of the picture conversion writes whole blocks of pixels, which for narrow or odd
// widths reach past the end of the picture: the caller's buffer of width × height pixels gets
// exactly those, and the bytes after it stay as they were.
TEST_F(VideoPlayerTest, PictureConversionStaysInsideItsBuffer)
{
    const std::pair<int, int> sizes[] = { { 4, 2064 }, { 2, 2 }, { 6, 10 }, { 18, 4 }, { 34, 6 }, { 66, 2 } };
    for (const auto& [width, height] : sizes) {
        const std::string path = m_home.path() + "/narrow.mp4";
        ASSERT_TRUE(vesko::test::encodeVideo(path, width, height, 10, 0.2)) << width << "x" << height;
        platform::VideoDecoder decoder;
        ASSERT_TRUE(decoder.open(path)) << width << "x" << height;
        ASSERT_EQ(decoder.width(), width);
        ASSERT_EQ(decoder.height(), height);
        const size_t size = static_cast<size_t>(width) * height * 4;
        std::vector<uint8_t> rgba(size + 256, 0xA5);
        ASSERT_TRUE(decoder.readPicture(rgba.data())) << width << "x" << height;
        EXPECT_EQ(rgba[3], 255) << width << "x" << height;
        EXPECT_EQ(std::count(rgba.begin() + static_cast<std::ptrdiff_t>(size), rgba.end(), 0xA5), 256)
            << width << "x" << height;
    }
}

// Not a playable video: a garbage file, a sound, a folder, a file that does not exist.
TEST_F(VideoPlayerTest, WhatIsNotAVideoFails)
{
    const std::string garbage = m_home.path() + "/garbage.mp4";
    std::ofstream(garbage) << std::string(4096, 'x');
    const std::string sound = m_home.path() + "/sound.wav";
    ASSERT_TRUE(vesko::test::writeWav(sound, 8000, 1, 8000));
    for (const std::string& path :
        { garbage, sound, m_home.path(), m_home.path() + "/missing.mp4", std::string() }) {
        auto item = PlayerItem::withPath(path);
        auto player = Player::withItem(item);
        ASSERT_TRUE(waitForStatus(item)) << path;
        EXPECT_EQ(item->status(), PlayerItem::Status::Failed) << path;
        player->play();
        m_loop.advance(0.5);
        EXPECT_EQ(player->currentTime(), 0) << path;
    }
}

} // namespace
