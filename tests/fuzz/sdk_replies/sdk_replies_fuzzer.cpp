// The maker server's replies as the SDK's network client and the facade's handlers read them:
// the status, content type and body (or, with one control bit, the whole raw reply) come from
// the input and are served on 127.0.0.1. A plain request runs exactly one of its blocks, success
// only for a 2xx JSON document; the order, role and start handlers take any reply without
// crashing, and every request is answered.
//
// The server, the SDK's settings and the facade live for the whole run; each input is one
// request and the requests its reply leads to.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/StatisticsSDKAPI.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzMakerServer.h"

namespace {

using platform::JsonValue;

constexpr int kStatuses[] = { 200, 201, 299, 204, 301, 400, 404, 500 };
const char* const kContentTypes[]
    = { "application/json", "application/json; charset=utf-8", "text/json", "TEXT/PLAIN ", "text/html", "" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vesko;
    static fuzz::FuzzSdkEnvironment* environment = new fuzz::FuzzSdkEnvironment("vesko-fuzz-sdk-replies");
    static StatisticsSDKAPI* facade = new StatisticsSDKAPI();

    fuzz::FuzzInput input(data, size);
    const uint8_t control = input.byte();
    const int status = kStatuses[control % std::size(kStatuses)];
    const char* contentType = kContentTypes[(control >> 3) % std::size(kContentTypes)];
    const bool raw = (control & 0x40) != 0;
    const uint8_t call = input.byte() % 4;
    const std::string_view body = input.rest();
    environment->server.setReply(
        raw ? std::string(body) : fuzz::RawReplyServer::response(status, contentType, body));

    int successes = 0;
    int failures = 0;
    switch (call) {
    case 0:
        QZNetWorkManager::shareManager().post(
            "/v1/game/check?", JsonValue::object(), nullptr,
            [&](const JsonValue& reply) {
                ++successes;
                VESKO_FUZZ_CHECK(reply.isObject() || reply.isArray());
            },
            [&](const std::optional<JsonValue>& reply) {
                ++failures;
                VESKO_FUZZ_CHECK(!reply || reply->isObject() || reply->isArray());
            });
        break;
    case 1: {
        JsonValue order = JsonValue::object();
        order.set("cp_orderid", "order-1");
        order.set("amount", "6");
        facade->doCreateOrderNo(order);
        break;
    }
    case 2: {
        JsonValue role = JsonValue::object();
        role.set("role_id", "7");
        facade->doRoleReport(role);
        break;
    }
    default:
        facade->addQZAppId("", "", "");
        break;
    }
    VESKO_FUZZ_CHECK(fuzz::FuzzSdkEnvironment::answerPendingRequests());
    if (call == 0) {
        VESKO_FUZZ_CHECK(successes + failures == 1);
        // Only a 2xx reply of an accepted type is a success.
        if (successes == 1 && !raw)
            VESKO_FUZZ_CHECK(status >= 200 && status <= 299);
    }
    environment->server.takeBodies();
    return 0;
}
