#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {

// The libav functions the sound decoder and the video player call. The libraries are opened on
// first use rather than linked, so that a game that plays nothing never loads them (nor the
// hundred or so libraries they bring in). Only the headers' types are used here.
struct LibavFunctions {
#define VESKO_LIBAV_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/media/LibavFunctions.def"
#undef VESKO_LIBAV_FUNCTION
};

// The functions, opening the libraries on the first call; null when a library or a function is
// missing (then every sound and video fails to open, and nothing else changes). Thread-safe.
const LibavFunctions* libav();

// Starts opening the libraries on a thread of its own, once per process, so that the first
// compressed sound or video finds them open rather than waiting (opening them and the hundred or
// so libraries they bring in takes seconds on a busy machine). Returns at once.
void preloadLibavInBackground();

// The functions of the first successful open, for objects made through them; null before.
const LibavFunctions* libavOpened();

// For tests: the file names to open instead of the system's libraries (avutil, swresample,
// swscale, avcodec, avformat, in that order); empty restores the system's. The next libav() call
// opens them again.
void setLibavLibraryNamesForTesting(std::vector<std::string> names);

} // namespace platform
