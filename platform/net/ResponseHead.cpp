/*
 * Turns the response-head lines that libcurl hands over into a UrlResponse and reads the body
 * length it announces. ResponseHeadReader::read tracks whether a block is open; each status line
 * resets the response, so only the last block's fields survive.
 */
#include "platform/net/ResponseHead.h"

#include <cstdlib>
#include <string>

#include "platform/foundation/AsciiText.h"

namespace platform {

namespace {

// Leading spaces and tabs go, and trailing CR and LF go with trailing whitespace, so a line's own
// break never reaches a value.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty()
        && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

} // namespace

ResponseHeadReader::Line ResponseHeadReader::read(std::string_view line)
{
    if (line.starts_with("HTTP/")) {
        m_inBlock = true;
        m_response = UrlResponse {};
        size_t space = line.find(' ');
        if (space != std::string_view::npos)
            m_response.statusCode = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        return Line::Status;
    }
    std::string_view content = trim(line);
    if (content.empty()) {
        if (!m_inBlock)
            return Line::Ignored;
        m_inBlock = false;
        return Line::BlockEnd;
    }
    if (!m_inBlock)
        return Line::Ignored;
    auto& headers = m_response.headers;
    // Tests the untrimmed line, because trimming removed the leading blank; before any field, such
    // a line is parsed as a field.
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
        // An obsolete folded continuation line.
        headers.back().second += ' ';
        headers.back().second += content;
        return Line::Field;
    }
    size_t colon = content.find(':');
    if (colon == std::string_view::npos)
        return Line::Ignored;
    std::string_view name = trim(content.substr(0, colon));
    std::string_view value = trim(content.substr(colon + 1));
    // "Vary: a" then "vary: b" leaves one field "Vary" with "a, b".
    for (auto& header : headers) {
        if (equalsIgnoringCase(header.first, name)) {
            header.second += ", ";
            header.second += value;
            return Line::Field;
        }
    }
    headers.emplace_back(std::string(name), std::string(value));
    return Line::Field;
}

int64_t announcedContentLength(const UrlResponse& response)
{
    int64_t length = -1;
    for (const auto& [name, value] : response.headers) {
        if (equalsIgnoringCase(name, "content-length")) {
            char* end = nullptr;
            long long parsed = std::strtoll(value.c_str(), &end, 10);
            // The value must be wholly a number: a joined "10, 10" stops at the comma and leaves
            // -1.
            if (end != value.c_str() && *end == '\0' && parsed >= 0)
                length = parsed;
        } else if (equalsIgnoringCase(name, "content-encoding") && !equalsIgnoringCase(value, "identity")) {
            // Returns -1 whatever the header order, even after a valid Content-Length.
            return -1;
        }
    }
    return length;
}

} // namespace platform
