#pragma once

#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vesko::test {

class TestCertificates;

// An HTTP or HTTPS server on 127.0.0.1 at a port chosen at run time, for tests. Add handlers with
// routes() before start(); every request is counted per path, and its headers are kept.
class LocalHttpServer {
public:
    LocalHttpServer();
    // HTTPS with the server certificate of the given set.
    explicit LocalHttpServer(const TestCertificates& certificates);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& routes() { return *m_server; }
    bool start();
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or https) followed by the path.
    std::string url(std::string_view path) const;

    int hits(const std::string& path) const;
    int totalHits() const;
    // The headers of the last request for the path (names as sent); empty when none came.
    httplib::Headers lastHeaders(const std::string& path) const;
    std::string lastHeader(const std::string& path, const std::string& name) const;

private:
    void install();
    void shutDownAcceptedConnections() const;

    std::unique_ptr<httplib::Server> m_server;
    bool m_https = false;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_hits;
    int m_total = 0;
    std::map<std::string, httplib::Headers> m_headers;
};

} // namespace vesko::test
