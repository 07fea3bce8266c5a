/*
 * Checks the public parameters and signatures that SDKCategory builds, its device-id, device-model
 * and size-text helpers, and how QZAppInfoHelper reads URL types from the bundle info. Tests that
 * touch stored values or settings first create a SdkTestEnvironment and do their work while it
 * lives. pairsOf turns a parameter object into text pairs. FakeMakerServer::expectedSignature then
 * hashes those pairs separately, so each generated "sign" is compared against an independent
 * computation with the test channel key.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/sys/DeviceInfo.h"
#include "sdk/PreservationData.h"
#include "sdk/QZAppInfoHelper.h"
#include "sdk/QZPimSDKPDKeyChain.h"
#include "sdk/SDKCategory.h"
#include "sdk/SDKSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/sdk/FakeMakerServer.h"
#include "tests/support/sdk/SdkTestEnvironment.h"

namespace {

using platform::JsonValue;
using vesko::test::FakeMakerServer;
using vesko::test::SdkTestEnvironment;

// Every public parameter must go out as text; a non-string member fails the test and names its
// key.
std::map<std::string, std::string> pairsOf(const JsonValue& parameters)
{
    std::map<std::string, std::string> pairs;
    for (const auto& [key, value] : parameters.members()) {
        EXPECT_TRUE(value.isString()) << key;
        pairs[key] = value.asString();
    }
    return pairs;
}

TEST(SDKCategory, SignatureMatchesAnIndependentComputation)
{
    SdkTestEnvironment env;
    // A fixed vector: md5("a=1&b=&c=x y&appkey=test-channel-key"), computed with Python's hashlib.
    JsonValue fixed = JsonValue::object();
    // Keys are inserted out of order so that the sorting of the signing text is exercised.
    fixed.set("c", "x y");
    fixed.set("a", 1);
    fixed.set("b", "");
    // A "sign" already in the object is left out of the hash and, as the check below shows,
    // removed from the object.
    fixed.set("sign", "stale");
    EXPECT_EQ(SDKCategory::MD5SignParmWithDic(fixed), "a0007b9c30231cd9a369fbe4c9d6f905");
    EXPECT_FALSE(fixed.contains("sign"));

    JsonValue parameters = SDKCategory::getPublicParameters();
    auto pairs = pairsOf(parameters);
    // The built parameters carry their own "sign", which must equal the hash of all other pairs
    // plus the channel key.
    EXPECT_EQ(pairs["sign"], FakeMakerServer::expectedSignature(pairs, SdkTestEnvironment::kChannelKey));
}

TEST(SDKCategory, PublicParametersWithAndWithoutToken)
{
    SdkTestEnvironment env;
    vesko::test::LogCapture log;
    auto pairs = pairsOf(SDKCategory::getPublicParameters());
    // Without token and uid both go out empty, and still take part in the signature.
    EXPECT_EQ(pairs.at("token"), "");
    EXPECT_EQ(pairs.at("uid"), "");
    EXPECT_EQ(pairs.at("sign"), FakeMakerServer::expectedSignature(pairs, SdkTestEnvironment::kChannelKey));
    // Values the device does not have (network mode, channel SDK) leave their keys out.
    EXPECT_FALSE(pairs.count("net"));
    EXPECT_FALSE(pairs.count("schl"));
    EXPECT_FALSE(pairs.count("customchl"));
    EXPECT_EQ(pairs.at("plat"), "3");
    EXPECT_EQ(pairs.at("gameid"), "1001");
    EXPECT_EQ(pairs.at("os"), "IOS" + platform::deviceInfo().systemVersion);
    EXPECT_EQ(pairs.at("dpw"), "750");
    EXPECT_EQ(pairs.at("dph"), "1334");
    EXPECT_EQ(pairs.at("pvc"), "101");
    EXPECT_EQ(pairs.at("pvn"), "1.0.1");
    EXPECT_EQ(pairs.at("chl"), "1");
    long long now = std::stoll(SDKCategory::getNowTimeTimestamp());
    // The timestamp may fall on the other side of a second boundary from the reference clock, so
    // up to two seconds of difference are allowed.
    EXPECT_LE(std::llabs(std::stoll(pairs.at("time")) - now), 2);
    // The signing text ends with the masked channel key and never starts with "&".
    EXPECT_TRUE(log.contains("signstrig ==chl=1&"));
    EXPECT_TRUE(log.contains("&appkey=***"));

    PreservationData::saveNSStringValueWith(JsonValue("tok"), PreservationData::kToken);
    // The uid is saved as a number and must come out as the text "77".
    PreservationData::saveNSStringValueWith(JsonValue(77), PreservationData::kUid);
    PreservationData::saveNSStringValueWith(JsonValue("WIFI"), PreservationData::kNetMode);
    // The first callable supplies the channel number sent as "schl"; the second answers config
    // lookups by key, and only "customchl" gets a value here.
    SDKCategory::setChannelSource({ [] { return std::optional(4); },
        [](std::string_view key) {
            return key == "customchl" ? std::optional<std::string>("c7") : std::nullopt;
        } });
    pairs = pairsOf(SDKCategory::getPublicParameters());
    // Cleared straight after building, before any assertion, so the source cannot reach the tests
    // that follow.
    SDKCategory::setChannelSource({});
    EXPECT_EQ(pairs.at("token"), "tok");
    EXPECT_EQ(pairs.at("uid"), "77");
    EXPECT_EQ(pairs.at("net"), "WIFI");
    EXPECT_EQ(pairs.at("schl"), "4");
    EXPECT_EQ(pairs.at("customchl"), "c7");
    EXPECT_EQ(pairs.at("sign"), FakeMakerServer::expectedSignature(pairs, SdkTestEnvironment::kChannelKey));
}

TEST(SDKCategory, DeviceIdIsMadeOnceAndOutlivesTheAppData)
{
    SdkTestEnvironment env;
    auto first = pairsOf(SDKCategory::getPublicParameters());
    const std::string uuid = first.at("uuid");
    // 36 characters is the length of a textual UUID with hyphens.
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid, QZPimSDKPDKeyChain::keyChainLoad());
    EXPECT_EQ(pairsOf(SDKCategory::getPublicParameters()).at("uuid"), uuid);

    // The id is read back from the keychain, so it survives the loss of the app's own data.
    env.wipeAppData(); // a reinstall
    EXPECT_EQ(pairsOf(SDKCategory::getPublicParameters()).at("uuid"), uuid);

    // An item whose entry is not under the bundle identifier reads as nothing, and is replaced.
    QZPimSDKPDKeyChain::save(
        QZPimSDKPDKeyChain::serviceName(), JsonValue::parse(R"({"other.app":"X"})").value());
    // An empty result here makes the next build create and store a fresh id.
    EXPECT_FALSE(QZPimSDKPDKeyChain::keyChainLoad());
    std::string replaced = pairsOf(SDKCategory::getPublicParameters()).at("uuid");
    EXPECT_NE(replaced, uuid);
    EXPECT_EQ(replaced, QZPimSDKPDKeyChain::keyChainLoad());
}

TEST(SDKCategory, ImeiIsKeptInTheUserDefaults)
{
    SdkTestEnvironment env;
    auto& defaults = platform::UserDefaults::standard();
    // Both the empty text and "(null)" count as no id: each makes a new 36-character id that is
    // written back to the defaults.
    for (const char* unusable : { "", "(null)" }) {
        defaults.setString("uuid", unusable);
        std::string id = SDKCategory::mProject_getDeviceId_Methods();
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(defaults.getString("uuid"), id);
    }
    defaults.setString("uuid", "KEPT");
    // A stored value is returned as it is, without any check of its form.
    EXPECT_EQ(SDKCategory::mProject_getDeviceId_Methods(), "KEPT");
}

TEST(SDKCategory, FixedKeySignature)
{
    SdkTestEnvironment env;
    SDKSettings settings = SDKSettings::current();
    // sortedDictionary signs with the settings' signing key, not the channel key.
    settings.signingKey = "S1GN1NGKEY";
    env.setSettings(settings);
    JsonValue dic = JsonValue::object();
    dic.set("b", 2);
    dic.set("a", 1);
    dic.set("c", "");
    // Empty values such as "c" are dropped from the hash and from the result; "sign" is added to
    // dic itself as well as to the returned, key-sorted object.
    JsonValue result = SDKCategory::sortedDictionary(dic);
    // md5("a=1&b=2S1GN1NGKEY"), upper case.
    EXPECT_EQ(dic["sign"], JsonValue("5BFC3F911CCF940A72A0C7EA3ECD3FB3"));
    EXPECT_EQ(result.serialize(), R"({"a":1,"b":2,"sign":")" + dic["sign"].asString() + "\"}");
}

TEST(SDKCategory, DeviceModels)
{
    const std::pair<const char*, const char*> cases[] = {
        { "iPhone10,4", "iPhone 8" },
        { "iPhone10,1", "iPhone8" },
        { "iPhone10,6", "iPhoneX" },
        { "iPad5,1", "iPaMini4" },
        { "iPad5,2", "iPadMini4" },
        { "x86_64", "iPhoneSimulator" },
        { "iPhone12,1", "iPhone12,1" },
        { "iphone10,4", "iphone10,4" },
        { "", "" },
    };
    // Lookup is case-sensitive: an unknown identifier, or one with different case, comes back
    // unchanged, and empty stays empty.
    for (const auto& [machine, model] : cases)
        EXPECT_EQ(SDKCategory::modelForMachine(machine), model) << machine;
}

TEST(SDKCategory, SizeTexts)
{
    // Up to 1024 the text stays in bytes; above that the value is divided by 1024 per unit, e.g.
    // 63999999999 / 1024^3 ≈ 59.6 and 2^64 / 1024^6 = 16.
    const std::pair<uint64_t, const char*> human[] = {
        { 0, "0.0bytes" },
        { 1024, "1024.0bytes" },
        { 1025, "1.0KB" },
        { 63999999999ull, "59.6GB" },
        { UINT64_MAX, "16.0EB" },
    };
    for (const auto& [bytes, text] : human)
        EXPECT_EQ(SDKCategory::humanReadableStringFromBytes(bytes), text) << bytes;
    // Here 1024 already counts as 1.0KB and anything smaller is "<1KB"; 3000000000 / 1024^3 ≈ 2.79
    // rounds to 2.8GB.
    const std::pair<uint64_t, const char*> memory[] = {
        { 0, "<1KB" },
        { 1023, "<1KB" },
        { 1024, "1.0KB" },
        { 1048576, "1.0MB" },
        { 3000000000ull, "2.8GB" },
    };
    for (const auto& [bytes, text] : memory)
        EXPECT_EQ(SDKCategory::fileSizeToString(bytes), text) << bytes;
}

TEST(QZAppInfoHelper, UrlTypes)
{
    auto types = JsonValue::parse(R"([{"CFBundleURLName":"first","CFBundleURLSchemes":["one"]},)"
                                  R"({"CFBundleURLName":"second","CFBundleURLSchemes":["two","three"]}])");
    // Schemes are looked up in each type's CFBundleURLSchemes list and identifiers in
    // CFBundleURLName, so a name never matches as a scheme and a scheme never matches as a name.
    platform::Bundle::main().setInfoValue("CFBundleURLTypes", *types);
    EXPECT_TRUE(QZAppInfoHelper::isRegisteredURLScheme("three"));
    EXPECT_FALSE(QZAppInfoHelper::isRegisteredURLScheme("second"));
    EXPECT_TRUE(QZAppInfoHelper::isRegisteredURLIdentifier("second"));
    EXPECT_FALSE(QZAppInfoHelper::isRegisteredURLIdentifier("two"));
    // Setting a null value removes the URL types, after which no scheme is found.
    platform::Bundle::main().setInfoValue("CFBundleURLTypes", JsonValue());
    EXPECT_FALSE(QZAppInfoHelper::isRegisteredURLScheme("three"));
    // The test bundle sets no display name, while a bundle identifier is present.
    EXPECT_FALSE(QZAppInfoHelper::getAppDisplayName());
    EXPECT_FALSE(QZAppInfoHelper::getAppBundleID().empty());
}

} // namespace
