#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/Data.h"

namespace vesko {

// Request kinds. Kinds 0 and 1 write the response to a file and may use the cache; the others
// keep it in memory.
enum RequestKind : int32_t {
    RequestGet = 0,
    RequestDownload = 1,
    RequestGetToMemory = 2,
    RequestHead = 3,
    RequestPost = 4,
    RequestUpload = 5,
    RequestPut = 6,
    RequestOther = 7,
};

// One request as a requester describes it; owned by its HTTP task once submitted.
struct RequestInfo {
    // The longest body any request takes: the script engine's largest ArrayBuffer, so no page
    // could be handed a longer one. An answer past it fails, and so does not fill the disk.
    static constexpr int64_t kLargestBody = int64_t(1) << 32;

    // Replaced by the resolved absolute URL when submitted, and by the target of a followed redirect.
    std::string url;
    int32_t kind = RequestGet;
    // "Name: Value" lines.
    std::vector<std::string> headers;
    // Sent with POST and PUT (and any named method that carries one). For an upload: the form
    // fields as a JSON object text.
    Data body;
    // Handed back with in-memory responses: the listener delivers text or bytes by it.
    int32_t binary = 0;
    // Milliseconds; 0 means the manager's default.
    uint32_t timeout = 0;
    // For a file kind: a body of at most this many bytes is also kept in memory while it streams
    // to its file, and handed to the listener with the path (onLoadBody), so that it need not be
    // read back. 0 keeps nothing.
    size_t memoryLimit = 0;
    // When set, a file-kind response goes to this path and the cache is not consulted. For an
    // upload: the file to send.
    std::string targetPath;
    // The form field name of an upload's file.
    std::string fieldName;
    // The method of kinds that name one themselves (DELETE, PATCH, OPTIONS, ...); also set to
    // "GET" when a redirect turns a request into a GET.
    std::string method;
    // What asked for the resource ("img", "audio", "video", "font", "script", "xmlhttprequest",
    // "fetch", ...): named with a failed load, as a browser's console names it. "" when unknown.
    std::string initiator;

    // Appends one "Name: Value" line per member of a JSON object text (members with string
    // values; numbers and booleans as written). Anything else adds nothing.
    void setHeaders(std::string_view json);
    void addHeader(std::string_view name, std::string_view value);
    // Removes every line of the named header.
    void removeHeader(std::string_view name);

    bool isFileKind() const { return kind == RequestGet || kind == RequestDownload; }
    // The method sent on the wire.
    std::string methodName() const;
    // Whether the body goes out with the request.
    bool sendsBody() const;
};

} // namespace vesko
