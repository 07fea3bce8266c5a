#pragma once

#include <cstdint>
#include <string>

namespace vesko {

class HttpResponseHeader;
class HttpTask;

// Result codes of an HTTP task's completion.
enum HttpTaskResult : int {
    HttpTaskFinished = 0, // any HTTP status that is not a followed redirect
    HttpTaskRedirect = 1, // 301, 302 or 303: the request's URL holds the target; start again
    HttpTaskTimedOut = 2,
    HttpTaskFailed = 3,
    HttpTaskAborted = 4,
};

// The per-task events of an HTTP task, called on the network thread (onComplete of an abort on
// the aborting thread).
class IUrlTaskCallback {
public:
    virtual ~IUrlTaskCallback() = default;
    virtual void onHeader(const std::string& headersJson, long status) = 0;
    virtual void onSaveHeaders(const std::string& path, const HttpResponseHeader& headers, long status) = 0;
    virtual void onProgress(int64_t received, int64_t total) = 0;
    virtual void onComplete(int code, HttpTask* task) = 0;
};

} // namespace vesko
