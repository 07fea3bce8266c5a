#include "platform/media/LibavInput.h"

#include <sys/stat.h>

#include "platform/media/LibavLibrary.h"

namespace platform {

LibavInput::~LibavInput()
{
    // A context exists only after the libraries opened.
    if (m_format)
        libavOpened()->avformat_close_input(&m_format);
}

LibavInput::Status LibavInput::open(const std::string& path, const char* formats)
{
    if (m_format)
        libavOpened()->avformat_close_input(&m_format);
    struct stat info { };
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0
        || !S_ISREG(info.st_mode))
        return Status::NotARegularFile;

    // Without the libraries no file opens; the callers tell it apart through libav().
    const LibavFunctions* functions = libav();
    if (!functions)
        return Status::OpenFailed;
    const LibavFunctions& av = *functions;
    // The library's own console output would interleave with the runtime's log; failures are
    // reported by the callers.
    av.av_log_set_level(AV_LOG_QUIET);

    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "protocol_whitelist", "file", 0);
    av.av_dict_set(&options, "format_whitelist", formats, 0);
    // The prefix names the protocol, so that a path with a colon is never read as another one.
    std::string url = "file:" + path;
    int result = av.avformat_open_input(&m_format, url.c_str(), nullptr, &options);
    av.av_dict_free(&options);
    if (result < 0) {
        m_format = nullptr;
        return Status::OpenFailed;
    }
    if (av.avformat_find_stream_info(m_format, nullptr) < 0) {
        av.avformat_close_input(&m_format);
        return Status::OpenFailed;
    }
    return Status::Ok;
}

} // namespace platform
