#include "rt2/net/HttpTask.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "rt2/core/HandleTable.h"
#include "rt2/core/Log.h"
#include "rt2/core/TextUtils.h"
#include "rt2/core/Url.h"
#include "rt2/net/CacheFiles.h"
#include "rt2/net/CacheManager.h"
#include "rt2/net/HttpRequest_oc_impl.h"

namespace vesko {

namespace {

bool isRedirectStatus(long status)
{
    return status == 301 || status == 302 || status == 303;
}

} // namespace

bool ReceivedBody::reserve(size_t size)
{
    if (size <= m_capacity)
        return true;
    auto* block = static_cast<uint8_t*>(std::realloc(m_bytes, size + 1));
    if (!block)
        return false;
    m_bytes = block;
    m_capacity = size;
    return true;
}

bool ReceivedBody::append(const uint8_t* bytes, size_t size)
{
    if (!size)
        return true;
    if (size > m_capacity - m_size) {
        // Doubling keeps a body of unannounced length at few reallocations.
        size_t wanted = std::max(m_size + size, std::max<size_t>(m_capacity * 2, 16 * 1024));
        if (!reserve(wanted) && !reserve(m_size + size))
            return false;
    }
    std::memcpy(m_bytes + m_size, bytes, size);
    m_size += size;
    return true;
}

void ReceivedBody::clear()
{
    std::free(m_bytes);
    m_bytes = nullptr;
    m_size = 0;
    m_capacity = 0;
}

Data ReceivedBody::take()
{
    Data data;
    if (m_size) {
        m_bytes[m_size] = 0;
        data.fastSet(m_bytes, m_size);
    } else {
        std::free(m_bytes);
    }
    m_bytes = nullptr;
    m_size = 0;
    m_capacity = 0;
    return data;
}

Data SharedBody::take()
{
    if (m_state.exchange(kTaken, std::memory_order_acq_rel) == kWritten)
        return std::move(m_bytes);
    // The writer still reads them: both only read.
    Data copy;
    copy.copy(m_bytes.getBytes(), m_bytes.getSize());
    return copy;
}

void DeferredCommit::run()
{
    const std::string_view bytes = body->view();
    bool whole = file && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    if (file && std::fclose(file) != 0)
        whole = false;
    file = nullptr;
    body->written();
    body.reset();
    if (whole && cachefiles::renameFile(tempPath, cachePath)) {
        cache->writeHeaders(cachePath, headers, status);
        cache->markCached(url);
    } else {
        // The requester has the body; the local copy stays as it was.
        logPrint(LOG_ERROR, "Could not write file: %s", tempPath.c_str());
        cachefiles::removeFile(tempPath);
    }
    cache->endCommit(url);
}

platform::SerialQueue& CacheCommitter::queue()
{
    std::lock_guard lock(m_mutex);
    if (!m_queue)
        m_queue.emplace("VeskoCacheCommit");
    return *m_queue;
}

void CacheCommitter::start()
{
    queue();
}

void CacheCommitter::post(std::unique_ptr<DeferredCommit> commit)
{
    queue().post([commit = std::shared_ptr<DeferredCommit>(std::move(commit))] { commit->run(); });
}

LockedHandleTable& HttpTask::handleTable()
{
    static LockedHandleTable* table = new LockedHandleTable;
    return *table;
}

HttpTask::HttpTask(std::unique_ptr<RequestInfo> request, std::unique_ptr<IUrlTaskCallback> callback)
    : m_request(std::move(request))
    , m_callback(std::move(callback))
    , m_token(std::make_shared<HttpTaskToken>())
{
    m_handle = handleTable().alloc(this);
    if (!m_request->targetPath.empty())
        m_cachePath = m_request->targetPath;
}

HttpTask::~HttpTask()
{
    m_token->alive = false;
    handleTable().free(m_handle);
    closeFile();
}

void HttpTask::setCachePath(const std::string& path, CacheManager& cache)
{
    if (!m_request->targetPath.empty())
        return;
    m_cachePath = path;
    m_cache = &cache;
    // A followed redirect looks up another URL: the validators of the previous one go.
    m_request->removeHeader("If-Modified-Since");
    m_request->removeHeader("If-None-Match");
    m_storedHeaders = cache.storedHeaders(path);
    const std::string lastModified = m_storedHeaders.get("last-modified");
    const std::string etag = m_storedHeaders.get("etag");
    if (!lastModified.empty())
        m_request->addHeader("If-Modified-Since", lastModified);
    if (!etag.empty())
        m_request->addHeader("If-None-Match", etag);
}

void HttpTask::prepare(HttpRequest_oc_impl* request, std::string tempPath, CacheCommitter* committer)
{
    m_platformRequest = request;
    m_committer = committer;
    m_status = 0;
    m_resultPath.clear();
    closeFile();
    m_fileWanted = false;
    if (m_request->isFileKind()) {
        clearBody();
        m_tempPath = std::move(tempPath);
        // Made by the network thread before the transfer's first event: creating a folder and a
        // file are the costliest steps of a request's start, and the page's thread starts many
        // requests at once (a game's sounds, its images).
        m_fileWanted = true;
    }
    m_received = 0;
}

void HttpTask::openWantedFile()
{
    if (!m_fileWanted)
        return;
    m_fileWanted = false;
    cachefiles::makeParentDirectory(m_tempPath);
    openTempFile();
}

void HttpTask::openTempFile()
{
    m_writeFailed = false;
    m_file = std::fopen(m_tempPath.c_str(), "wb");
    if (!m_file)
        logPrint(LOG_ERROR, "Could not create file: %s", m_tempPath.c_str());
}

void HttpTask::closeFile()
{
    if (m_file) {
        // Buffered bytes reach the disk here: a failure is a failed write like any other.
        if (std::fclose(m_file) != 0)
            m_writeFailed = true;
        m_file = nullptr;
    }
}

bool HttpTask::isFollowedRedirect() const
{
    return isRedirectStatus(m_status) && !m_headers.getLocation().empty();
}

void HttpTask::onResponseStatus(long status)
{
    openWantedFile();
    if (status == 206) {
        // A resumed transfer continues the same file.
        if (m_status == 0)
            m_status = 206;
        return;
    }
    m_status = status;
    m_headers.clear();
    clearBody();
    if (!m_request->isFileKind())
        return;
    if (m_received > 0 && m_file) {
        // The server sent the whole body again: start the file over.
        closeFile();
        openTempFile();
        m_received = 0;
    }
}

void HttpTask::deliverHeaders(long reportedStatus)
{
    m_headersDelivered = true;
    m_callback->onHeader(m_headers.toJson(), reportedStatus);
    m_total = m_platformRequest ? m_platformRequest->getTotalLength() : 0;
}

void HttpTask::onData(const uint8_t* bytes, size_t size)
{
    openWantedFile();
    if (!m_headersDelivered && m_callback && !isFollowedRedirect())
        deliverHeaders(m_status);
    if (m_request->isFileKind() && m_file) {
        // A body kept in memory reaches its file in one write when complete, off the path of
        // every chunk; past the limit the file takes the rest as it comes.
        if (m_request->memoryLimit > 0 && !m_bodyOverflow && keepBody(bytes, size, m_request->memoryLimit))
            m_received += static_cast<int64_t>(size);
        else
            writeToFile(bytes, size);
        if (m_total > 0 && m_callback)
            m_callback->onProgress(m_received, m_total);
    } else {
        // One allocation for a body of announced length instead of a doubling series; the
        // announcement is the peer's word, so it only sizes the first allocation, within reason.
        constexpr int64_t kLargestReservation = 64 * 1024 * 1024;
        if (m_body.empty() && m_total > 0)
            m_body.reserve(static_cast<size_t>(std::min(m_total, kLargestReservation)));
        if (!m_bodyOverflow && !m_body.append(bytes, size)) {
            // No memory for the rest: the request fails rather than answer with part of a body.
            logPrint(LOG_ERROR, "No memory for the body of %s", m_request->url.c_str());
            m_body.clear();
            m_bodyOverflow = true;
        }
    }
}

bool HttpTask::keepBody(const uint8_t* bytes, size_t size, size_t limit)
{
    if (m_body.empty() && m_total > 0 && static_cast<uint64_t>(m_total) <= limit)
        m_body.reserve(static_cast<size_t>(m_total));
    if (size <= limit - m_body.size() && m_body.append(bytes, size))
        return true;
    // Too large to keep (or no memory for it): the file alone holds it, as for any large
    // download, starting with what was kept so far.
    writeKeptBody();
    clearBody();
    m_bodyOverflow = true;
    return false;
}

void HttpTask::writeToFile(const uint8_t* bytes, size_t size)
{
    const size_t written = std::fwrite(bytes, 1, size, m_file);
    m_received += static_cast<int64_t>(written);
    if (written != size)
        m_writeFailed = true;
}

void HttpTask::writeKeptBody()
{
    if (m_file && !m_bodyOverflow && !m_body.empty()
        && std::fwrite(m_body.data(), 1, m_body.size(), m_file) != m_body.size())
        m_writeFailed = true;
}

void HttpTask::clearBody()
{
    m_body.clear();
    m_bodyOverflow = false;
}

Data HttpTask::takeBody()
{
    if (!m_sharedBody)
        return m_body.take();
    Data bytes = m_sharedBody->take();
    m_sharedBody.reset();
    return bytes;
}

bool HttpTask::canDeferCommit(int platformCode) const
{
    return platformCode == HttpTaskFinished && m_committer && m_cache && m_file && m_request->isFileKind()
        && m_request->targetPath.empty() && m_request->memoryLimit > 0 && !m_bodyOverflow && !m_writeFailed
        && m_status >= 200 && m_status < 300 && !isFollowedRedirect()
        && m_body.size() <= m_request->memoryLimit;
}

void HttpTask::stampSaveTimes()
{
    char now[32];
    std::snprintf(now, sizeof now, "%lli", static_cast<long long>(std::time(nullptr)));
    m_headers.set("Vesko-Response-Time", std::string_view(now));
    m_headers.set("Vesko-Save-Time", std::string_view(now));
}

void HttpTask::deferCommit()
{
    stampSaveTimes();
    auto commit = std::make_unique<DeferredCommit>();
    commit->cache = m_cache;
    commit->file = m_file;
    m_file = nullptr;
    commit->tempPath = m_tempPath;
    commit->cachePath = m_cachePath;
    commit->url = m_request->url;
    commit->headers = m_headers;
    commit->status = m_status;
    m_sharedBody = std::make_shared<SharedBody>(m_body.take());
    commit->body = m_sharedBody;
    m_commitDeferred = true;
    m_resultPath = m_cachePath;
    m_resultCode = HttpTaskFinished;
    // Begun before the requester can hear of the answer, so that it finds the commit running;
    // the commit is queued only after the answer, which thus never waits for its thread.
    m_cache->beginCommit(m_request->url);
    if (m_callback)
        m_callback->onComplete(HttpTaskFinished, this);
    m_committer->post(std::move(commit));
}

void HttpTask::onComplete(int platformCode)
{
    // An answer without a body still leaves its (empty) file; a transfer that failed or was
    // aborted before its first event leaves none.
    if (platformCode == HttpTaskFinished)
        openWantedFile();
    else
        m_fileWanted = false;
    // "Not modified" answers with the stored response, updated with the headers it sends
    // (its own length is that of an empty body): the content type and the rest stay known.
    if (m_status == 304 && !m_storedHeaders.empty()) {
        HttpResponseHeader update = std::move(m_headers);
        m_headers = m_storedHeaders;
        for (const HttpResponseHeader::Pair& pair : update.pairs()) {
            if (!equalsIgnoringCase(pair.first, "content-length"))
                m_headers.set(pair.first, std::string_view(pair.second));
        }
    }
    // A redirect that is followed stays invisible: the listener sees the final answer's headers.
    if (!m_headersDelivered && m_callback && m_status != 0 && !isFollowedRedirect())
        deliverHeaders(m_status == 304 ? 200 : m_status);
    if (canDeferCommit(platformCode)) {
        deferCommit();
        return;
    }
    bool hadFile = m_file != nullptr;
    // An answer read to its end has all of a kept body in memory: the file gets it now.
    if (platformCode == HttpTaskFinished && m_request->memoryLimit > 0)
        writeKeptBody();
    closeFile();
    bool fileKind = m_request->isFileKind();
    int result = platformCode;
    if (platformCode == HttpTaskFinished) {
        if (isFollowedRedirect()) {
            std::string location = m_headers.getLocation();
            // A relative location is resolved against the URL that answered.
            Url target(m_request->url, location);
            m_request->url = target.isValid() ? target.toString() : location;
            if (m_status == 301)
                m_headers.set("Vesko-Response-Code", "301");
            // A 303, and a 301 or 302 answering a POST, continue as a GET without a body.
            if (m_status == 303 || m_request->methodName() == "POST") {
                m_request->method = "GET";
                m_request->body.clear();
            }
            if (fileKind)
                cachefiles::removeFile(m_tempPath);
            result = HttpTaskRedirect;
        } else if (m_status == 304) {
            if (fileKind)
                cachefiles::removeFile(m_tempPath);
            m_resultPath = m_cachePath;
        } else if (m_status >= 200 && m_status < 300 && fileKind && hadFile && m_writeFailed) {
            // A file that could not be written whole (a full disk) is no copy of the answer:
            // the local copy stays as it was and the request fails.
            logPrint(LOG_ERROR, "Could not write file: %s", m_tempPath.c_str());
            cachefiles::removeFile(m_tempPath);
            result = HttpTaskFailed;
        } else if (m_status >= 200 && m_status < 300) {
            if (fileKind && hadFile)
                cachefiles::renameFile(m_tempPath, m_cachePath);
            m_resultPath = m_cachePath;
        } else {
            // An error answer's body goes next to the local copy, never over it.
            m_resultPath = m_cachePath + "#error";
            if (fileKind && hadFile)
                cachefiles::renameFile(m_tempPath, m_resultPath);
        }
        stampSaveTimes();
        if (result != HttpTaskFailed && m_request->targetPath.empty() && m_callback)
            m_callback->onSaveHeaders(m_cachePath, m_headers, m_status);
    } else if (fileKind) {
        cachefiles::removeFile(m_tempPath);
    }
    if (result == HttpTaskFinished && !fileKind && m_bodyOverflow)
        result = HttpTaskFailed;
    m_resultCode = result;
    if (m_callback)
        m_callback->onComplete(result, this);
}

} // namespace vesko
