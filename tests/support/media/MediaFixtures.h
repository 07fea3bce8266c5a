#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vesko::test {

// Sound and video files for tests and benchmarks, written on the spot: WAV files sample by
// sample, and the compressed kinds with libav's own encoders (mp3 through LAME, AAC in an m4a,
// AIFF and CAF as PCM, Vorbis in ogg, Opus in WebM, flac; MPEG-4 video in an mp4, VP8 and VP9
// in WebM).

// A sample of channel `channel` at frame `frame`.
using SampleFunction = std::function<int16_t(int64_t frame, int channel)>;

// A 440 Hz tone at half scale.
int16_t toneSample(int64_t frame, int channel, int sampleRate);

// A 16-bit PCM WAV file. Without a sample function, the tone.
bool writeWav(
    const std::string& path, int sampleRate, int channels, int64_t frames, SampleFunction sample = {});

enum class AudioKind { Mp3, M4a, Aiff, Caf, OggVorbis, WebmOpus, Flac };
// The tone, `seconds` long, encoded as `kind`.
bool encodeAudio(const std::string& path, AudioKind kind, int sampleRate, int channels, double seconds);

enum class VideoKind { Mpeg4, Vp8, Vp9, Vp8WithAlpha };
// A video: `seconds` of `fps` pictures of width × height, MPEG-4 in an mp4 file, VP8 or VP9 in
// a WebM one, its brightness rising to the bottom-right corner (VP8 with alpha: its left half
// opaque, its right half clear). With `clockwiseDegrees`, the
// stream's display matrix asks players to show it turned that far. False when the system's
// libraries have no encoder for the kind.
bool encodeVideo(const std::string& path, int width, int height, int fps, double seconds,
    VideoKind kind = VideoKind::Mpeg4, int clockwiseDegrees = 0);

// A VP9 video in a WebM file of 16 × 16 pictures of one colour (Y, Cb, Cr), marked with the
// matrix (BT.709 or BT.601) and the range (full or limited). False without a VP9 encoder.
bool encodeFlatVideo(const std::string& path, uint8_t y, uint8_t cb, uint8_t cr, bool bt709, bool fullRange);

// The same with a sound track: the tone in AAC, 44.1 kHz stereo, as long as the pictures.
bool encodeVideoWithSound(const std::string& path, int width, int height, int fps, double seconds);

} // namespace vesko::test
