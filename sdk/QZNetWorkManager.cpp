/*
 * Sends the maker server's POST requests and holds the helpers they use. post checks the channel
 * key and the base address, then builds a URL from the percent-encoded public parameters and a
 * compact JSON body. It hands a Request to the URL session, and the manager owns each Request in
 * m_requests until its didComplete calls finish. The Request gathers status, content type and body
 * from the session, judges the reply once, and queues exactly one of the caller's blocks on the
 * main thread. The static helpers cover query building, log text, AES-128-CBC, Base64 and hex.
 */
#include "sdk/QZNetWorkManager.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <openssl/evp.h>

#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlSession.h"
#include "platform/sys/SystemLog.h"
#include "rt2/core/Base64.h"
#include "rt2/core/LogRedaction.h"
#include "rt2/core/Utf.h"
#include "sdk/Category/NSStringURLEncodeing.h"
#include "sdk/JsonText.h"
#include "sdk/SDKCategory.h"
#include "sdk/SDKSettings.h"

namespace {

// Replies of the maker server are small; a body beyond this is refused rather than kept.
constexpr size_t kMaxReplyBytes = 8 * 1024 * 1024;

// Lowers ASCII byte by byte; the cast to unsigned char keeps tolower defined for bytes above 127,
// which UTF-8 text may hold.
std::string lowercase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isAcceptedContentType(std::string_view header)
{
    // Only the media type counts: parameters after ";" are cut and the rest is trimmed and
    // lowered. So "Application/JSON; charset=utf-8" gives "application/json" and is accepted,
    // while a missing header leaves an empty text, which is refused.
    std::string_view type = header.substr(0, header.find(';'));
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back())))
        type.remove_suffix(1);
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front())))
        type.remove_prefix(1);
    static constexpr std::array<std::string_view, 4> accepted
        = { "application/json", "text/html", "text/json", "text/javascript" };
    std::string lower = lowercase(type);
    return std::find(accepted.begin(), accepted.end(), lower) != accepted.end();
}

// Runs the failure block with no reply on a later main-thread turn, so post never calls a block
// before it returns.
void failLater(QZNetWorkManager::Failure failure)
{
    platform::dispatchToMain([failure = std::move(failure)] {
        if (failure)
            failure(std::nullopt);
    });
}

} // namespace

// One in-flight POST: the session's delegate, which collects the reply and owns the caller's
// blocks until it queues one of them.
class QZNetWorkManager::Request final : public platform::UrlSessionDelegate {
public:
    Request(QZNetWorkManager& owner, Success success, Failure failure)
        : m_owner(owner)
        , m_success(std::move(success))
        , m_failure(std::move(failure))
    {
    }

    void didReceiveResponse(platform::UrlSessionDataTask&, const platform::UrlResponse& response) override
    {
        m_status = response.statusCode;
        // Header names are compared lowered, since HTTP ignores their case; if the header repeats,
        // the last value wins.
        for (const auto& [name, value] : response.headers) {
            if (lowercase(name) == "content-type")
                m_contentType = value;
        }
    }

    void didReceiveData(platform::UrlSessionDataTask&, const uint8_t* bytes, size_t size) override
    {
        // Once the cap is passed the flag stays set and later chunks are dropped too, so at most
        // kMaxReplyBytes are kept and the reply is refused at completion.
        if (m_tooLarge || m_body.size() + size > kMaxReplyBytes) {
            m_tooLarge = true;
            return;
        }
        m_body.append(reinterpret_cast<const char*>(bytes), size);
    }

    void didComplete(platform::UrlSessionDataTask&, const platform::UrlError& error) override
    {
        std::string problem;
        std::optional<platform::JsonValue> reply;
        bool succeeded = false;
        // Checks run in this order: transport error, oversized body, refused content type, then
        // the status and the body's shape; the first that fails names the problem.
        if (error.code != platform::UrlErrorCode::None) {
            problem = error.message;
        } else if (m_tooLarge) {
            problem = "the reply is larger than " + std::to_string(kMaxReplyBytes) + " bytes";
        } else if (!isAcceptedContentType(m_contentType)) {
            problem = "unacceptable content type \"" + m_contentType + "\" (status "
                + std::to_string(m_status) + ")";
        } else {
            auto decoded = platform::JsonValue::parse(m_body);
            bool isDocument = decoded && (decoded->isObject() || decoded->isArray());
            // A refused status still hands the decoded body to the failure block when it is a JSON
            // object or array, so the caller can read the server's message. A 2xx reply with any
            // other body fails with no reply.
            if (m_status < 200 || m_status > 299) {
                problem = "status " + std::to_string(m_status);
                if (isDocument)
                    reply = std::move(decoded);
            } else if (!isDocument) {
                problem = "the reply is not a JSON document";
            } else {
                reply = std::move(decoded);
                succeeded = true;
            }
        }
        // The blocks are moved into the main-thread task because finish deletes this object right
        // after. The log line comes after the failure block.
        platform::dispatchToMain([success = std::move(m_success), failure = std::move(m_failure),
                                     reply = std::move(reply), succeeded, problem = std::move(problem)] {
            if (succeeded) {
                if (success)
                    success(*reply);
                return;
            }
            if (failure)
                failure(reply);
            platform::systemLog("---***" + problem);
        });
        // The session makes no further call on this request: it may go now.
        m_owner.finish(this);
    }

private:
    QZNetWorkManager& m_owner;
    Success m_success;
    Failure m_failure;
    long m_status = 0;
    std::string m_contentType;
    std::string m_body;
    bool m_tooLarge = false;
};

QZNetWorkManager& QZNetWorkManager::shareManager()
{
    static QZNetWorkManager manager;
    return manager;
}

QZNetWorkManager::QZNetWorkManager()
    : m_session(std::make_unique<platform::UrlSession>())
{
}

QZNetWorkManager::~QZNetWorkManager()
{
    // Stops the session explicitly before m_requests is destroyed, so no delegate call can reach a
    // deleted Request.
    m_session.reset();
}

size_t QZNetWorkManager::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void QZNetWorkManager::finish(Request* request)
{
    // Declared before the lock, so it is destroyed after the lock is released and the Request is
    // deleted outside the mutex. A pointer that is not found leaves nothing to delete.
    std::unique_ptr<Request> done;
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(
        m_requests.begin(), m_requests.end(), [request](const auto& r) { return r.get() == request; });
    if (it != m_requests.end()) {
        done = std::move(*it);
        m_requests.erase(it);
    }
}

bool QZNetWorkManager::isAcceptableBaseAddress(std::string_view address)
{
    bool https = address.starts_with("https://");
    if (!https && !address.starts_with("http://"))
        return false;
    std::string_view authority = address.substr(https ? 8 : 7);
    // The rest must be a bare authority; a path, query, fragment, user part, space or backslash
    // refuses it.
    if (authority.empty() || authority.find_first_of("/?#@ \\") != std::string_view::npos)
        return false;
    std::string_view host = authority;
    // A bracketed IPv6 host keeps its brackets and may be followed only by a port, so "[::1]:8080"
    // gives the host "[::1]".
    if (host.front() == '[') {
        size_t close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return false;
        host = host.substr(0, close + 1);
    } else if (size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty())
        return false;
    if (https)
        return true;
    // Plain http carries the token and the signature in the clear: only to this machine.
    std::string lower = lowercase(host);
    in_addr ipv4 {};
    if (::inet_pton(AF_INET, lower.c_str(), &ipv4) == 1)
        return (ntohl(ipv4.s_addr) >> 24) == 127;
    return lower == "localhost" || lower == "[::1]";
}

void QZNetWorkManager::post(std::string_view path, const platform::JsonValue& privateParame,
    const platform::View*, Success success, Failure failue)
{
    const SDKSettings& settings = SDKSettings::current();
    // Without a channel key, or with a refused base address, nothing is sent and the failure block
    // runs later with no reply.
    if (SDKCategory::shareSingle().pf().empty()) {
        platform::systemLog("QZNetWorkManager: no channel key is set; " + std::string(path) + " not sent");
        failLater(std::move(failue));
        return;
    }
    if (!isAcceptableBaseAddress(settings.serverBaseURL)) {
        // The address is a setting kept out of the log, like the keys.
        platform::systemLog(
            "QZNetWorkManager: the server base address is not an https origin (or an http one "
            "on this machine); "
            + std::string(path) + " not sent");
        failLater(std::move(failue));
        return;
    }

    platform::JsonValue parameters = SDKCategory::getPublicParameters();
    // substr(1) drops the "/" that TolvarbuildParams puts before the first pair, so the pairs
    // follow the path directly.
    std::string query = TolvarbuildParams(parameters).substr(1);
    std::string url = settings.serverBaseURL + std::string(path) + query;
    // Logged without the server's address (a setting) and without secret values.
    std::string loggedQuery = redactQuery(query);
    std::string loggedUrl = "<server>" + std::string(path) + loggedQuery;
    platform::systemLog("post请求的URL = " + loggedUrl + "  post请求的prams = " + loggedQuery);

    std::string body = convertToJsonData(privateParame);
    platform::systemLog("url==" + loggedUrl + "\npostdata==" + replaceUnicode(redactJsonText(body)));

    platform::UrlRequest request;
    request.url = std::move(url);
    request.method = "POST";
    request.setValue("Content-Length", std::to_string(body.size()));
    request.setValue("Content-Type", "application/json");
    request.body = std::move(body);
    request.hasBody = true;
    request.timeoutSeconds = settings.requestTimeout;

    // The manager owns the Request from here. It is stored under the mutex before the task starts,
    // because its completion calls finish, which looks it up under the same mutex.
    auto owned = std::make_unique<Request>(*this, std::move(success), std::move(failue));
    Request* delegate = owned.get();
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(owned));
    }
    m_session->startDataTask(std::move(request), delegate);
}

std::string QZNetWorkManager::TolvarbuildParams(const platform::JsonValue& params)
{
    // Keys and values are percent-encoded here, while the signature covers the raw texts: a
    // model name with a space, a network name in Chinese or a token holding "+" or "&" would
    // otherwise break the URL or change its meaning.
    std::string query;
    for (const auto& [key, value] : params.members()) {
        // The first pair gets "/" and each later one "&", so two members give "/k1=v1&k2=v2", in
        // the order members() yields; values become text through SDKCategory::textOf.
        query += query.empty() ? "/" : "&";
        query += NSStringURLEncodeing::percentEncodeQueryComponent(key);
        query += '=';
        query += NSStringURLEncodeing::percentEncodeQueryComponent(SDKCategory::textOf(value));
    }
    return query;
}

std::string QZNetWorkManager::convertToJsonData(const platform::JsonValue& object)
{
    return makerCompactJson(object);
}

std::string QZNetWorkManager::replaceUnicode(std::string_view text)
{
    // Reads four hex digits of either case at the position; it returns -1 when fewer than four
    // remain or one is not a digit.
    auto hex4 = [&text](size_t at) -> int {
        if (at + 4 > text.size())
            return -1;
        int value = 0;
        for (size_t i = at; i < at + 4; ++i) {
            char c = text[i];
            int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'       ? c - 'a' + 10
                : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                             : -1;
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
            int unit = hex4(i + 2);
            if (unit >= 0) {
                uint32_t codePoint = static_cast<uint32_t>(unit);
                size_t consumed = 6;
                if (unit >= 0xD800 && unit <= 0xDBFF && i + 7 < text.size() && text[i + 6] == '\\'
                    && text[i + 7] == 'u') {
                    int low = hex4(i + 8);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        codePoint = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
                        consumed = 12;
                    }
                }
                // An unpaired surrogate has no UTF-8 form and becomes U+FFFD. An escape with bad
                // digits falls through and is copied as it stands.
                if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
                    codePoint = 0xFFFD; // a lone surrogate
                char utf8[6];
                out.append(utf8, vesko::utf8EncodeChar(codePoint, utf8));
                i += consumed - 1;
                continue;
            }
        }
        // The escaped pair written as four characters, not a real line break, becomes one line
        // feed.
        if (text.substr(i, 4) == "\\r\\n") {
            out += '\n';
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::optional<std::string> QZNetWorkManager::AES128operation(
    AesOperation operation, std::string_view data, std::string_view key, std::string_view iv)
{
    // Keys and IVs longer than 16 bytes are refused. Shorter ones are padded with zero bytes, so a
    // 10-byte key ends in six zeros.
    if (key.size() > 16 || iv.size() > 16)
        return std::nullopt;
    unsigned char keyBytes[16] = {}, ivBytes[16] = {};
    std::copy(key.begin(), key.end(), keyBytes);
    std::copy(iv.begin(), iv.end(), ivBytes);
    // The length must fit the int that EVP takes, with room left for one padding block.
    if (data.size() > static_cast<size_t>(INT32_MAX) - 16)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context)
        return std::nullopt;
    int encrypt = operation == AesOperation::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keyBytes, ivBytes, encrypt) != 1)
        return std::nullopt;
    // Encryption adds up to one 16-byte block of padding, so the buffer holds the input plus 16
    // and is then cut to the bytes actually written.
    std::string out(data.size() + 16, '\0');
    int written = 0, last = 0;
    auto* output = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(context.get(), output, &written, reinterpret_cast<const unsigned char*>(data.data()),
            static_cast<int>(data.size()))
        != 1)
        return std::nullopt;
    // On decryption this fails when the padding does not check out, for instance with a wrong key,
    // and the result is nullopt.
    if (EVP_CipherFinal_ex(context.get(), output + written, &last) != 1)
        return std::nullopt;
    out.resize(static_cast<size_t>(written + last));
    return out;
}

std::string QZNetWorkManager::dencode(std::string_view base64)
{
    return vesko::base64Decode(base64.data(), base64.size());
}

std::string QZNetWorkManager::encodeBase64Data(std::string_view data)
{
    return vesko::base64Encode(data.data(), data.size());
}

std::string QZNetWorkManager::convertDataToHexStr(std::string_view data)
{
    // Writes two lower-case digits per byte, high nibble first: 0xAB gives "ab".
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (unsigned char c : data) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string QZNetWorkManager::base64EncodeString(std::string_view text)
{
    // The same Base64 as encodeBase64Data, applied to the text's bytes.
    return encodeBase64Data(text);
}
