#pragma once

#include <cstddef>
#include <cstdint>

#include "rt2/core/Data.h"

namespace vesko {

struct RequestInfo;

// A requester's listener. Asynchronous requests get every call on the main thread, synchronous
// ones on the requesting thread. Exactly one final call (onLoad, onData, onError, onTimeout or
// onAbort) ends a request; the manager deletes the listener after it.
class IRequestCallback {
public:
    virtual ~IRequestCallback() = default;
    // A file-kind request finished, or was answered from a local copy: the response is at path.
    virtual void onLoad(RequestInfo* request, const char* path) = 0;
    // A file-kind request with a memory limit got a good answer whose whole body stayed within
    // it: the body as received (charset: the content type's "charset" parameter, "" when none),
    // besides the file at path. The listener may take the bytes out of `body` (a NUL follows
    // them in their block). By default the file is all a listener needs.
    virtual void onLoadBody(RequestInfo* request, const char* path, Data& body, const char* charset)
    {
        onLoad(request, path);
    }
    // An in-memory request finished.
    virtual void onData(RequestInfo* request, const uint8_t* bytes, size_t size, int32_t binary) { }
    // The same, the body handed over: the listener may take the bytes out of `body` (a NUL
    // follows them in their block). By default onData sees them.
    virtual void onDataBody(RequestInfo* request, Data& body, int32_t binary)
    {
        onData(request, body.getBytes(), body.getSize(), binary);
    }
    // Both take the result JSON {"url", "path", "code"}.
    virtual void onError(const char* resultJson) = 0;
    virtual void onTimeout(const char* resultJson) = 0;
    virtual void onHeader(const char* headersJson, long status) = 0;
    virtual void onProgress(int64_t loaded, int64_t total) { }
    // Whether onProgress does anything: a listener without it spares the main thread a hand-off
    // per received chunk. Asked once, when the request is made.
    virtual bool wantsProgress() const { return true; }
    virtual void onAbort() { }
};

} // namespace vesko
