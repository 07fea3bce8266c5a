#include "platform/media/LibavInput.h"

#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace platform {

LibavInput::~LibavInput()
{
    avformat_close_input(&m_format);
}

LibavInput::Status LibavInput::open(const std::string& path, const char* formats)
{
    avformat_close_input(&m_format);
    // The library's own console output would interleave with the runtime's log; failures are
    // reported by the callers.
    av_log_set_level(AV_LOG_QUIET);

    struct stat info { };
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0
        || !S_ISREG(info.st_mode))
        return Status::NotARegularFile;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", formats, 0);
    // The prefix names the protocol, so that a path with a colon is never read as another one.
    std::string url = "file:" + path;
    int result = avformat_open_input(&m_format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        m_format = nullptr;
        return Status::OpenFailed;
    }
    if (avformat_find_stream_info(m_format, nullptr) < 0) {
        avformat_close_input(&m_format);
        return Status::OpenFailed;
    }
    return Status::Ok;
}

} // namespace platform
