#include "rt2/net/HttpRequest_oc_impl.h"

#include <cctype>
#include <cstdio>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "rt2/core/TextUtils.h"
#include "rt2/net/HttpTask.h"

namespace vesko {

namespace {

bool isQueryAllowed(unsigned char c)
{
    if (std::isalnum(c))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

// An upload's form fields: the members of the JSON object in the request body.
void addFormFields(platform::UrlRequest& request, const Data& body)
{
    std::string_view text = body.view();
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    if (text.empty())
        return;
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError() || !document.IsObject())
        return;
    // By index: the library's member iterators make `!=` ambiguous under C++20's rewritten
    // comparisons.
    const auto members = document.MemberBegin();
    for (rapidjson::SizeType i = 0; i < document.MemberCount(); ++i) {
        const auto& member = members[i];
        std::string name(member.name.GetString(), member.name.GetStringLength());
        if (member.value.IsString()) {
            request.formFields.push_back(
                { name, std::string(member.value.GetString(), member.value.GetStringLength()) });
        } else {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            member.value.Accept(writer);
            request.formFields.push_back({ name, std::string(buffer.GetString(), buffer.GetSize()) });
        }
    }
}

} // namespace

HttpRequest_oc_impl::~HttpRequest_oc_impl()
{
    clean();
}

std::string HttpRequest_oc_impl::percentEncode(std::string_view url)
{
    std::string out;
    out.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            out += '%';
            continue;
        }
        if (isQueryAllowed(c)) {
            out += static_cast<char>(c);
            continue;
        }
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        out += escaped;
    }
    return out;
}

void HttpRequest_oc_impl::download(HttpTask* task, platform::UrlSession* session)
{
    const RequestInfo& info = task->request();
    platform::UrlRequest request;
    request.url = percentEncode(info.url);
    request.timeoutSeconds = info.timeout * 0.001;
    request.maxBodyBytes = RequestInfo::kLargestBody;
    request.method = info.methodName();
    if (info.kind == RequestUpload && info.method.empty()) {
        // An upload is a form: the fields from the body, then the file under its field name.
        request.multipart = true;
        addFormFields(request, info.body);
        request.fileFieldName = info.fieldName.empty() ? std::string("file") : info.fieldName;
        request.filePath = info.targetPath;
    } else if (info.sendsBody()) {
        request.hasBody = true;
        request.body.assign(info.body.getChars() ? info.body.getChars() : "", info.body.getSize());
    }
    for (const std::string& line : info.headers) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string_view name = trimWhitespace(std::string_view(line).substr(0, colon));
        if (name.empty())
            continue;
        request.setValue(
            std::string(name), std::string(trimWhitespace(std::string_view(line).substr(colon + 1))));
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_task = task;
        m_session = session;
        m_request = std::move(request);
        m_loadedLength = 0;
        m_totalLength = 0;
        m_statusCode = 0;
    }
    startDataTask();
}

void HttpRequest_oc_impl::startDataTask()
{
    // The data task is published under the lock that cancel reads it with, so a cancel from another
    // thread never misses a transfer that was just started. Starting only queues a command, so the
    // lock is held briefly; a delegate call of the new transfer waits for it.
    std::lock_guard lock(m_mutex);
    if (m_closed || !m_task || !m_session)
        return;
    m_dataTask = m_session->startDataTask(m_request, this);
}

void HttpRequest_oc_impl::pause()
{
    cancel();
}

void HttpRequest_oc_impl::cancel()
{
    std::shared_ptr<platform::UrlSessionDataTask> dataTask;
    platform::UrlSession* session;
    {
        std::lock_guard lock(m_mutex);
        dataTask = m_dataTask;
        session = m_session;
    }
    // Also after the transfer completed: its completion may still be running on the network thread,
    // and the session's cancel waits for it. Outside the lock, since that delegate call takes it.
    if (dataTask && session)
        session->cancel(*dataTask);
}

void HttpRequest_oc_impl::resume()
{
    {
        std::lock_guard lock(m_mutex);
        // Only a paused transfer resumes; a completed one cleared the task.
        if (m_closed || !m_task || !m_dataTask || !m_dataTask->isCancelled())
            return;
        // A pause can land after the last byte but before the completion: then there is no rest to
        // ask for (a server answers such a range with 416), so the whole body is asked for again.
        bool wholeBodyReceived = m_totalLength > 0 && m_loadedLength >= m_totalLength;
        if (m_loadedLength > 0 && !wholeBodyReceived) {
            m_request.setValue("Range", "bytes=" + std::to_string(m_loadedLength) + "-");
        } else {
            std::erase_if(m_request.headers,
                [](const auto& header) { return equalsIgnoringCase(header.first, "Range"); });
        }
    }
    startDataTask();
}

void HttpRequest_oc_impl::abort()
{
    m_abort = true;
    cancel();
    HttpTask* task;
    {
        std::lock_guard lock(m_mutex);
        task = m_task;
        m_task = nullptr;
    }
    // The transfer is stopped for good, so the aborted completion is reported from here.
    if (task)
        task->onComplete(HttpTaskAborted);
}

int64_t HttpRequest_oc_impl::getTotalLength() const
{
    return m_totalLength.load();
}

void HttpRequest_oc_impl::clean()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    cancel();
    std::lock_guard lock(m_mutex);
    m_task = nullptr;
    m_session = nullptr;
    m_dataTask.reset();
}

void HttpRequest_oc_impl::didReceiveResponse(
    platform::UrlSessionDataTask&, const platform::UrlResponse& response)
{
    HttpTask* task;
    {
        std::lock_guard lock(m_mutex);
        task = m_task;
        m_statusCode = response.statusCode;
        m_expectedContentLength = response.expectedContentLength;
        if (response.statusCode == 206) {
            m_totalLength
                = response.expectedContentLength >= 0 ? response.expectedContentLength + m_loadedLength : 0;
        } else {
            m_loadedLength = 0;
            m_totalLength = response.expectedContentLength >= 0 ? response.expectedContentLength : 0;
        }
    }
    if (!task)
        return;
    bool resumed = response.statusCode == 206 && m_loadedLength > 0;
    task->onResponseStatus(response.statusCode);
    if (!resumed) {
        for (const auto& [name, value] : response.headers)
            task->addResponseHeaderLine(name + ": " + value + "\r\n");
    }
}

void HttpRequest_oc_impl::didReceiveData(platform::UrlSessionDataTask&, const uint8_t* bytes, size_t size)
{
    HttpTask* task;
    {
        std::lock_guard lock(m_mutex);
        task = m_task;
        m_loadedLength += static_cast<int64_t>(size);
    }
    if (task)
        task->onData(bytes, size);
}

void HttpRequest_oc_impl::didComplete(platform::UrlSessionDataTask&, const platform::UrlError& error)
{
    HttpTask* task;
    {
        std::lock_guard lock(m_mutex);
        // The data task stays: a cancel while this completion runs must still wait for it.
        task = m_task;
        m_task = nullptr;
    }
    if (!task)
        return;
    int code = HttpTaskFinished;
    if (error.code == platform::UrlErrorCode::TimedOut)
        code = HttpTaskTimedOut;
    else if (error.code != platform::UrlErrorCode::None)
        code = HttpTaskFailed;
    if (code != HttpTaskFinished)
        task->setNetworkError(error.message);
    task->onComplete(code);
}

} // namespace vesko
