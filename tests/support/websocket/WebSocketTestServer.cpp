/*
 * Runs a blocking Beast WebSocket server for tests. start binds a listener on a port the system
 * picks and starts an accept thread, which hands each accepted connection's descriptor to its own
 * session thread. Each session reads the HTTP upgrade request, records its target and headers, and
 * answers the handshake, adding a subprotocol for some paths. It then plays the scripted behaviour
 * for its path, or echoes. State holds the io_context, TLS context and acceptor, and under one
 * mutex the live descriptors, session threads and everything the getters read. stop ends the
 * accept loop, shuts every live connection so that blocked sessions return, and joins all threads.
 */
#include "tests/support/websocket/WebSocketTestServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <sys/socket.h>

#include "tests/support/net/TestCertificates.h"

namespace vesko::test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Kept behind a pointer so the header needs no Boost. The vectors after mutex are written by
// session threads and read by the getters, so every access holds mutex. closeCodes and
// closeReasons are pushed under one lock, so their entries stay paired by index.
struct WebSocketTestServer::State {
    asio::io_context io;
    ssl::context tls { ssl::context::tls_server };
    tcp::acceptor acceptor { io };
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    std::vector<int> liveSockets;
    std::vector<std::thread> sessions;
    std::vector<int> closeCodes;
    std::vector<std::string> closeReasons;
    std::vector<std::string> targets;
    std::vector<std::vector<std::pair<std::string, std::string>>> headers;
};

namespace {

// The subprotocol the server answers with for `target`, from the offered list.
std::string chosenProtocol(const std::string& target, const http::request<http::string_body>& request)
{
    // "/stray" answers "stray" even when nothing was offered. "/pick" takes the last
    // comma-separated entry, so "a, b" gives "b" once the leading space is trimmed. Every other
    // path gets an empty string, which accept treats as no subprotocol.
    if (target == "/stray")
        return "stray";
    if (target != "/pick")
        return {};
    std::string offered(request[http::field::sec_websocket_protocol]);
    size_t comma = offered.rfind(',');
    std::string last = comma == std::string::npos ? offered : offered.substr(comma + 1);
    // Only leading spaces are trimmed, and an offer with no comma is returned whole.
    while (!last.empty() && last.front() == ' ')
        last.erase(0, 1);
    return last;
}

template <typename Stream>
void accept(Stream& ws, const http::request<http::string_body>& request, beast::error_code& ec)
{
    std::string protocol = chosenProtocol(std::string(request.target()), request);
    // The decorator must be set before accept, because it edits the response that accept writes.
    if (!protocol.empty()) {
        ws.set_option(websocket::stream_base::decorator([protocol](websocket::response_type& response) {
            response.set(http::field::sec_websocket_protocol, protocol);
        }));
    }
    ws.accept(request, ec);
}

template <typename Stream>
void runSession(Stream& ws, const std::string& target, std::mutex& mutex, std::vector<int>& closeCodes,
    std::vector<std::string>& closeReasons)
{
    beast::error_code ec;
    // Messages up to 64 MiB (1 << 26 bytes) are read before a read fails.
    ws.read_message_max(size_t(64) << 20);
    beast::flat_buffer buffer;
    // Shutting the TCP connection right after the message means the client sees the text and then
    // end of stream, with no close frame.
    if (target == "/drop") {
        ws.text(true);
        ws.write(asio::buffer(std::string("bye")), ec);
        beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both, ec);
        return;
    }
    if (target == "/closedrop") {
        // A close frame (4001 "bye") written straight to the connection, which is then dropped
        // without waiting for the client's answer.
        ws.text(true);
        ws.write(asio::buffer(std::string("bye")), ec);
        const unsigned char frame[] = { 0x88, 5, 0x0f, 0xa1, 'b', 'y', 'e' };
        asio::write(beast::get_lowest_layer(ws), asio::buffer(frame, sizeof frame), ec);
        beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both, ec);
        return;
    }
    // For "/nocode" the reason stays default-constructed, so the close frame goes out without a
    // code.
    if (target == "/bye" || target == "/normal" || target == "/nocode") {
        websocket::close_reason reason;
        if (target == "/bye") {
            ws.text(true);
            ws.write(asio::buffer(std::string("bye")), ec);
            reason.code = static_cast<websocket::close_code>(4001);
            reason.reason = "done";
        } else if (target == "/normal") {
            reason.code = websocket::close_code::normal;
        }
        ws.close(reason, ec);
        // Read until the client's answer to the close ends the handshake.
        while (!ec)
            ws.read(buffer, ec);
        return;
    }
    // The code is kept when the close frame arrives, before the answering close goes out, so a
    // client that has seen its close finish finds the code here.
    ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
        // The callback also fires for ping and pong frames, which are ignored.
        if (kind != websocket::frame_type::close)
            return;
        std::lock_guard lock(mutex);
        closeCodes.push_back(ws.reason().code);
        closeReasons.emplace_back(ws.reason().reason.c_str());
    });
    // Each message is written back with the same text or binary kind. The loop ends on any read or
    // write error, including the one reported once the client's close has been answered.
    while (true) {
        ws.read(buffer, ec);
        if (ec)
            return;
        ws.text(ws.got_text());
        ws.write(buffer.data(), ec);
        if (ec)
            return;
        // The buffer is emptied so that the next read does not append to the message just echoed.
        buffer.consume(buffer.size());
    }
}

// Header names are kept as sent, and receivedHeader compares them without regard to case.
std::vector<std::pair<std::string, std::string>> fieldsOf(const http::request<http::string_body>& request)
{
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& field : request)
        fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
    return fields;
}

} // namespace

// The TLS context is loaded only when certificates are given. Asio's overloads without an
// error_code throw if a file cannot be loaded. m_secure selects wss in url and the TLS handshake
// in serve.
WebSocketTestServer::WebSocketTestServer(const TestCertificates* certificates, std::string address)
    : m_state(std::make_unique<State>())
    , m_address(std::move(address))
    , m_secure(certificates != nullptr)
{
    if (certificates) {
        m_state->tls.use_certificate_chain_file(certificates->serverCertPath());
        m_state->tls.use_private_key_file(certificates->serverKeyPath(), ssl::context::pem);
    }
}

// Stopping here joins every thread before State is freed, because destroying a joinable
// std::thread terminates the program.
WebSocketTestServer::~WebSocketTestServer()
{
    stop();
}

bool WebSocketTestServer::start()
{
    beast::error_code ec;
    // Port 0 lets the system pick a free port, which is read back below. Text that is not an
    // address returns false before any thread starts.
    tcp::endpoint endpoint(asio::ip::make_address(m_address, ec), 0);
    if (ec)
        return false;
    m_state->acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        m_state->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_state->acceptor.bind(endpoint, ec);
    if (!ec)
        m_state->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return false;
    m_port = m_state->acceptor.local_endpoint().port();
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void WebSocketTestServer::stop()
{
    // exchange makes stop run once, so the destructor after an explicit stop returns at once.
    if (m_state->stopping.exchange(true))
        return;
    ::shutdown(m_state->acceptor.native_handle(), SHUT_RDWR);
    // The listening socket was shut just above, which makes the blocking accept return with an
    // error. Since stopping is already set, the loop exits.
    if (m_acceptor.joinable())
        m_acceptor.join();
    // The threads are swapped out under the lock and joined after it is released. Sessions take
    // the same mutex to record closes and in forget, so joining while holding it could deadlock.
    std::vector<std::thread> sessions;
    {
        std::lock_guard lock(m_state->mutex);
        // Shutting each live connection wakes sessions that are blocked in a read.
        for (int fd : m_state->liveSockets)
            ::shutdown(fd, SHUT_RDWR);
        sessions.swap(m_state->sessions);
    }
    for (std::thread& session : sessions)
        session.join();
    beast::error_code ignored;
    m_state->acceptor.close(ignored);
}

std::string WebSocketTestServer::url(std::string_view path) const
{
    return std::string(m_secure ? "wss://" : "ws://") + m_address + ":" + std::to_string(m_port)
        + std::string(path);
}

std::vector<int> WebSocketTestServer::receivedCloseCodes() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->closeCodes;
}

std::vector<std::string> WebSocketTestServer::receivedCloseReasons() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->closeReasons;
}

std::string WebSocketTestServer::receivedHeader(size_t index, std::string_view name) const
{
    std::lock_guard lock(m_state->mutex);
    // An index past the recorded handshakes gives an empty string, the same as a missing header.
    // When a name repeats, the first match wins.
    if (index >= m_state->headers.size())
        return {};
    for (const auto& [field, value] : m_state->headers[index]) {
        if (beast::iequals(field, beast::string_view(name.data(), name.size())))
            return value;
    }
    return {};
}

std::vector<std::string> WebSocketTestServer::receivedTargets() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->targets;
}

void WebSocketTestServer::acceptLoop()
{
    while (!m_state->stopping) {
        tcp::socket socket(m_state->io);
        beast::error_code ec;
        m_state->acceptor.accept(socket, ec);
        if (ec || m_state->stopping)
            return;
        // release takes the descriptor out of this socket, so the socket's destructor does not
        // close it. serve then wraps it in a new socket.
        int fd = socket.release(ec);
        if (ec)
            continue;
        // The descriptor and thread are registered under one lock. stop joins this thread before
        // taking the lock, so it sees every session.
        std::lock_guard lock(m_state->mutex);
        m_state->liveSockets.push_back(fd);
        m_state->sessions.emplace_back([this, fd] { serve(fd); });
    }
}

void WebSocketTestServer::keepRequest(
    std::string target, std::vector<std::pair<std::string, std::string>> headers)
{
    std::lock_guard lock(m_state->mutex);
    m_state->targets.push_back(std::move(target));
    m_state->headers.push_back(std::move(headers));
}

void WebSocketTestServer::serve(int fd)
{
    beast::error_code ec;
    tcp::socket socket(m_state->io);
    socket.assign(tcp::v4(), fd, ec);
    // Forgotten while its socket is still open, so that stop never shuts down a reused number.
    auto forget = [&] {
        std::lock_guard lock(m_state->mutex);
        std::erase(m_state->liveSockets, fd);
    };
    if (ec)
        return;
    // Silent mode discards bytes until the peer closes or stop shuts the socket, so the client
    // never gets a handshake answer.
    if (m_silent) {
        char byte;
        while (::recv(fd, &byte, 1, 0) > 0) { }
        forget();
    } else if (m_secure) {
        websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(socket), m_state->tls);
        // TLS is negotiated first, and the upgrade request is then read through the encrypted
        // stream.
        ws.next_layer().handshake(ssl::stream_base::server, ec);
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        if (!ec)
            http::read(ws.next_layer(), buffer, request, ec);
        // Kept before the answer goes: a client that hears it may look at once.
        if (!ec)
            keepRequest(std::string(request.target()), fieldsOf(request));
        if (!ec)
            accept(ws, request, ec);
        if (!ec)
            runSession(ws, std::string(request.target()), m_state->mutex, m_state->closeCodes,
                m_state->closeReasons);
        // forget runs before ws is destroyed and closes the descriptor, so the number is never in
        // liveSockets after it can be reused.
        forget();
    } else {
        websocket::stream<tcp::socket> ws(std::move(socket));
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(ws.next_layer(), buffer, request, ec);
        // Kept before the answer goes: a client that hears it may look at once.
        if (!ec)
            keepRequest(std::string(request.target()), fieldsOf(request));
        if (!ec)
            accept(ws, request, ec);
        if (!ec)
            runSession(ws, std::string(request.target()), m_state->mutex, m_state->closeCodes,
                m_state->closeReasons);
        forget();
    }
}

} // namespace vesko::test
