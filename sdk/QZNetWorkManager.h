#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

namespace platform {
class UrlSession;
class View;
} // namespace platform

// The maker SDK's one door to the maker server: signed JSON POSTs whose replies
// {"code", "msg", "data"} come back on the main thread. The client gives no meaning to a
// reply's "code": that is the caller's business.
class QZNetWorkManager {
public:
    using Success = std::function<void(const platform::JsonValue& reply)>;
    // The reply as decoded when only its status was refused; nullopt otherwise.
    using Failure = std::function<void(const std::optional<platform::JsonValue>& reply)>;

    enum class AesOperation { Encrypt = 0, Decrypt = 1 };

    static QZNetWorkManager& shareManager();

    QZNetWorkManager();
    ~QZNetWorkManager();
    QZNetWorkManager(const QZNetWorkManager&) = delete;
    QZNetWorkManager& operator=(const QZNetWorkManager&) = delete;

    // Sends the private parameters as a compact JSON body to the server's base address + path,
    // with the signed public parameters as the query. Returns at once; exactly one of the
    // blocks runs later on the main thread. The view is not used. Main thread.
    void post(std::string_view path, const platform::JsonValue& privateParame, const platform::View* toView,
        Success success, Failure failue);

    // The query of the parameters: "/" before the first pair, "&" before the others, keys and
    // values percent-encoded (unreserved characters stay as they are).
    static std::string TolvarbuildParams(const platform::JsonValue& params);
    static std::string convertToJsonData(const platform::JsonValue& object);
    // Turns the "\u" escapes of a JSON text into the characters they stand for, and the four
    // characters "\r\n" into a line feed; for log lines only.
    static std::string replaceUnicode(std::string_view text);

    // Whether the text is a base address requests may go to: an https origin, or an http one
    // on a loopback host; no path, query, fragment or user part.
    static bool isAcceptableBaseAddress(std::string_view address);

    // AES-128-CBC with PKCS#7 padding; key and IV are texts of at most 16 bytes, zero-padded.
    static std::optional<std::string> AES128operation(
        AesOperation operation, std::string_view data, std::string_view key, std::string_view iv);
    static std::string dencode(std::string_view base64);
    static std::string encodeBase64Data(std::string_view data);
    static std::string convertDataToHexStr(std::string_view data);
    static std::string base64EncodeString(std::string_view text);

    // Requests still in flight.
    size_t pendingCount() const;

    class Request;

private:
    void finish(Request* request);

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Request>> m_requests; // under m_mutex
    // Declared last, so that it is destroyed first: its network thread stops before the
    // requests it may still be talking to go away.
    std::unique_ptr<platform::UrlSession> m_session;
};
