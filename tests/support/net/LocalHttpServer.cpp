#include "tests/support/net/LocalHttpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>

#include "tests/support/net/TestCertificates.h"

namespace vesko::test {

LocalHttpServer::LocalHttpServer()
    : m_server(std::make_unique<httplib::Server>())
{
    install();
}

LocalHttpServer::LocalHttpServer(const TestCertificates& certificates)
    : m_server(std::make_unique<httplib::SSLServer>(
        certificates.serverCertPath().c_str(), certificates.serverKeyPath().c_str()))
    , m_https(true)
{
    install();
}

LocalHttpServer::~LocalHttpServer()
{
    stop();
}

void LocalHttpServer::install()
{
    // Stopping waits for idle kept-alive connections to time out; keep that short (whole
    // seconds only). stop() also wakes them at once, see shutDownAcceptedConnections().
    m_server->set_keep_alive_timeout(1);
    // A client on a loaded machine may take seconds between connecting and sending its TLS hello
    // (loading its trusted certificates comes in between) or its request; the library's 5 s give
    // up on it and the test sees a dropped connection.
    m_server->set_read_timeout(60);
    m_server->set_tcp_nodelay(true);
    m_server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        ++m_hits[request.path];
        ++m_total;
        m_headers[request.path] = request.headers;
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

bool LocalHttpServer::start()
{
    if (!m_server->is_valid())
        return false;
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        return false;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    for (int i = 0; i < 500 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return m_server->is_running();
}

void LocalHttpServer::stop()
{
    if (m_thread.joinable()) {
        m_server->stop();
        shutDownAcceptedConnections();
        m_thread.join();
    }
}

void LocalHttpServer::shutDownAcceptedConnections() const
{
    // The server's workers wait out the keep-alive timeout on idle connections (the library gives
    // no way to wake them), and stopping joins them: a second per test that leaves a client's
    // connection open. The accepted sockets are found among the process's descriptors by their
    // local address, which only this server's side of its connections has (clients in this
    // process have it as their peer); shutting them down makes each waiting worker see the end
    // of its connection now. The listening socket is closed already by then.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local {};
        socklen_t length = sizeof(local);
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || length != sizeof(local)
            || local.sin_family != AF_INET || ntohs(local.sin_port) != m_port
            || local.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
            continue;
        sockaddr_in peer {};
        length = sizeof(peer);
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
            ::shutdown(fd, SHUT_RDWR);
    }
}

std::string LocalHttpServer::url(std::string_view path) const
{
    return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port)
        + std::string(path);
}

int LocalHttpServer::hits(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_hits.find(path);
    return it == m_hits.end() ? 0 : it->second;
}

int LocalHttpServer::totalHits() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

httplib::Headers LocalHttpServer::lastHeaders(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_headers.find(path);
    return it == m_headers.end() ? httplib::Headers {} : it->second;
}

std::string LocalHttpServer::lastHeader(const std::string& path, const std::string& name) const
{
    auto headers = lastHeaders(path);
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

} // namespace vesko::test
