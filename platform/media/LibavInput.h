#pragma once

#include <string>

struct AVFormatContext;

namespace platform {

// A libavformat input on a local regular file, limited to the file protocol and to the listed
// demuxers. Shared by the sound decoder and the video player.
class LibavInput {
public:
    enum class Status { Ok, NotARegularFile, OpenFailed };

    LibavInput() = default;
    ~LibavInput();
    LibavInput(const LibavInput&) = delete;
    LibavInput& operator=(const LibavInput&) = delete;

    // `formats`: libavformat demuxer names separated by commas.
    Status open(const std::string& path, const char* formats);
    AVFormatContext* format() const { return m_format; }

private:
    AVFormatContext* m_format = nullptr;
};

} // namespace platform
