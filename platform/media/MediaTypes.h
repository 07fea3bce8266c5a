#pragma once

#include <string>

namespace platform {

// A media element's canPlayType for a MIME type such as "audio/mpeg", 'video/webm; codecs="vp9"'
// or 'audio/mp4; codecs="mp4a.40.2"', from the demuxers and decoders present and for the same
// type strings as Chromium answers: "probably" when the type names codecs and every one
// decodes (or for a type that implies its one codec, as audio/mpeg does), "maybe" for a
// container the runtime reads without codecs named, "" otherwise. Audio and video elements
// answer alike. Wave files of plain samples are read without the codec libraries; every
// other answer waits for them to open.
const char* canPlayMediaType(const std::string& mimeType);

// The libavformat demuxers the sound decoder and the video player may use: local containers
// only, none that fetches further resources (a playlist would).
extern const char* const kAudioDemuxers;
extern const char* const kVideoDemuxers;

} // namespace platform
