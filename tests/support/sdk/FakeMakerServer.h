#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/net/LocalHttpServer.h"

namespace vesko::test {

// A stand-in for the maker's server on 127.0.0.1 (a port chosen at run time; plain http, or
// https with the server certificate of a TestCertificates set). It
// checks every POST under "/v1/" as the real server would (signature over the query's public
// parameters with the channel key, JSON content type, a Content-Length that matches the body,
// a compact JSON body), records it, and answers per path: a canned reply, a per-test handler,
// or {"code":1,"msg":"ok","data":{}}. A request that fails a check gets
// {"code":-1,"msg":<what failed>} with status 200, like the real server's refusals.
// GET /icons/<name>.png answers a small PNG.
class FakeMakerServer {
public:
    struct Reply {
        int status = 200;
        std::string contentType = "application/json";
        std::string body = R"({"code":1,"msg":"ok","data":{}})";
        // Waited before answering (keep it short: stopping the server waits for it).
        double delaySeconds = 0;
    };

    struct Request {
        std::string path; // without the query
        std::string rawQuery; // as sent
        // The decoded query pairs (percent escapes decoded, "+" kept as "+").
        std::map<std::string, std::string> query;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
        bool signatureValid = false;
        // Empty when every check passed.
        std::string problem;
    };

    explicit FakeMakerServer(std::string channelKey);
    FakeMakerServer(std::string channelKey, const TestCertificates& certificates);
    ~FakeMakerServer();
    FakeMakerServer(const FakeMakerServer&) = delete;
    FakeMakerServer& operator=(const FakeMakerServer&) = delete;

    bool start();
    // "http://127.0.0.1:<port>" (or https), the server's base address.
    std::string baseAddress() const;
    std::string iconUrl(std::string_view name) const;

    // Replies for a path such as "/v1/game/init" (without the "?").
    void setReply(const std::string& path, Reply reply);
    void setHandler(const std::string& path, std::function<Reply(const Request&)> handler);
    // A reply with the given JSON body and status 200.
    static Reply json(std::string body);

    std::vector<Request> requests() const;
    size_t requestCount() const;
    std::optional<Request> lastRequest(std::string_view path) const;

    // The reference signature: MD5 (lower-case hex) of "k=v&...&appkey=<key>" over the pairs
    // other than "sign", sorted by key bytes.
    static std::string expectedSignature(
        const std::map<std::string, std::string>& query, std::string_view channelKey);
    // A PNG of width x height pixels of one RGBA colour.
    static std::string solidPng(uint32_t width, uint32_t height, uint32_t rgba);

private:
    void install();
    void handlePost(const httplib::Request& request, httplib::Response& response);

    std::string m_channelKey;
    std::unique_ptr<LocalHttpServer> m_http;
    mutable std::mutex m_mutex;
    std::map<std::string, std::function<Reply(const Request&)>> m_handlers;
    std::vector<Request> m_requests;
};

} // namespace vesko::test
