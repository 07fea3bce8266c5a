#include "platform/net/UrlSession.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <thread>
#include <unordered_map>

#include "platform/foundation/AsciiText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/ResponseHead.h"

namespace platform {

namespace {

constexpr double DefaultTimeoutSeconds = 86400.0;

std::string stripLineBreaks(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

std::mutex g_settingsMutex;
std::string g_testCaFile;

// The process-wide share: cookies for the life of the process, DNS and TLS sessions. Every session's
// thread uses it, so each kind of shared data has its own lock.
struct SharedState {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

SharedState& sharedState(const CurlFunctions& api)
{
    static SharedState* state = [&api] {
        auto* s = new SharedState;
        s->share = api.curl_share_init();
        api.curl_share_setopt(s->share, CURLSHOPT_USERDATA, s);
        api.curl_share_setopt(
            s->share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
                static_cast<SharedState*>(user)->locks[data].lock();
            });
        api.curl_share_setopt(
            s->share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
                static_cast<SharedState*>(user)->locks[data].unlock();
            });
        api.curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        api.curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        api.curl_share_setopt(s->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        return s;
    }();
    return *state;
}

} // namespace

void UrlRequest::setValue(std::string name, std::string value)
{
    name = stripLineBreaks(std::move(name));
    value = stripLineBreaks(std::move(value));
    for (auto& header : headers) {
        if (equalsIgnoringCase(header.first, name)) {
            header.second = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

const std::string* UrlRequest::value(std::string_view name) const
{
    for (const auto& header : headers) {
        if (equalsIgnoringCase(header.first, name))
            return &header.second;
    }
    return nullptr;
}

struct Transfer {
    std::shared_ptr<UrlSessionDataTask> task;
    UrlSessionDelegate* delegate = nullptr;
    UrlSession::Impl* session = nullptr;
    UrlRequest request;
    const CurlFunctions* api = nullptr; // set with `easy`
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;

    // The response head being read, and whether the final one was delivered.
    ResponseHeadReader head;
    bool responseDelivered = false;

    double timeoutSeconds = DefaultTimeoutSeconds;
    double lastActivity = 0;
    curl_off_t lastDownloaded = 0;
    curl_off_t lastUploaded = 0;
    bool timedOut = false;
    // The body's bytes so far, and whether they passed the request's bound.
    int64_t received = 0;
    bool tooLarge = false;

    ~Transfer()
    {
        if (!api)
            return;
        if (easy)
            api->curl_easy_cleanup(easy);
        api->curl_slist_free_all(headerList);
        api->curl_mime_free(mime);
    }
};

struct UrlSession::Impl {
    Configuration configuration;
    // Set by the network thread as it starts, under the queue lock: libcurl is opened there, off the
    // thread that makes the session. Both stay null when libcurl cannot be opened.
    const CurlFunctions* api = nullptr;
    CURLM* multi = nullptr;
    std::thread thread;
    std::atomic<std::thread::id> threadId;
    // Idle time-outs are measured on the main run loop's clock: the monotonic clock in a running
    // game, the virtual clock in tests that step time, so that a test reaches a time-out by
    // advancing the clock instead of by waiting. Taken on the thread that makes the session, so
    // the network thread never creates the loop.
    const RunLoop* clock = &RunLoop::main();

    // Commands from other threads, drained by the network thread.
    std::mutex queueMutex;
    std::deque<std::unique_ptr<Transfer>> pendingStarts;
    std::vector<uint64_t> pendingCancels;
    bool stopping = false;
    // Wakes the network thread before its multi handle exists, or when there is none.
    std::condition_variable commandsQueued;
    std::atomic<uint64_t> nextIdentifier { 1 };

    // Held by the network thread around every delegate call (with the task's own lock inside it),
    // and by the destructor while it closes the session, so that no delegate call starts afterwards.
    std::mutex deliveryMutex;
    // The locks around one delegate call of a transfer: the session's, then its task's own.
    class Delivery {
    public:
        explicit Delivery(const Transfer& transfer);

    private:
        std::lock_guard<std::mutex> m_session;
        std::lock_guard<std::mutex> m_task;
    };
    // Set by the destructor under the delivery lock: no delegate call starts afterwards.
    std::atomic<bool> closing { false };
    bool deliverable(const Transfer& transfer) const
    {
        return !closing.load() && !transfer.task->isCancelled();
    }

    // Owned by the network thread.
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> transfers;
    std::atomic<size_t> activeCount { 0 };

    void run();
    void failWithoutLibrary();
    void drainCommands();
    void addTransfer(std::unique_ptr<Transfer> transfer);
    void removeTransfer(uint64_t identifier);
    void finishTransfer(CURL* easy, CURLcode result);
    // The transfer's last delegate call (unless it was cancelled); it is in no list any more.
    void complete(Transfer& transfer, const UrlError& error);
    bool configure(Transfer& transfer);
    void wake()
    {
        std::lock_guard lock(queueMutex);
        if (multi)
            api->curl_multi_wakeup(multi);
        else
            commandsQueued.notify_all();
    }

    static size_t headerCallback(char* data, size_t size, size_t count, void* user);
    static size_t writeCallback(char* data, size_t size, size_t count, void* user);
    static int progressCallback(
        void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);
    static CURLcode sslContextCallback(CURL*, void* sslContext, void* user);

    void deliverResponse(Transfer& transfer);
};

UrlSession::Impl::Delivery::Delivery(const Transfer& transfer)
    : m_session(transfer.session->deliveryMutex)
    , m_task(transfer.task->m_deliveryMutex)
{
}

void UrlSession::setTestCaFile(std::string path)
{
    std::lock_guard lock(g_settingsMutex);
    g_testCaFile = std::move(path);
}

std::string UrlSession::testCaFile()
{
    std::lock_guard lock(g_settingsMutex);
    return g_testCaFile;
}

UrlSession::UrlSession()
    : UrlSession(Configuration {})
{
}

UrlSession::UrlSession(Configuration configuration)
    : m_impl(std::make_unique<Impl>())
{
    if (configuration.extraCaFile.empty())
        configuration.extraCaFile = testCaFile();
    m_impl->configuration = std::move(configuration);
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->run(); });
    m_impl->threadId = m_impl->thread.get_id();
}

UrlSession::~UrlSession()
{
    {
        std::lock_guard delivery(m_impl->deliveryMutex);
        m_impl->closing = true;
        std::lock_guard lock(m_impl->queueMutex);
        m_impl->stopping = true;
    }
    m_impl->wake();
    m_impl->thread.join();
    if (m_impl->multi)
        m_impl->api->curl_multi_cleanup(m_impl->multi);
}

bool UrlSession::isNetworkThread() const
{
    return std::this_thread::get_id() == m_impl->threadId;
}

size_t UrlSession::activeTransferCount() const
{
    return m_impl->activeCount.load();
}

std::shared_ptr<UrlSessionDataTask> UrlSession::startDataTask(
    UrlRequest request, UrlSessionDelegate* delegate)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->task = std::shared_ptr<UrlSessionDataTask>(new UrlSessionDataTask(m_impl->nextIdentifier++));
    transfer->delegate = delegate;
    transfer->session = m_impl.get();
    transfer->request = std::move(request);
    auto task = transfer->task;
    {
        std::lock_guard lock(m_impl->queueMutex);
        m_impl->pendingStarts.push_back(std::move(transfer));
    }
    m_impl->wake();
    return task;
}

void UrlSession::cancel(UrlSessionDataTask& task)
{
    bool ended;
    if (isNetworkThread()) {
        // Called from a delegate call (which holds the delivery lock) or between transfers.
        task.m_cancelled.store(true, std::memory_order_release);
        ended = task.m_ended;
    } else {
        // Waits for a delegate call of this task that is under way, and for no other.
        std::lock_guard delivery(task.m_deliveryMutex);
        task.m_cancelled.store(true, std::memory_order_release);
        ended = task.m_ended;
    }
    // A transfer that has ended has nothing left for the network thread to stop: letting go of a
    // finished request costs it no wake-up.
    if (ended)
        return;
    {
        std::lock_guard lock(m_impl->queueMutex);
        m_impl->pendingCancels.push_back(task.identifier());
    }
    m_impl->wake();
}

void UrlSession::Impl::run()
{
    // Before any delegate call, so that cancel from a delegate call knows where it runs.
    threadId = std::this_thread::get_id();
    const CurlFunctions* functions = curlLibrary();
    CURLM* created = functions ? functions->curl_multi_init() : nullptr;
    if (created)
        functions->curl_multi_setopt(created, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    {
        std::lock_guard lock(queueMutex);
        api = created ? functions : nullptr;
        multi = created;
    }
    if (!multi) {
        failWithoutLibrary();
        return;
    }
    for (;;) {
        drainCommands();
        {
            std::lock_guard lock(queueMutex);
            if (stopping)
                break;
        }
        int running = 0;
        api->curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = api->curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE)
                finishTransfer(message->easy_handle, message->data.result);
        }
        // Idle time-outs are checked from the progress callback, which needs regular calls while a
        // transfer waits; without transfers the thread sleeps until a command wakes it.
        int waitMs = transfers.empty() ? 60000 : 100;
        long curlTimeout = -1;
        api->curl_multi_timeout(multi, &curlTimeout);
        if (curlTimeout >= 0 && curlTimeout < waitMs)
            waitMs = static_cast<int>(curlTimeout);
        api->curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
    for (auto& [identifier, transfer] : transfers)
        api->curl_multi_remove_handle(multi, transfer->easy);
    transfers.clear();
    activeCount = 0;
    std::lock_guard lock(queueMutex);
    pendingStarts.clear();
    pendingCancels.clear();
}

// Without libcurl every request ends with an error, from this thread as usual.
void UrlSession::Impl::failWithoutLibrary()
{
    for (;;) {
        std::deque<std::unique_ptr<Transfer>> starts;
        {
            std::unique_lock lock(queueMutex);
            commandsQueued.wait(lock, [this] { return stopping || !pendingStarts.empty(); });
            if (stopping) {
                pendingStarts.clear();
                pendingCancels.clear();
                return;
            }
            starts.swap(pendingStarts);
            pendingCancels.clear();
        }
        UrlError error { UrlErrorCode::Other, "the network library (libcurl) could not be opened" };
        for (auto& transfer : starts)
            complete(*transfer, error);
    }
}

void UrlSession::Impl::drainCommands()
{
    std::deque<std::unique_ptr<Transfer>> starts;
    std::vector<uint64_t> cancels;
    {
        std::lock_guard lock(queueMutex);
        starts.swap(pendingStarts);
        cancels.swap(pendingCancels);
    }
    for (auto& transfer : starts) {
        if (!transfer->task->isCancelled())
            addTransfer(std::move(transfer));
    }
    for (uint64_t identifier : cancels)
        removeTransfer(identifier);
}

void UrlSession::Impl::addTransfer(std::unique_ptr<Transfer> transfer)
{
    if (!configure(*transfer)) {
        complete(*transfer, { UrlErrorCode::Other, "could not set up the transfer" });
        return;
    }
    transfer->lastActivity = clock->now();
    api->curl_multi_add_handle(multi, transfer->easy);
    uint64_t identifier = transfer->task->identifier();
    transfers.emplace(identifier, std::move(transfer));
    activeCount = transfers.size();
}

void UrlSession::Impl::removeTransfer(uint64_t identifier)
{
    auto it = transfers.find(identifier);
    if (it == transfers.end())
        return;
    api->curl_multi_remove_handle(multi, it->second->easy);
    transfers.erase(it);
    activeCount = transfers.size();
}

bool UrlSession::Impl::configure(Transfer& transfer)
{
    UrlRequest& request = transfer.request;
    CURL* easy = api->curl_easy_init();
    if (!easy)
        return false;
    transfer.api = api;
    transfer.easy = easy;
    transfer.timeoutSeconds = request.timeoutSeconds > 0 ? request.timeoutSeconds : DefaultTimeoutSeconds;

    api->curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    api->curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    api->curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    api->curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api->curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    api->curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Larger reads: a big body comes in fewer, larger pieces, each one a write and a hand-off.
    api->curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024L);
    api->curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    api->curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    api->curl_easy_setopt(easy, CURLOPT_SHARE, sharedState(*api).share);
    api->curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    api->curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!configuration.extraCaFile.empty()) {
        api->curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Impl::sslContextCallback);
        api->curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    }
    api->curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::headerCallback);
    api->curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    api->curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::writeCallback);
    api->curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    api->curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    api->curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::progressCallback);
    api->curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // An answer to HEAD announces the length of a body it does not send.
    if (request.maxBodyBytes > 0 && request.method != "HEAD")
        api->curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));

    const std::string& method = request.method;
    if (request.multipart) {
        transfer.mime = api->curl_mime_init(easy);
        for (const auto& field : request.formFields) {
            curl_mimepart* part = api->curl_mime_addpart(transfer.mime);
            api->curl_mime_name(part, field.name.c_str());
            api->curl_mime_data(part, field.value.data(), field.value.size());
        }
        if (!request.filePath.empty()) {
            curl_mimepart* part = api->curl_mime_addpart(transfer.mime);
            api->curl_mime_name(part, request.fileFieldName.c_str());
            if (api->curl_mime_filedata(part, request.filePath.c_str()) != CURLE_OK)
                return false;
        }
        api->curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer.mime);
        if (!method.empty() && method != "POST")
            api->curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method.empty() || method == "GET") {
        api->curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        api->curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (request.hasBody || method == "POST") {
            api->curl_easy_setopt(
                easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            api->curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        }
        if (method != "POST")
            api->curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Never wait for a "100 Continue" before sending a body.
    transfer.headerList = api->curl_slist_append(transfer.headerList, "Expect:");
    for (const auto& [name, value] : request.headers) {
        std::string cleanName = stripLineBreaks(name);
        std::string cleanValue = stripLineBreaks(value);
        if (cleanName.empty() || cleanName.find(':') != std::string::npos)
            continue;
        // "Name;" is libcurl's way of sending a header with an empty value.
        std::string line = cleanValue.empty() ? cleanName + ";" : cleanName + ": " + cleanValue;
        transfer.headerList = api->curl_slist_append(transfer.headerList, line.c_str());
    }
    api->curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
    return true;
}

CURLcode UrlSession::Impl::sslContextCallback(CURL*, void* sslContext, void* user)
{
    auto* impl = static_cast<Impl*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (!store || X509_STORE_load_file(store, impl->configuration.extraCaFile.c_str()) != 1) {
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

size_t UrlSession::Impl::headerCallback(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    size_t length = size * count;
    if (transfer.task->isCancelled())
        return 0;
    if (transfer.head.read(std::string_view(data, length)) == ResponseHeadReader::Line::BlockEnd) {
        // An interim 1xx block is read and dropped, the final one delivered.
        long status = transfer.head.response().statusCode;
        if ((status < 100 || status >= 200) && !transfer.responseDelivered)
            transfer.session->deliverResponse(transfer);
        return transfer.task->isCancelled() ? 0 : length;
    }
    return length;
}

void UrlSession::Impl::deliverResponse(Transfer& transfer)
{
    UrlResponse& response = transfer.head.response();
    response.expectedContentLength = announcedContentLength(response);
    transfer.responseDelivered = true;
    Delivery delivery(transfer);
    if (deliverable(transfer))
        transfer.delegate->didReceiveResponse(*transfer.task, response);
}

size_t UrlSession::Impl::writeCallback(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    size_t length = size * count;
    Impl& impl = *transfer.session;
    if (!transfer.responseDelivered)
        impl.deliverResponse(transfer);
    transfer.lastActivity = impl.clock->now();
    const int64_t bound = transfer.request.maxBodyBytes;
    if (bound > 0 && static_cast<int64_t>(length) > bound - transfer.received) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.received += static_cast<int64_t>(length);
    Delivery delivery(transfer);
    if (!impl.deliverable(transfer))
        return 0;
    transfer.delegate->didReceiveData(*transfer.task, reinterpret_cast<const uint8_t*>(data), length);
    return transfer.task->isCancelled() ? 0 : length;
}

int UrlSession::Impl::progressCallback(
    void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.task->isCancelled())
        return 1;
    double now = transfer.session->clock->now();
    if (downloaded != transfer.lastDownloaded || uploaded != transfer.lastUploaded) {
        transfer.lastDownloaded = downloaded;
        transfer.lastUploaded = uploaded;
        transfer.lastActivity = now;
        return 0;
    }
    if (now - transfer.lastActivity >= transfer.timeoutSeconds) {
        transfer.timedOut = true;
        return 1;
    }
    return 0;
}

void UrlSession::Impl::finishTransfer(CURL* easy, CURLcode result)
{
    Transfer* raw = nullptr;
    api->curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
    if (!raw)
        return;
    auto it = transfers.find(raw->task->identifier());
    if (it == transfers.end())
        return;
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    transfers.erase(it);
    activeCount = transfers.size();
    api->curl_multi_remove_handle(multi, easy);

    UrlError error;
    if (transfer->timedOut || result == CURLE_OPERATION_TIMEDOUT) {
        error = { UrlErrorCode::TimedOut, "The request timed out." };
    } else if (transfer->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        error = { UrlErrorCode::Other, "The response body is larger than the request takes." };
    } else if (result != CURLE_OK) {
        error = { UrlErrorCode::Other, api->curl_easy_strerror(result) };
    } else if (!transfer->responseDelivered) {
        // A transfer that ended cleanly but whose header block never closed.
        if (transfer->head.response().statusCode > 0)
            deliverResponse(*transfer);
        else
            error = { UrlErrorCode::Other, "no response" };
    }
    complete(*transfer, error);
}

void UrlSession::Impl::complete(Transfer& transfer, const UrlError& error)
{
    Delivery delivery(transfer);
    transfer.task->m_ended = true;
    if (deliverable(transfer))
        transfer.delegate->didComplete(*transfer.task, error);
}

} // namespace platform
