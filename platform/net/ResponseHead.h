#pragma once

#include <cstdint>
#include <string_view>

#include "platform/net/UrlSession.h"

namespace platform {

// Reads a response's head as libcurl hands it over, one line (with its line break) per call.
// A status line starts a block and resets the response (interim "1xx" blocks come first); a
// blank line ends the block; a line starting with a space or a tab continues the field before
// it; a repeated name is joined into the first with ", ". Lines outside a block are ignored.
class ResponseHeadReader {
public:
    enum class Line { Status, Field, BlockEnd, Ignored };

    Line read(std::string_view line);

    bool inBlock() const { return m_inBlock; }
    const UrlResponse& response() const { return m_response; }
    UrlResponse& response() { return m_response; }

private:
    bool m_inBlock { false };
    UrlResponse m_response;
};

// The body length a response announces: its Content-Length when that is a plain number, and
// -1 when there is none or a content encoding other than "identity" is named (the body then
// arrives decoded, so the length on the wire says nothing about it).
int64_t announcedContentLength(const UrlResponse& response);

} // namespace platform
