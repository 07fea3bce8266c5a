#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Reads RIFF wave files of linear PCM (8-bit unsigned, 16, 24 and 32-bit signed) and IEEE float
// (32 and 64-bit), plain or in the extensible format, as interleaved signed 16-bit samples. It
// needs no codec library, so the commonest sound files of games play before (or without) them.
//
// Conversions are those of the codec libraries' resampler: integer samples keep their top 16
// bits, float samples are scaled by 32768, rounded and clipped. A data chunk longer than the
// file (a recording cut short, or a streamed header that states no size) ends at the file's end.
//
// One object is used by one thread at a time.
class WavReader {
public:
    enum class Result {
        Ok,
        NotWave, // not a RIFF WAVE file at all
        Unsupported, // a wave file of another encoding (ADPCM, mu-law, ...) or layout
        Broken, // a wave file without a usable format or data chunk
    };

    // Opens the regular file at `path`; null with `result` set when it is not a wave file read
    // here.
    static std::unique_ptr<WavReader> open(const std::string& path, Result* result = nullptr);

    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    int64_t lengthFrames() const { return m_lengthFrames; }
    int64_t position() const { return m_position; }

    // Reads up to `frames` frames into `out` (room for frames × channels samples); returns the
    // frames read, 0 at the end or when the file cannot be read any more.
    size_t read(int16_t* out, size_t frames);
    // Moves to `frame`; one past the end leaves the reader at its end.
    void seek(int64_t frame);

private:
    enum class Encoding { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64 };

    WavReader() = default;

    int m_fd { -1 };
    Encoding m_encoding { Encoding::Signed16 };
    int m_sampleRate { 0 };
    int m_channels { 0 };
    int m_bytesPerSample { 0 };
    int64_t m_dataOffset { 0 };
    int64_t m_lengthFrames { 0 };
    int64_t m_position { 0 };
};

} // namespace platform
