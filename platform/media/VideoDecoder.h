#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The video stream of one local file (mov, mp4 or m4v; see LibavInput), decoded picture by picture
// in time order. The player decodes with it as its clock moves. One thread at a time.
class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Opens the file and decodes its first picture; false when it is not a playable video.
    bool open(const std::string& path);

    double duration() const;
    // The file has a sound track beside the pictures (the player leaves it to the audio side).
    bool hasSound() const;
    int width() const;
    int height() const;
    // Pictures shown so far.
    int64_t decoded() const;

    // Shows the last picture that starts at or before `seconds` (decoding the one after it
    // ahead, to know its start), or the first after a seek. False after a decoding error.
    bool decodeUntil(double seconds);
    bool seek(double seconds);

    // The picture shown, as width × height RGBA pixels (top row first) written into
    // `rgba` (room for width() × height() × 4 bytes); false before the first picture.
    bool readPicture(uint8_t* rgba);
    // Changes with every picture shown.
    uint64_t pictureSerial() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
