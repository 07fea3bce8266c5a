#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Reads a sound file as interleaved signed 16-bit PCM at the file's own sample rate and with its
// own channel count: mp3, m4a/aac, wav, caf, aiff, ogg, WebM, flac and ADTS aac, decoded with
// libavformat and libavcodec.
// Wave files of linear PCM or float samples are read natively (WavReader), without waiting for
// those libraries to open.
//
// Only local regular files open, and only those formats: the demuxers are limited to the file
// protocol and to that list, so that a file a game downloaded (a playlist, a reference movie)
// can never make the decoder fetch anything outside the runtime's HTTP layer.
//
// One object is used by one thread at a time.
class WavReader;

class AudioFile {
public:
    // Why open failed; the numbers are what callers log.
    enum class OpenError {
        None = 0,
        NotARegularFile = -1,
        UnknownFormat = -2,
        NoAudioStream = -3,
        NoDecoder = -4,
        BadStream = -5,
    };

    // A media element's canPlayType: see canPlayMediaType.
    static const char* canPlayType(const std::string& mimeType);

    // Null when the file cannot be decoded; `error` (optional) tells why.
    static std::unique_ptr<AudioFile> open(const std::string& path, OpenError* error = nullptr);

    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    double sampleRate() const;
    int channels() const;
    // The length in frames as the container states it; an estimate for some files (a VBR mp3
    // without a frame index), so readers stop at a read that returns nothing.
    int64_t lengthFrames() const;
    int bytesPerFrame() const { return 2 * channels(); }

    // Reads up to `frames` frames into `out` (room for frames × channels samples); returns the
    // frames read, 0 at the end of the file or after a decoding error.
    size_t read(int16_t* out, size_t frames);

    // Moves so that the next read starts at `frame` (counted from the first decoded frame).
    // A frame past the end leaves the file at its end. False when the file cannot seek there.
    bool seek(int64_t frame);

    // The frame the next read starts at.
    int64_t position() const;

private:
    struct State;
    explicit AudioFile(std::unique_ptr<State> state);
    explicit AudioFile(std::unique_ptr<WavReader> wav);
    std::unique_ptr<State> m_state; // null for a natively read wave file
    std::unique_ptr<WavReader> m_wav;
};

} // namespace platform
