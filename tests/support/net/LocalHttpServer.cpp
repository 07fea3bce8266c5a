#include "tests/support/net/LocalHttpServer.h"

#include <chrono>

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
    // Stopping waits for idle kept-alive connections to time out; keep that short.
    m_server->set_keep_alive_timeout(1);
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
        m_thread.join();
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
