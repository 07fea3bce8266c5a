/*
 * Exercises QZNetWorkManager against the fake server. Each test posts through a manager the
 * fixture owns, then runs the environment's loop until the success or failure block fires. The
 * tests pin down the wire format: the signed query, the compact JSON body and the encoded query
 * values. They also cover which replies count as success, the time-out on the loop's clock,
 * refusals to send, log masking, certificate checks, and the static text and crypto helpers. SetUp
 * saves the global device info and TearDown restores it, because one test changes it.
 */
#include <gtest/gtest.h>

#include "platform/net/UrlSession.h"
#include "platform/sys/DeviceInfo.h"
#include "sdk/PreservationData.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/SDKCategory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/net/TestCertificates.h"
#include "tests/support/sdk/FakeMakerServer.h"
#include "tests/support/sdk/SdkTestEnvironment.h"

namespace {

using platform::JsonValue;
using vesko::test::FakeMakerServer;
using vesko::test::LogCapture;
using vesko::test::SdkTestEnvironment;

// What one request's blocks saw.
struct Outcome {
    int successes = 0;
    int failures = 0;
    JsonValue reply;
    // Empty when the failure brought no JSON body; set when an error status came with a JSON body.
    std::optional<JsonValue> failureReply;

    int calls() const { return successes + failures; }
};

class NetWorkManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_env = std::make_unique<SdkTestEnvironment>(m_server.baseAddress());
        // setDeviceInfo is global, so the original is kept and put back in TearDown.
        m_device = platform::deviceInfo();
    }
    void TearDown() override
    {
        platform::setDeviceInfo(m_device);
        m_env.reset();
    }

    // Posts and waits for the one completion, then lets the loop run a little longer so that
    // a second completion would show.
    Outcome post(std::string_view path, const JsonValue& body) { return finish(start(path, body)); }

    std::shared_ptr<Outcome> start(std::string_view path, const JsonValue& body)
    {
        auto outcome = std::make_shared<Outcome>();
        m_manager.post(
            path, body, nullptr,
            [outcome](const JsonValue& reply) {
                ++outcome->successes;
                outcome->reply = reply;
            },
            [outcome](const std::optional<JsonValue>& reply) {
                ++outcome->failures;
                outcome->failureReply = reply;
            });
        return outcome;
    }

    Outcome finish(const std::shared_ptr<Outcome>& outcome)
    {
        // The 0.05 s wait on a predicate that is never true only runs the loop, so a duplicate
        // completion would raise calls() above one.
        EXPECT_TRUE(m_env->loop().waitFor([&] { return outcome->calls() > 0; }));
        m_env->loop().waitFor([] { return false; }, 0.05);
        return *outcome;
    }

    FakeMakerServer m_server { SdkTestEnvironment::kChannelKey };
    std::unique_ptr<SdkTestEnvironment> m_env;
    QZNetWorkManager m_manager;
    platform::DeviceInfo m_device;
};

TEST_F(NetWorkManagerTest, SendsASignedCompactJsonPostAndHandsBackTheReply)
{
    m_server.setReply(
        "/v1/game/init", FakeMakerServer::json(R"({"code":1,"msg":"ok","data":{"game_id":7}})"));
    JsonValue body = JsonValue::object();
    body.set("role_name", "a b");
    body.set("level", 12);

    // The path ends in "?", so the query follows it at once, which the starts_with check below
    // relies on.
    Outcome outcome = post("/v1/game/init?", body);
    ASSERT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(outcome.reply["data"]["game_id"], JsonValue(7));

    auto request = m_server.lastRequest("/v1/game/init");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->problem, "");
    EXPECT_TRUE(request->signatureValid);
    // Spaces go from text values too; numbers stay numbers; the length is that of what was sent.
    EXPECT_EQ(request->body, R"({"level":12,"role_name":"ab"})");
    EXPECT_EQ(request->headers["content-length"], std::to_string(request->body.size()));
    EXPECT_EQ(request->headers["content-type"], "application/json");
    // The query starts with its first key, right after the path's "?".
    EXPECT_TRUE(request->rawQuery.starts_with("chl=1&")) << request->rawQuery;
    EXPECT_EQ(request->query["gameid"], "1001");
    EXPECT_EQ(request->query["plat"], "3");
}

TEST_F(NetWorkManagerTest, TextsThatWouldBreakTheUrlAreSignedRawAndSentEncoded)
{
    platform::DeviceInfo device = m_device;
    // The model identifier is sent as its display name, with the space encoded as %20.
    device.model = "iPhone10,4"; // "iPhone 8"
    platform::setDeviceInfo(device);
    PreservationData::saveNSStringValueWith("无服务", PreservationData::kNetMode);
    PreservationData::saveNSStringValueWith("a+b&c", PreservationData::kToken);

    Outcome outcome = post("/v1/user/login?", JsonValue::object());
    EXPECT_EQ(outcome.successes, 1);
    auto request = m_server.lastRequest("/v1/user/login");
    ASSERT_TRUE(request);
    // The signature covers the raw values while the URL carries them percent-encoded; the server's
    // check passes only if both sides signed the same raw text.
    EXPECT_TRUE(request->signatureValid) << request->problem;
    EXPECT_EQ(request->query["model"], "iPhone 8");
    EXPECT_EQ(request->query["net"], "无服务");
    EXPECT_EQ(request->query["token"], "a+b&c");
    EXPECT_NE(request->rawQuery.find("token=a%2Bb%26c&"), std::string::npos) << request->rawQuery;
    EXPECT_NE(request->rawQuery.find("model=iPhone%208&"), std::string::npos) << request->rawQuery;
    // Ordinary values go out byte for byte.
    EXPECT_NE(request->rawQuery.find("&pvn=1.0.1&"), std::string::npos) << request->rawQuery;
}

TEST_F(NetWorkManagerTest, RepliesReachTheRightBlockExactlyOnce)
{
    struct Case {
        const char* name;
        FakeMakerServer::Reply reply;
        bool success;
        std::optional<std::string> failureBody; // the decoded body the failure block gets
    };
    auto withStatus = [](int status, std::string body, std::string type = "application/json") {
        FakeMakerServer::Reply reply;
        reply.status = status;
        reply.body = std::move(body);
        reply.contentType = std::move(type);
        return reply;
    };
    // Success depends only on the status, the content type and the body being a JSON object, never
    // on "code". A refusal code still reaches the success block and is left for the caller to
    // check, as the Biz order does. text/html is accepted but text/plain is not, and a bare JSON
    // string fails.
    const Case cases[] = {
        { "code as number", FakeMakerServer::json(R"({"code":1,"msg":"ok"})"), true, {} },
        { "code as text", FakeMakerServer::json(R"({"code":"1"})"), true, {} },
        { "refusal is the caller's business", FakeMakerServer::json(R"({"code":"0"})"), true, {} },
        { "text/html is accepted", withStatus(200, R"({"code":1})", "text/html; charset=utf-8"), true, {} },
        { "error status with a JSON body", withStatus(500, R"({"code":500,"msg":"down"})"), false,
            R"({"code":500,"msg":"down"})" },
        { "error status without JSON", withStatus(502, "Bad gateway", "text/html"), false, {} },
        { "wrong content type", withStatus(200, R"({"code":1})", "text/plain"), false, {} },
        { "not JSON", withStatus(200, "{code:1", "application/json"), false, {} },
        { "a bare JSON text", withStatus(200, R"("1")", "application/json"), false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.setReply("/v1/case", c.reply);
        Outcome outcome = post("/v1/case?", JsonValue::object());
        EXPECT_EQ(outcome.calls(), 1);
        EXPECT_EQ(outcome.successes, c.success ? 1 : 0);
        if (!c.success) {
            ASSERT_EQ(outcome.failureReply.has_value(), c.failureBody.has_value());
            if (c.failureBody) {
                EXPECT_EQ(outcome.failureReply->serialize(), *c.failureBody);
            }
        }
    }
    // No request may stay pending after all the cases.
    EXPECT_EQ(m_manager.pendingCount(), 0u);
}

TEST_F(NetWorkManagerTest, ATimeOutFailsWithNothing)
{
    SDKSettings settings = SDKSettings::current();
    // A 0.2 s time-out against a reply delayed by 1 s.
    settings.requestTimeout = 0.2;
    m_env->setSettings(settings);
    FakeMakerServer::Reply slow = FakeMakerServer::json(R"({"code":1})");
    slow.delaySeconds = 1;
    m_server.setReply("/v1/slow", slow);

    LogCapture log;
    auto pending = start("/v1/slow?", JsonValue::object());
    // The time-out runs on the game's clock: frames move it while the answer is late.
    for (int frame = 0; frame < 60 && pending->calls() == 0; ++frame) {
        m_env->loop().advance(1.0 / 60);
        m_env->loop().waitFor([&] { return pending->calls() > 0; }, 0.01);
    }
    Outcome outcome = finish(pending);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_FALSE(outcome.failureReply);
    // Exactly one log line holds this marker.
    EXPECT_EQ(log.count("---***"), 1u);
}

TEST_F(NetWorkManagerTest, RequestsThatMustNotGoOutFailWithOneLogLine)
{
    struct Case {
        const char* name;
        std::string channelKey;
        std::string baseAddress;
        const char* logged;
    };
    // Cases: no channel key, plain http to a host that is not loopback, and an empty base address.
    const Case cases[] = {
        { "no channel key", "", m_server.baseAddress(), "no channel key" },
        { "plain http to another host", SdkTestEnvironment::kChannelKey, "http://maker.example.com",
            "not an https origin" },
        { "no base address", SdkTestEnvironment::kChannelKey, "", "not an https origin" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDKCategory::shareSingle().setPf(c.channelKey);
        SDKSettings settings = SDKSettings::current();
        settings.serverBaseURL = c.baseAddress;
        m_env->setSettings(settings);
        LogCapture log;
        Outcome outcome = post("/v1/game/init?", JsonValue::object());
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains(c.logged));
        // The rejected address itself must never appear in the log.
        EXPECT_FALSE(!c.baseAddress.empty() && log.contains(c.baseAddress));
    }
    // No case sends anything to the server.
    EXPECT_EQ(m_server.requestCount(), 0u);
}

TEST_F(NetWorkManagerTest, BaseAddresses)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://maker.example.com", true },
        { "https://maker.example.com:8443", true },
        { "http://127.0.0.1:8080", true },
        { "http://localhost:1", true },
        { "http://[::1]:80", true },
        { "http://maker.example.com", false },
        { "http://127.0.0.1.evil.com", false },
        { "http://127.1", false },
        { "https://maker.example.com/", false },
        { "https://user@maker.example.com", false },
        { "ftp://maker.example.com", false },
        { "https://", false },
    };
    for (const auto& [address, accepted] : cases)
        EXPECT_EQ(QZNetWorkManager::isAcceptableBaseAddress(address), accepted) << address;
}

TEST_F(NetWorkManagerTest, LogsNeverShowSecrets)
{
    // A token with "&" and "=" inside, so that a masking that re-splits the text would leak its tail.
    const std::string token = "TOKEN-5f2d&x=TAIL-77e1";
    const std::string password = "PASSWORD-93ab";
    PreservationData::saveNSStringValueWith(token, PreservationData::kToken);
    PreservationData::saveNSStringValueWith("88", PreservationData::kUid);

    JsonValue login = JsonValue::object();
    login.set("username", "player-4e1c");
    login.set("password", password);
    JsonValue init = JsonValue::object();
    init.set("chl_appid", SdkTestEnvironment::kChannelKey);
    JsonValue role = JsonValue::object();
    role.set("role_name", "hero");
    role.set("token", token);
    JsonValue order = JsonValue::object();
    order.set("amount", 6);

    LogCapture log;
    post("/v1/game/init?", init);
    post("/v1/user/login?", login);
    post("/v1/role/report?", role);
    post("/v1/game/orderGift?", order);

    auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 4u);
    // Each request's sign value is added below, so signatures must stay out of the log too.
    std::vector<std::string> secrets = { "TOKEN-5f2d", "TAIL-77e1", password, "player-4e1c",
        SdkTestEnvironment::kChannelKey, m_server.baseAddress() };
    for (const auto& request : requests) {
        EXPECT_TRUE(request.signatureValid);
        secrets.push_back(request.query.at("sign"));
    }
    ASSERT_FALSE(log.lines().empty());
    for (const std::string& line : log.lines()) {
        for (const std::string& secret : secrets)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // The lines are still there, with their values masked.
    EXPECT_TRUE(log.contains("post请求的URL = <server>/v1/user/login?chl=1&"));
    EXPECT_TRUE(log.contains("token=***"));
    EXPECT_TRUE(log.contains("\"password\":\"***\""));
}

TEST(NetWorkManagerTls, ServerCertificatesAreVerified)
{
    vesko::test::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    // Given the certificates, the fake server serves https.
    FakeMakerServer server(SdkTestEnvironment::kChannelKey, certificates);
    ASSERT_TRUE(server.start());
    SdkTestEnvironment env(server.baseAddress());
    ASSERT_TRUE(server.baseAddress().starts_with("https://"));

    auto send = [&env](QZNetWorkManager& manager) {
        std::string outcome;
        manager.post(
            "/v1/game/init?", JsonValue::object(), nullptr,
            [&outcome](const JsonValue& reply) { outcome = "success " + reply["code"].description(); },
            [&outcome](const std::optional<JsonValue>&) { outcome = "failure"; });
        EXPECT_TRUE(env.loop().waitFor([&outcome] { return !outcome.empty(); }));
        return outcome;
    };
    {
        // A certificate the client has no reason to trust.
        QZNetWorkManager manager;
        // This manager has no test CA, so the handshake fails and the request is never counted by
        // the server; that is why the count at the end is 1.
        EXPECT_EQ(send(manager), "failure");
    }
    // Each scope builds a fresh manager after the CA setting has changed.
    platform::UrlSession::setTestCaFile(certificates.caCertPath());
    {
        QZNetWorkManager manager;
        EXPECT_EQ(send(manager), "success 1");
    }
    // Cleared so that later tests do not trust the test CA.
    platform::UrlSession::setTestCaFile("");
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(NetWorkManagerHelpers, ReplaceUnicodeAndEncodings)
{
    EXPECT_EQ(QZNetWorkManager::replaceUnicode(R"({"n":"\u65e0\u670d\u52a1 \ud83d\ude00"})"),
        "{\"n\":\"无服务 😀\"}");
    EXPECT_EQ(QZNetWorkManager::replaceUnicode(R"(a\r\nb \u00zz)"), "a\nb \\u00zz");
    // Output is compact with spaces removed from text, while the escaped newline stays \n.
    EXPECT_EQ(QZNetWorkManager::convertToJsonData(JsonValue::parse(R"({"a":"x y\nz","b":[1, 2.5]})").value()),
        R"({"a":"xy\nz","b":[1,2.5]})");

    // Two lower-case hex digits per byte, zero bytes included.
    EXPECT_EQ(QZNetWorkManager::convertDataToHexStr(std::string("\x00\xab\x10", 3)), "00ab10");
    EXPECT_EQ(QZNetWorkManager::convertDataToHexStr(""), "");
    EXPECT_EQ(QZNetWorkManager::base64EncodeString("无服务"), "5peg5pyN5Yqh");
    // The decoder skips the newline inside the base64 text.
    EXPECT_EQ(QZNetWorkManager::dencode("5peg\n5pyN5Yqh"), "无服务");

    auto encrypted = QZNetWorkManager::AES128operation(
        QZNetWorkManager::AesOperation::Encrypt, "sixteen byte msg", "key", "iv");
    ASSERT_TRUE(encrypted);
    // A 16-byte message grows to 32 bytes because padding adds a whole block. Decrypting with the
    // wrong key fails, a key longer than 16 bytes is refused, and the short key "key" is accepted.
    EXPECT_EQ(encrypted->size(), 32u); // a whole block of padding
    EXPECT_EQ(
        QZNetWorkManager::AES128operation(QZNetWorkManager::AesOperation::Decrypt, *encrypted, "key", "iv"),
        "sixteen byte msg");
    EXPECT_FALSE(
        QZNetWorkManager::AES128operation(QZNetWorkManager::AesOperation::Decrypt, *encrypted, "kez", "iv"));
    EXPECT_FALSE(QZNetWorkManager::AES128operation(
        QZNetWorkManager::AesOperation::Encrypt, "x", "a key longer than 16 bytes", "iv"));
}

} // namespace
