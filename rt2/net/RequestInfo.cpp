/*
 * Builds and reads a request's header lines and wire method. JSON header objects become "Name:
 * Value" lines through addHeader, and removeHeader drops lines by case-insensitive name. sendsBody
 * derives from methodName, which prefers an explicit method over the kind.
 */
#include "rt2/net/RequestInfo.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "rt2/core/TextUtils.h"

namespace vesko {

void RequestInfo::setHeaders(std::string_view json)
{
    if (json.empty())
        return;
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    // Text that fails to parse or is not an object adds nothing, and headers already present stay.
    if (document.HasParseError() || !document.IsObject())
        return;
    // By index: the library's member iterators make `!=` ambiguous under C++20's rewritten
    // comparisons.
    const auto members = document.MemberBegin();
    for (rapidjson::SizeType i = 0; i < document.MemberCount(); ++i) {
        const auto& member = members[i];
        std::string_view name(member.name.GetString(), member.name.GetStringLength());
        const rapidjson::Value& value = member.value;
        if (value.IsString()) {
            addHeader(name, std::string_view(value.GetString(), value.GetStringLength()));
        } else if (value.IsNumber() || value.IsBool()) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            value.Accept(writer);
            addHeader(name, std::string_view(buffer.GetString(), buffer.GetSize()));
        }
    }
}

void RequestInfo::addHeader(std::string_view name, std::string_view value)
{
    std::string line;
    line.reserve(name.size() + value.size() + 2);
    line.append(name);
    line += ": ";
    line.append(value);
    headers.push_back(std::move(line));
}

void RequestInfo::removeHeader(std::string_view name)
{
    std::erase_if(headers, [&](const std::string& line) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            return false;
        // The name is the text before the first colon, with spaces and tabs trimmed, so " Accept :
        // x" matches "accept"; lines without a colon are kept.
        std::string_view lineName(line.data(), colon);
        while (!lineName.empty() && (lineName.back() == ' ' || lineName.back() == '\t'))
            lineName.remove_suffix(1);
        while (!lineName.empty() && (lineName.front() == ' ' || lineName.front() == '\t'))
            lineName.remove_prefix(1);
        return equalsIgnoringCase(lineName, name);
    });
}

std::string RequestInfo::methodName() const
{
    if (!method.empty())
        return method;
    switch (kind) {
    case RequestHead:
        return "HEAD";
    case RequestPost:
    case RequestUpload:
        return "POST";
    case RequestPut:
        return "PUT";
    default:
        return "GET";
    }
}

bool RequestInfo::sendsBody() const
{
    std::string name = methodName();
    // GET and HEAD never send. Otherwise the POST and PUT kinds always do, and other kinds only
    // with a body set, so a DELETE named by method without a body sends none.
    return name != "GET" && name != "HEAD" && (kind == RequestPost || kind == RequestPut || !body.isNull());
}

} // namespace vesko
