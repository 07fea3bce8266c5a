/*
 * Runs WebSocket connections over Boost.Beast, plain or TLS, all on one io_context thread owned by
 * WebSocketQueue. WebSocketClient's calls never touch connection state directly: they post lambdas
 * to that thread. There, Connection moves from Idle to Connecting (resolve, TCP connect, optional
 * TLS handshake, HTTP upgrade), then Open (a read loop and a one-at-a-time write queue), then
 * Closing and Done. fail, lose and finishClose each set Done first, so a delegate gets at most one
 * final report. The queue keeps weak references to its connections, so its destructor can abandon
 * those still alive after its thread has been joined.
 */
#include "platform/websocket/WebSocketClient.h"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sys/SystemLog.h"
#include "platform/sys/Thread.h"
#include "platform/websocket/WebSocketUrl.h"

namespace platform {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// These are shared by all clients and copied in start, so setSettings affects only connections
// that start afterwards.
std::mutex g_settingsMutex;
WebSocketClient::Settings g_settings;

// What the queue ends when it goes down.
struct Closable {
    virtual ~Closable() = default;
    // On the stopping thread, after the queue's thread was joined.
    virtual void abandon() = 0;
};

// This is the HTTP token rule: letters, digits and the listed symbols, and an empty string is
// rejected.
bool isToken(const std::string& text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        if (std::isalnum(c))
            continue;
        // strchr matches the terminating NUL when c is 0, so the explicit zero test is what
        // rejects an embedded NUL.
        if (!std::strchr("!#$%&'*+-.^_`|~", c) || c == 0)
            return false;
    }
    return true;
}

// Headers a page may not set on a handshake: the handshake's own and the framing ones.
bool isHandshakeHeader(std::string name)
{
    // A lower-cased copy makes the match case-insensitive; the caller's string is untouched.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kReserved[] = { "host", "upgrade", "connection", "content-length",
        "transfer-encoding", "keep-alive", "te", "trailer" };
    for (const char* reserved : kReserved) {
        if (name == reserved)
            return true;
    }
    // rfind at position 0 is a prefix test, so every Sec-WebSocket-* header is reserved.
    return name.rfind("sec-websocket-", 0) == 0;
}

} // namespace

// The queue and every connection share Core through shared_ptr, so a connection's handlers can
// still reach it after the queue object is gone. The work guard keeps run() from returning while
// no operation is pending. The mutex covers connections and stopped.
struct WebSocketQueue::Core {
    asio::io_context io { 1 };
    asio::executor_work_guard<asio::io_context::executor_type> guard { io.get_executor() };
    std::thread thread;
    std::thread::id threadId;
    std::mutex mutex;
    std::vector<std::weak_ptr<Closable>> connections;
    bool stopped { false };
};

// One connection's state. Everything but the delegate pointer is touched on the queue's
// thread only.
struct WebSocketClient::Connection : Closable, std::enable_shared_from_this<WebSocketClient::Connection> {
    using PlainStream = websocket::stream<beast::tcp_stream>;
    using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    // Idle until start, Connecting through the upgrade, Open after it, Closing once closeNow sends
    // a close frame, Done after any final report.
    enum class State { Idle, Connecting, Open, Closing, Done };

    // resolver is built from this->core because the parameter core has already been moved into the
    // member, which is declared before resolver.
    Connection(std::shared_ptr<WebSocketQueue::Core> core, std::string url)
        : core(std::move(core))
        , url(std::move(url))
        , resolver(this->core->io)
    {
    }

    std::shared_ptr<WebSocketQueue::Core> core;
    std::string url;
    // Recursive: a delegate may be cleared from inside its own final report (the adapter that
    // owns the client can be deleted there).
    std::recursive_mutex delegateMutex;
    // The delegate is not owned. It is set from the client's thread and read on the queue's
    // thread, always under delegateMutex.
    Delegate* delegate { nullptr };

    State state { State::Idle };
    Settings settings;
    WebSocketUrl target;
    tcp::resolver resolver;
    std::unique_ptr<ssl::context> tls;
    // At most one stream exists, created in start according to the URL's scheme; withStream does
    // nothing before then.
    std::unique_ptr<PlainStream> plain;
    std::unique_ptr<SecureStream> secure;
    beast::flat_buffer buffer;
    // first is true for a text message; the front entry is the one being written while writing is
    // set.
    std::deque<std::pair<bool, std::string>> outbox; // (text, payload)
    bool writing { false };
    std::vector<std::string> protocols;
    std::vector<std::pair<std::string, std::string>> headers;
    websocket::response_type handshakeResponse;

    template <typename F> void report(F&& call)
    {
        // The lock is held across the callback, so setDelegate(nullptr) from another thread waits
        // for a report in progress and no report starts after it returns.
        std::lock_guard lock(delegateMutex);
        if (delegate)
            call(*delegate);
    }

    template <typename F> void withStream(F&& use)
    {
        if (plain)
            use(*plain);
        else if (secure)
            use(*secure);
    }

    void teardown()
    {
        // Cancelling the resolve and closing the socket makes pending operations complete with
        // errors; their handlers then see Done and return.
        beast::error_code ignored;
        resolver.cancel();
        withStream([&](auto& ws) { beast::get_lowest_layer(ws).socket().close(ignored); });
    }

    void fail(std::string description)
    {
        // Whichever of fail, lose and finishClose runs first wins; later calls do nothing.
        if (state == State::Done)
            return;
        state = State::Done;
        teardown();
        report([&](Delegate& d) { d.webSocketDidFail(std::move(description)); });
    }

    void lose(std::string description)
    {
        if (state == State::Done)
            return;
        state = State::Done;
        teardown();
        report([&](Delegate& d) { d.webSocketDidLoseConnection(std::move(description)); });
    }

    void finishClose(int code, std::string reason)
    {
        if (state == State::Done)
            return;
        state = State::Done;
        teardown();
        report([&](Delegate& d) { d.webSocketDidClose(code, std::move(reason)); });
    }

    // The final report comes from the stopping thread here: without it the delegate would
    // wait for one forever and keep what it holds.
    void abandon() override { fail("the socket queue stopped"); }

    // ---- Opening ----

    void start()
    {
        // Only an Idle connection starts, so a second open, or an open after close, is ignored.
        if (state != State::Idle)
            return;
        {
            // The settings are copied once, so the timeouts and size limit stay fixed for this
            // connection's life.
            std::lock_guard lock(g_settingsMutex);
            settings = g_settings;
        }
        std::optional<WebSocketUrl> parsed = WebSocketUrl::parse(url);
        if (!parsed) {
            // A bad URL goes straight from Idle to Done with a failure report.
            fail("unsupported or malformed WebSocket URL: " + url);
            return;
        }
        target = std::move(*parsed);
        state = State::Connecting;
        if (target.secure) {
            // Peer verification uses the default trust paths plus an optional extra CA file, with
            // a host-name check against the URL's host.
            tls = std::make_unique<ssl::context>(ssl::context::tls_client);
            beast::error_code ec;
            tls->set_default_verify_paths(ec);
            if (!settings.extraCaFile.empty())
                tls->load_verify_file(settings.extraCaFile, ec);
            tls->set_verify_mode(ssl::verify_peer);
            secure = std::make_unique<SecureStream>(core->io, *tls);
            secure->next_layer().set_verify_callback(ssl::host_name_verification(target.host));
            // SNI: names only, never an address.
            beast::error_code notAddress;
            // make_address succeeds only for a literal IP, so the server name is set only when it
            // reports an error.
            asio::ip::make_address(target.host, notAddress);
            if (notAddress
                && !SSL_set_tlsext_host_name(secure->next_layer().native_handle(), target.host.c_str())) {
                fail("cannot set the TLS server name");
                return;
            }
        } else {
            plain = std::make_unique<PlainStream>(core->io);
        }
        withStream([&](auto& ws) {
            // This timer bounds the TCP connect and the TLS handshake; read_message_max makes a
            // larger incoming message fail the read.
            beast::get_lowest_layer(ws).expires_after(settings.handshakeTimeout);
            ws.read_message_max(settings.maxMessageSize);
        });
        // The captured shared_from_this keeps the connection alive until each handler runs, even
        // after its client is destroyed.
        resolver.async_resolve(target.host, target.port,
            [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                self->onResolved(ec, std::move(results));
            });
    }

    void onResolved(beast::error_code ec, tcp::resolver::results_type results)
    {
        // A close or failure during the resolve has already left Connecting, so the late result is
        // dropped.
        if (state != State::Connecting)
            return;
        if (ec) {
            fail(ec.message());
            return;
        }
        withStream([&](auto& ws) {
            beast::get_lowest_layer(ws).async_connect(
                results, [self = shared_from_this()](beast::error_code error, const tcp::endpoint&) {
                    self->onConnected(error);
                });
        });
    }

    void onConnected(beast::error_code ec)
    {
        if (state != State::Connecting)
            return;
        if (ec) {
            // A tcp_stream timer expiry arrives as beast::error::timeout and is given a readable
            // message.
            fail(ec == beast::error::timeout ? std::string("connection timed out") : ec.message());
            return;
        }
        if (secure) {
            secure->next_layer().async_handshake(ssl::stream_base::client,
                [self = shared_from_this()](beast::error_code error) { self->onTlsDone(error); });
        } else {
            upgrade();
        }
    }

    void onTlsDone(beast::error_code ec)
    {
        if (state != State::Connecting)
            return;
        if (ec) {
            fail(ec == beast::error::timeout ? std::string("TLS handshake timed out") : ec.message());
            return;
        }
        upgrade();
    }

    void upgrade()
    {
        withStream([&](auto& ws) {
            // From here the WebSocket's own timeouts apply: the rest of the handshake budget for the
            // upgrade, then none (a game may stay silent for long).
            beast::get_lowest_layer(ws).expires_never();
            websocket::stream_base::timeout timeouts;
            timeouts.handshake_timeout = settings.handshakeTimeout;
            timeouts.idle_timeout = websocket::stream_base::none();
            timeouts.keep_alive_pings = false;
            ws.set_option(timeouts);
            std::string offered;
            for (const std::string& protocol : protocols)
                offered += (offered.empty() ? "" : ", ") + protocol;
            ws.set_option(websocket::stream_base::decorator(
                [offered, extra = headers](websocket::request_type& request) {
                    for (const auto& [name, value] : extra)
                        request.insert(name, value);
                    if (!offered.empty())
                        request.set(beast::http::field::sec_websocket_protocol, offered);
                }));
            ws.async_handshake(handshakeResponse, target.hostHeader, target.target,
                [self = shared_from_this()](beast::error_code error) { self->onUpgraded(error); });
        });
    }

    void onUpgraded(beast::error_code ec)
    {
        if (state != State::Connecting)
            return;
        if (ec) {
            fail(ec == beast::error::timeout ? std::string("WebSocket upgrade timed out") : ec.message());
            return;
        }
        // An empty field means the server chose no subprotocol; a non-empty choice must exactly
        // match one that was offered.
        std::string chosen(handshakeResponse[beast::http::field::sec_websocket_protocol]);
        if (!chosen.empty() && std::find(protocols.begin(), protocols.end(), chosen) == protocols.end()) {
            fail("the server chose the subprotocol \"" + chosen + "\", which was not offered");
            return;
        }
        state = State::Open;
        report([&](Delegate& d) { d.webSocketDidOpen(std::move(chosen)); });
        // The read loop starts only after the delegate has heard of the open.
        read();
        write();
    }

    // ---- Open ----

    void read()
    {
        withStream([&](auto& ws) {
            ws.async_read(
                buffer, [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
        });
    }

    void onRead(beast::error_code ec)
    {
        if (state == State::Done)
            return;
        // While closing, an aborted read is expected; the async_close handler gives the final
        // report.
        if (state == State::Closing && ec == asio::error::operation_aborted)
            return; // our close handshake reports the end
        if (ec == websocket::error::closed) {
            websocket::close_reason reason;
            withStream([&](auto& ws) { reason = ws.reason(); });
            // 1005 is the WebSocket status for a close frame that carried no code.
            finishClose(
                reason.code ? static_cast<int>(reason.code) : 1005, std::string(reason.reason.c_str()));
            return;
        }
        if (ec) {
            // A close frame that came before the connection dropped still says how it ended
            // (the answering close frame or the teardown failed after it).
            websocket::close_reason reason;
            withStream([&](auto& ws) { reason = ws.reason(); });
            if (reason.code) {
                finishClose(static_cast<int>(reason.code), std::string(reason.reason.c_str()));
                return;
            }
        }
        // A peer that drops without a closing handshake is reported as lost, not failed.
        if (ec == asio::error::eof || ec == asio::error::connection_reset
            || ec == ssl::error::stream_truncated) {
            lose(ec.message());
            return;
        }
        if (ec) {
            fail(ec == websocket::error::message_too_big ? std::string("message too big") : ec.message());
            return;
        }
        bool text = false;
        withStream([&](auto& ws) { text = ws.got_text(); });
        // The whole message is copied out and the buffer emptied, so the next read starts clean.
        std::string payload = beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        if (text)
            report([&](Delegate& d) { d.webSocketDidReceiveText(std::move(payload)); });
        else
            report([&](Delegate& d) { d.webSocketDidReceiveBinary(std::move(payload)); });
        // The next read starts only after this message's report, so messages are reported in
        // arrival order.
        read();
    }

    void enqueue(bool text, std::string payload)
    {
        if (state != State::Open && state != State::Connecting) {
            systemLog("WebSocket: a message sent while the socket is not open is dropped");
            return;
        }
        // Messages sent while still connecting are dropped, not queued.
        if (state == State::Connecting) {
            // The client cannot write before the handshake.
            systemLog("WebSocket: a message sent before the socket opened is dropped");
            return;
        }
        outbox.emplace_back(text, std::move(payload));
        write();
    }

    void write()
    {
        // Only one write is in flight at a time; each completion calls write again for the next
        // message.
        if (writing || outbox.empty() || state != State::Open)
            return;
        writing = true;
        withStream([&](auto& ws) {
            // text() sets the frame type of the message about to be written.
            ws.text(outbox.front().first);
            ws.async_write(asio::buffer(outbox.front().second),
                [self = shared_from_this()](beast::error_code ec, size_t) { self->onWritten(ec); });
        });
    }

    void onWritten(beast::error_code ec)
    {
        // writing is cleared before the Done check, so the flag stays accurate even when the
        // connection has ended.
        writing = false;
        if (state == State::Done)
            return;
        if (ec) {
            fail(ec.message());
            return;
        }
        // The front entry is the one just written, since only it could have been in flight.
        size_t sent = outbox.front().second.size();
        outbox.pop_front();
        report([&](Delegate& d) { d.webSocketDidSend(sent); });
        write();
    }

    void closeNow(int code, std::string reason)
    {
        // Closing before the upgrade ends the connection as a failure rather than a close.
        if (state == State::Idle || state == State::Connecting) {
            fail("closed before the connection was established");
            return;
        }
        if (state != State::Open)
            return;
        state = State::Closing;
        // The message in flight stays until its write ends: the write reads its bytes, and its
        // handler takes it off the front.
        outbox.erase(writing ? std::next(outbox.begin()) : outbox.begin(), outbox.end());
        withStream([&](auto& ws) {
            // The close frame goes once the write in flight is done; the read loop sees the
            // peer's answer and reports the close.
            websocket::close_reason frame;
            frame.code = static_cast<websocket::close_code>(code);
            // The reason is cut to the close frame's fixed capacity.
            frame.reason = reason.substr(0, frame.reason.max_size());
            ws.async_close(frame, [self = shared_from_this()](beast::error_code ec) {
                if (self->state == State::Done)
                    return;
                // An aborted close, as from teardown, still falls through to a close report built
                // from whatever reason the stream holds.
                if (ec && ec != asio::error::operation_aborted) {
                    self->fail(ec.message());
                    return;
                }
                websocket::close_reason reason;
                self->withStream([&](auto& stream) { reason = stream.reason(); });
                self->finishClose(
                    reason.code ? static_cast<int>(reason.code) : 1005, std::string(reason.reason.c_str()));
            });
        });
    }
};

// ---- Client ----

void WebSocketClient::setSettings(Settings settings)
{
    std::lock_guard lock(g_settingsMutex);
    g_settings = std::move(settings);
}

WebSocketClient::Settings WebSocketClient::settings()
{
    std::lock_guard lock(g_settingsMutex);
    return g_settings;
}

WebSocketClient::WebSocketClient(WebSocketQueue& queue, std::string url)
    : m_connection(std::make_shared<Connection>(queue.core(), std::move(url)))
{
    // Expired entries are pruned on each registration, so the list tracks only live connections.
    std::lock_guard lock(queue.core()->mutex);
    auto& connections = queue.core()->connections;
    std::erase_if(connections, [](const std::weak_ptr<Closable>& weak) { return weak.expired(); });
    connections.push_back(m_connection);
}

WebSocketClient::~WebSocketClient()
{
    // The delegate is cleared first so no report reaches it once the client is destroyed; the
    // posted close keeps the connection alive until it runs.
    setDelegate(nullptr);
    close();
}

void WebSocketClient::setDelegate(Delegate* delegate)
{
    std::lock_guard lock(m_connection->delegateMutex);
    m_connection->delegate = delegate;
}

namespace {

// Posts to the queue while it runs; once it stopped, nothing more is queued (a handler left in a
// stopped queue would keep its connection, and the connection the queue, alive for good).
template <typename F> void postToConnection(const std::shared_ptr<WebSocketQueue::Core>& core, F&& function)
{
    std::lock_guard lock(core->mutex);
    if (!core->stopped)
        asio::post(core->io, std::forward<F>(function));
}

} // namespace

void WebSocketClient::setProtocols(std::vector<std::string> protocols)
{
    // Invalid subprotocol names are removed silently.
    std::erase_if(protocols, [](const std::string& protocol) { return !isToken(protocol); });
    postToConnection(
        m_connection->core, [connection = m_connection, protocols = std::move(protocols)]() mutable {
            connection->protocols = std::move(protocols);
        });
}

void WebSocketClient::setHeaders(std::vector<std::pair<std::string, std::string>> headers)
{
    std::erase_if(headers, [](const auto& header) {
        // A header is dropped if its name is not a token or is reserved, or if its value holds CR,
        // LF or NUL; the explicit length 3 keeps the NUL in the search set.
        return !isToken(header.first) || isHandshakeHeader(header.first)
            || header.second.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    });
    // Like the protocols, these are read when the upgrade request is built, so they reach a
    // handshake not yet sent.
    postToConnection(m_connection->core, [connection = m_connection, headers = std::move(headers)]() mutable {
        connection->headers = std::move(headers);
    });
}

void WebSocketClient::open()
{
    postToConnection(m_connection->core, [connection = m_connection] { connection->start(); });
}

void WebSocketClient::close(int code, std::string reason)
{
    postToConnection(
        m_connection->core, [connection = m_connection, code, reason = std::move(reason)]() mutable {
            connection->closeNow(code, std::move(reason));
        });
}

void WebSocketClient::sendText(std::string text)
{
    postToConnection(m_connection->core, [connection = m_connection, text = std::move(text)]() mutable {
        connection->enqueue(true, std::move(text));
    });
}

void WebSocketClient::sendBinary(std::string bytes)
{
    postToConnection(m_connection->core, [connection = m_connection, bytes = std::move(bytes)]() mutable {
        connection->enqueue(false, std::move(bytes));
    });
}

// ---- Queue ----

WebSocketQueue::WebSocketQueue()
    : m_core(std::make_shared<Core>())
{
    Core* core = m_core.get();
    // A raw Core pointer is captured; m_core outlives the thread because the destructor joins it.
    core->thread = std::thread([core] {
        setThreadName("com.vesko.jsthread");
        core->io.run();
    });
    // isCurrent compares against this.
    core->threadId = core->thread.get_id();
}

WebSocketQueue::~WebSocketQueue()
{
    // Setting stopped under the mutex ensures nothing is posted after this point. Stopping and
    // joining the thread means the loop and abandon cannot race. The final poll runs the cancelled
    // handlers, so none keeps its connection alive.
    std::vector<std::weak_ptr<Closable>> connections;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->stopped = true;
        connections.swap(m_core->connections);
    }
    m_core->guard.reset();
    m_core->io.stop();
    if (m_core->thread.joinable())
        m_core->thread.join();
    // With the thread gone, end what is still open here (its delegate gets its failure on this
    // thread), then let the handlers of the cancelled operations run once, so that none keeps
    // its connection alive.
    for (auto& weak : connections) {
        if (auto connection = weak.lock())
            connection->abandon();
    }
    m_core->io.restart();
    m_core->io.poll();
}

void WebSocketQueue::post(std::function<void()> function)
{
    // Empty functions are not posted.
    if (function)
        postToConnection(m_core, std::move(function));
}

bool WebSocketQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_core->threadId;
}

} // namespace platform
