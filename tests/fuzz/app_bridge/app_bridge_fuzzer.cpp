// The game's values at the app shell's bridge: a sequence of "pay", "reportRole", "initSdk" and
// "sendToNative" calls, each with a hostile text from the input, through the delegate and the
// maker SDK facade to a server on 127.0.0.1. Whatever the game sends, the order and role
// dictionaries keep only the keys they name, every request the server reads has a compact JSON
// object as its body, and every request is answered.
//
// The server, the SDK's settings, the facade and the delegate live for the whole run.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "app/AppDelegate.h"
#include "app/AppShellSettings.h"
#include "platform/foundation/Json.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/StatisticsSDKAPI.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzMakerServer.h"

namespace {

using platform::JsonValue;

// The keys the dictionaries may hold: those they rename the game's values to, and their constants.
const std::set<std::string> kOrderKeys = { "chl_uid", "cp_orderid", "server_id", "server_name", "role_id",
    "role_name", "role_balance", "role_level", "vip_level", "party_name", "amount", "coin", "goods_id",
    "goods_name", "goods_num", "goods_desc", "extra" };
const std::set<std::string> kRoleKeys = { "type", "server_id", "server_name", "role_id", "role_name",
    "role_level", "role_time", "vip_level", "party_id", "party_name", "role_gender", "role_power",
    "role_balance", "party_roleid", "party_rolename", "profession", "profession_id", "friendlist" };

void checkKeys(const JsonValue& dictionary, const std::set<std::string>& allowed)
{
    VESKO_FUZZ_CHECK(dictionary.isObject());
    for (const auto& [key, value] : dictionary.members())
        VESKO_FUZZ_CHECK(allowed.count(key) == 1);
}

// What the delegate turns the game's text into: a JSON object, else an empty one.
JsonValue gameObject(std::string_view text)
{
    auto parsed = JsonValue::parse(text);
    return parsed && parsed->isObject() ? *parsed : JsonValue::object();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vesko;
    static fuzz::FuzzSdkEnvironment* environment = new fuzz::FuzzSdkEnvironment("vesko-fuzz-app-bridge");
    static StatisticsSDKAPI* facade = new StatisticsSDKAPI();
    static AppDelegate* delegate = new AppDelegate(AppShellSettings {}, *facade);

    fuzz::FuzzInput input(data, size);
    // At most eight calls per input, each with a text of up to 255 bytes (the last takes the rest).
    for (int calls = 0; calls < 8 && input.remaining() > 0; ++calls) {
        const uint8_t call = input.byte();
        const size_t length = input.byte();
        const std::string value(calls == 7 ? input.rest() : input.take(length));
        switch (call % 4) {
        case 0:
            checkKeys(AppDelegate::orderDictionary(gameObject(value)), kOrderKeys);
            delegate->pay(value);
            break;
        case 1:
            checkKeys(AppDelegate::roleDictionary(gameObject(value)), kRoleKeys);
            delegate->reportRole(value);
            break;
        case 2:
            (void)redactText(value);
            delegate->initSdk();
            break;
        default:
            // The message goes back to the game whole; only its log line is redacted.
            (void)redactText(value);
            break;
        }
    }
    VESKO_FUZZ_CHECK(fuzz::FuzzSdkEnvironment::answerPendingRequests());
    for (const std::string& body : environment->server.takeBodies()) {
        auto parsed = JsonValue::parse(body);
        VESKO_FUZZ_CHECK(parsed && parsed->isObject());
    }
    return 0;
}
