/*
 * Runs a local HTTP or HTTPS server that plays the maker's API for SDK tests. The constructors
 * install two routes before start(). POSTs under /v1/ go to handlePost, which parses and checks
 * each request and records it under the mutex. It then answers with a refusal, the handler set for
 * the path, or the default Reply. Icon GETs answer a generated PNG. Tests set handlers and read
 * requests from their own thread while server threads append, so m_handlers and m_requests are
 * only touched with m_mutex held.
 */
#include "tests/support/sdk/FakeMakerServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <openssl/evp.h>
#include <thread>
#include <zlib.h>

#include "platform/foundation/Json.h"

namespace vesko::test {

namespace {

std::optional<std::string> percentDecode(std::string_view text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two hex digits after it: "a%2" fails because only one character follows, and
        // "%zz" fails because z is not a hex digit.
        if (i + 2 >= text.size() || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0)
            return std::nullopt;
        // The first digit is shifted into the upper four bits, so "%41" gives the byte 0x41.
        out += static_cast<char>(hex(text[i + 1]) << 4 | hex(text[i + 2]));
        i += 2;
    }
    return out;
}

std::string md5Hex(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Each digest byte becomes two lower-case digits, high nibble first, so the byte 0x3a gives
    // "3a".
    for (unsigned int i = 0; i < size; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

void appendBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// Lays out one PNG chunk: the data length as four big-endian bytes, the four-letter type, the
// data, then a CRC-32 computed over type and data together.
void appendChunk(std::string& png, const char type[4], const std::string& data)
{
    appendBigEndian(png, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    appendBigEndian(
        png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

} // namespace

FakeMakerServer::FakeMakerServer(std::string channelKey)
    : m_channelKey(std::move(channelKey))
    , m_http(std::make_unique<LocalHttpServer>())
{
    install();
}

FakeMakerServer::FakeMakerServer(std::string channelKey, const TestCertificates& certificates)
    : m_channelKey(std::move(channelKey))
    , m_http(std::make_unique<LocalHttpServer>(certificates))
{
    install();
}

void FakeMakerServer::install()
{
    // Any path under /v1/ matches, so handlePost also checks and records requests to paths that
    // have no handler.
    m_http->routes().Post(R"(/v1/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        handlePost(request, response);
    });
    m_http->routes().Get(
        R"(/icons/[A-Za-z0-9_-]+\.png)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(solidPng(4, 4, 0xFF8800FF), "image/png");
        });
}

// Stops the server before the members are destroyed, since the route callbacks capture this.
FakeMakerServer::~FakeMakerServer()
{
    m_http->stop();
}

bool FakeMakerServer::start()
{
    return m_http->start();
}

std::string FakeMakerServer::baseAddress() const
{
    return m_http->url("");
}

std::string FakeMakerServer::iconUrl(std::string_view name) const
{
    return m_http->url("/icons/" + std::string(name) + ".png");
}

void FakeMakerServer::setReply(const std::string& path, Reply reply)
{
    // The reply is captured by value and copied out for each request; a later call for the same
    // path replaces it.
    setHandler(path, [reply](const Request&) { return reply; });
}

void FakeMakerServer::setHandler(const std::string& path, std::function<Reply(const Request&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[path] = std::move(handler);
}

FakeMakerServer::Reply FakeMakerServer::json(std::string body)
{
    Reply reply;
    reply.body = std::move(body);
    return reply;
}

std::vector<FakeMakerServer::Request> FakeMakerServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller can read it while server threads keep appending.
    return m_requests;
}

size_t FakeMakerServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

std::optional<FakeMakerServer::Request> FakeMakerServer::lastRequest(std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    // Scans from the newest, so the latest request to that path is returned.
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
        if (it->path == path)
            return *it;
    }
    return std::nullopt;
}

std::string FakeMakerServer::expectedSignature(
    const std::map<std::string, std::string>& query, std::string_view channelKey)
{
    std::string text;
    for (const auto& [key, value] : query) { // std::map orders keys by their bytes
        if (key == "sign")
            continue;
        if (!text.empty())
            text += '&';
        text += key + "=" + value;
    }
    // For the query a=1, b=2, sign=x and key K, the signed text is "a=1&b=2&appkey=K", and its MD5
    // hex is the expected value.
    text += "&appkey=" + std::string(channelKey);
    return md5Hex(text);
}

void FakeMakerServer::handlePost(const httplib::Request& http, httplib::Response& response)
{
    Request request;
    request.path = http.path;
    size_t question = http.target.find('?');
    request.rawQuery = question == std::string::npos ? std::string() : http.target.substr(question + 1);
    request.body = http.body;
    // Names are lower-cased for lookups such as "content-type"; of two headers that differ only in
    // case, the one read later is kept.
    for (const auto& [name, value] : http.headers) {
        std::string lower = name;
        std::transform(
            lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        request.headers[lower] = value;
    }

    std::string problem;
    std::string_view rest = request.rawQuery;
    // Splits the raw query on '&' and each pair at its first '='; for example "a=1&b=x%3Dy" yields
    // a=1 and b=x=y.
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        size_t equals = pair.find('=');
        auto key = percentDecode(pair.substr(0, equals));
        auto value
            = percentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        // A pair with no '=' (such as the empty pair in "a=1&&b=2") or with a bad escape is
        // skipped, but it marks the request malformed.
        if (!key || !value || equals == std::string_view::npos) {
            problem = "malformed query pair";
            continue;
        }
        // A repeated key is flagged, and its later value replaces the earlier one.
        if (request.query.count(*key))
            problem = "repeated query key " + *key;
        request.query[*key] = *value;
    }
    auto sign = request.query.find("sign");
    // The sign value is compared with the signature of all the other decoded pairs, and a missing
    // sign fails.
    request.signatureValid
        = sign != request.query.end() && sign->second == expectedSignature(request.query, m_channelKey);
    // Each failing check overwrites problem, so when several checks fail only the last one's
    // message is reported.
    if (!request.signatureValid)
        problem = "bad signature";
    if (request.headers["content-type"] != "application/json")
        problem = "content type is not application/json";
    // A missing Content-Length header reads as empty and never matches, not even for an empty
    // body.
    if (request.headers["content-length"] != std::to_string(request.body.size()))
        problem = "Content-Length does not match the body";
    if (!platform::JsonValue::parse(request.body))
        problem = "the body is not JSON";
    // Any space or newline counts, including one inside a JSON string.
    if (request.body.find_first_of(" \n") != std::string::npos)
        problem = "the body is not compact";
    request.problem = problem;

    std::function<Reply(const Request&)> handler;
    {
        std::lock_guard lock(m_mutex);
        // Every request is recorded, whether or not it passed the checks.
        m_requests.push_back(request);
        auto it = m_handlers.find(request.path);
        if (it != m_handlers.end())
            handler = it->second;
    }
    Reply reply;
    // A failed check sends the refusal with the default status 200 and never reaches the handler;
    // a path with no handler gets the default Reply body.
    if (!problem.empty()) {
        platform::JsonValue refusal = platform::JsonValue::object();
        refusal.set("code", -1);
        refusal.set("msg", problem);
        reply.body = refusal.serialize();
    } else if (handler) {
        reply = handler(request);
    }
    // The sleep holds this server thread but not the lock.
    if (reply.delaySeconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(reply.delaySeconds));
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
}

std::string FakeMakerServer::solidPng(uint32_t width, uint32_t height, uint32_t rgba)
{
    std::string rows;
    for (uint32_t y = 0; y < height; ++y) {
        // Each scanline starts with its filter-type byte, so a 4x4 image has 4 rows of 1 + 16
        // bytes, 68 bytes before compression.
        rows += '\0'; // filter: none
        for (uint32_t x = 0; x < width; ++x)
            appendBigEndian(rows, rgba);
    }
    // compress writes a zlib stream, the form PNG's IDAT data takes. compressBound sizes the
    // buffer for the worst case, and packedSize is then cut to the bytes actually written.
    uLongf packedSize = compressBound(rows.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
        reinterpret_cast<const Bytef*>(rows.data()), rows.size());
    packed.resize(packedSize);

    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += '\x08'; // bits per channel
    header += '\x06'; // RGBA
    header += std::string(3, '\0'); // compression, filter, interlace
    // The fixed eight-byte PNG signature, followed by the header, image-data and end chunks in the
    // order PNG requires.
    std::string png = "\x89PNG\r\n\x1a\n";
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

} // namespace vesko::test
