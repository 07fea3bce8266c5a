/*
 * Checks the SDK's stored state: PreservationData keeps values by key in the user defaults, except
 * the token, which has a store of its own under the app's data, with rules for moving a token
 * found where earlier builds put it. ZSUserData builds a role record from JSON text or from an
 * SPJson reader and writes one back as JSON; SPJson is a flat reader with its own handling of
 * nesting, case and spaces. SDKSettings saves and loads a settings file, refuses malformed ones,
 * checks file permissions, and logs problems without ever writing a value. Each test that touches
 * files runs inside SdkTestEnvironment or TempHome, so its paths, defaults and keychain directory
 * are its own.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "sdk/PreservationData.h"
#include "sdk/QZPimSDKPDKeyChain.h"
#include "sdk/SDKSettings.h"
#include "sdk/ZSUserData.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/sdk/SdkTestEnvironment.h"

namespace {

using platform::JsonValue;
using vesko::test::SdkTestEnvironment;

// A string "12" and a number 12 are saved under different keys and each reads back with its own
// type, so the store keeps JSON types rather than turning everything into text.
TEST(PreservationData, RoundTripsKeepNumbersApartFromTexts)
{
    SdkTestEnvironment env;
    PreservationData::saveNSStringValueWith(JsonValue("12"), PreservationData::kRoleLevel);
    PreservationData::saveNSStringValueWith(JsonValue(12), PreservationData::kGameId);
    PreservationData::saveNSStringValueWith(JsonValue("two words"), PreservationData::kRoleName);
    PreservationData::saveNSStringValueWith(JsonValue("tok"), PreservationData::kToken);
    // A second save to the same key replaces the first, even across types: the token ends as the
    // number 5.
    PreservationData::saveNSStringValueWith(JsonValue(5), PreservationData::kToken); // replaces

    // Read back by a fresh load from disk, as after a restart.
    platform::UserDefaults::synchronizeAll();
    // synchronizeAll writes every store to disk and discardAll drops what is cached, so the loads
    // below read the files as a restarted app would.
    platform::UserDefaults::discardAll();
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kRoleLevel), JsonValue("12"));
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kGameId), JsonValue(12));
    EXPECT_EQ(
        PreservationData::loadNSStringValueWithKey(PreservationData::kRoleName), JsonValue("two words"));
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kToken), JsonValue(5));
    // A key never saved loads as an empty value, which tests false.
    EXPECT_FALSE(PreservationData::loadNSStringValueWithKey(PreservationData::kTime));

    // Storing nothing removes, for the secure key too.
    PreservationData::saveNSStringValueWith(JsonValue(), PreservationData::kRoleName);
    PreservationData::removeNSStringValueWithKey(PreservationData::kToken);
    EXPECT_FALSE(PreservationData::loadNSStringValueWithKey(PreservationData::kRoleName));
    EXPECT_FALSE(PreservationData::loadNSStringValueWithKey(PreservationData::kToken));
}

TEST(PreservationData, TheTokenNeverReachesTheUserDefaultsFile)
{
    SdkTestEnvironment env;
    auto& defaults = platform::UserDefaults::standard();
    // A token left in the user defaults by an earlier build moves to the secure store on first read.
    defaults.setString(PreservationData::kToken, "old-token-1");
    // The first read returns the token left in the user defaults and moves it out, so the saves
    // that follow never put it back there.
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kToken), JsonValue("old-token-1"));
    PreservationData::saveNSStringValueWith(JsonValue("new-token-2"), PreservationData::kToken);
    PreservationData::saveNSStringValueWith(JsonValue("7"), PreservationData::kUid);
    // Synchronizing first makes the file on disk hold every save above before it is searched.
    ASSERT_TRUE(defaults.synchronize());

    std::string file;
    ASSERT_TRUE(platform::readWholeFile(defaults.filePath(), file));
    // Neither the token's key nor any token value is in the file, while the uid is, so the file
    // was written and only the token left it.
    EXPECT_EQ(file.find("QZToken"), std::string::npos) << file;
    EXPECT_EQ(file.find("token-"), std::string::npos) << file;
    EXPECT_NE(file.find("\"uid\""), std::string::npos) << file;
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kToken), JsonValue("new-token-2"));
    // The keychain points into the test environment's own directory, so the test's items stay out
    // of the real one.
    EXPECT_EQ(platform::Keychain::directory(), env.keychainDirectory());
}

// The token goes with the app's data, as the uid does: removing the app and installing it again
// leaves neither, while the device id (in the secure item store) stays. A token an earlier
// version kept in the secure item store moves to the token's store once, while the app's data is
// there; after a reinstall it belonged to whoever played before and is dropped.
TEST(PreservationData, TheTokenGoesWithTheAppsData)
{
    // The token follows the app's data: it moves out of the secure item store once, stays out on
    // later saves, and disappears when the app's data is deleted.
    SdkTestEnvironment env;
    const std::string home = platform::Paths::home();
    const std::string service = PreservationData::secureService();
    PreservationData::saveNSStringValueWith(JsonValue("7"), PreservationData::kUid);
    // The secure item holds the JSON text with its quotes, and the load returns the decoded
    // string.
    ASSERT_EQ(platform::Keychain::add(service, PreservationData::kToken, "\"old-version-token\""),
        platform::KeychainStatus::Success);
    EXPECT_EQ(
        PreservationData::loadNSStringValueWithKey(PreservationData::kToken), JsonValue("old-version-token"));
    // After the load the secure item is gone, showing a move rather than a copy.
    EXPECT_FALSE(platform::Keychain::copy(service, PreservationData::kToken)) << "moved, not copied";
    PreservationData::saveNSStringValueWith(JsonValue("tok-2"), PreservationData::kToken);
    EXPECT_FALSE(platform::Keychain::copy(service, PreservationData::kToken));

    // Kept under the app's Library, readable by its user only.
    platform::UserDefaults store(PreservationData::secureSuite());
    std::string file = store.filePath();
    // rfind with a start of 0 can only match at the front, so this checks that the file path
    // starts with the home's Library folder.
    EXPECT_EQ(file.rfind(home + "/Library/", 0), 0u) << file;
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Only the owner's read and write bits are set: 0600, with nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The device id goes to the secure item store, which outlives the deletion below, unlike the
    // token.
    QZPimSDKPDKeyChain::keyChainSave("device-1");
    platform::UserDefaults::synchronizeAll();
    platform::UserDefaults::discardAll();
    EXPECT_EQ(PreservationData::loadNSStringValueWithKey(PreservationData::kToken), JsonValue("tok-2"));

    // Removed and installed again.
    platform::UserDefaults::discardAll();
    std::filesystem::remove_all(home + "/Library");
    std::filesystem::remove_all(home + "/Documents");
    EXPECT_FALSE(PreservationData::loadNSStringValueWithKey(PreservationData::kToken));
    EXPECT_FALSE(PreservationData::loadNSStringValueWithKey(PreservationData::kUid));
    EXPECT_EQ(QZPimSDKPDKeyChain::keyChainLoad(), "device-1");

    // An earlier version's token found after a reinstall is dropped, not used.
    ASSERT_EQ(platform::Keychain::add(service, PreservationData::kToken, "\"someone-else\""),
        platform::KeychainStatus::Success);
    vesko::test::LogCapture log;
    // With no app data present, a secure-store token is deleted and not returned, and the log
    // names the case without printing the value.
    EXPECT_FALSE(PreservationData::loadNSStringValueWithKey(PreservationData::kToken));
    EXPECT_FALSE(platform::Keychain::copy(service, PreservationData::kToken));
    EXPECT_TRUE(log.contains("earlier installation"));
    EXPECT_FALSE(log.contains("someone-else"));
}

// Fields are filled under the record's own names from the JSON keys: server_id 3 becomes the text
// "3", role_balance 1.9 is cut to 1, a non-numeric vip_level "x" becomes 0, and a key that is
// absent leaves its field at 0.
TEST(ZSUserData, RoleRecordFromJson)
{
    auto record = ZSUserData::initWithJson(
        R"({"role_name":"twowords","role_level":"12","role_id":9,"server_name":"S1","server_id":3,)"
        R"("party_name":"P","chl_uid":"c9","vip_level":"x","role_balance":1.9,"friendlist":5})");
    EXPECT_EQ(record->roleName, "twowords");
    EXPECT_EQ(record->roleLv, 12);
    EXPECT_EQ(record->roleId, 9);
    EXPECT_EQ(record->zoneName, "S1");
    EXPECT_EQ(record->accountName, "3");
    EXPECT_EQ(record->gangName, "P");
    EXPECT_EQ(record->accountId, "c9");
    EXPECT_EQ(record->VipLevel, 0);
    EXPECT_EQ(record->money, 1);
    EXPECT_EQ(record->gold, 5);
    EXPECT_EQ(record->fightVal, 0); // no "role_power"

    // Unparsable text still yields a record, with every field at its empty default, so the pointer
    // can be used without a null check.
    auto broken = ZSUserData::initWithJson("{not json");
    EXPECT_EQ(broken->roleName, "");
    EXPECT_EQ(broken->roleLv, 0);
}

TEST(ZSUserData, FreshRecordAsJson)
{
    ZSUserData record;
    // toJason writes a fresh record as JSON text, which is parsed back here to check every key.
    auto json = JsonValue::parse(record.toJason());
    ASSERT_TRUE(json);
    for (const char* key : { "roleName", "zoneName", "gangName", "accountId", "accountName" })
        EXPECT_EQ((*json)[key], JsonValue("")) << key;
    for (const char* key : { "roleId", "roleLv", "zoneId", "money", "VipLevel" })
        EXPECT_EQ((*json)[key], JsonValue("0")) << key;
    // Ten keys in all, so the five text and five number keys checked above are the whole object,
    // and the numbers are written as the text "0".
    EXPECT_EQ(json->size(), 10u);
}

// SPJson reads one flat level: a nested object is flattened and its value cut at the first colon,
// spaces inside keys and values stay, and an absent key returns the given default or an empty
// string.
TEST(SPJson, FlatReader)
{
    SPJson json;
    json.endoreString(R"({"a":1,"b":{"c":"x:y"},"flag":"TRUE","on":"true","name":"n m", "sp": 2})");
    EXPECT_EQ(json.getIntByKey("a", 0), 1);
    EXPECT_EQ(json.getStringByKey("b"), "c"); // nested objects are flattened and cut at ":"
    EXPECT_EQ(json.getStringByKey("name"), "n m");
    EXPECT_EQ(json.getStringByKey(" sp"), " 2"); // spaces stay
    // The key is present, so its default is not used; only lower-case "true" reads as true, so
    // "TRUE" gives false.
    EXPECT_FALSE(json.getBooleanByKey("flag", true));
    EXPECT_TRUE(json.getBooleanByKey("on", false));
    EXPECT_TRUE(json.getBooleanByKey("absent", true));
    EXPECT_EQ(json.getStringByKey("absent"), "");
    EXPECT_EQ(json.getStringByKey("absent", "d"), "d");
    EXPECT_EQ(json.getIntByKey("absent", -4), -4);

    SPJson role;
    role.endoreString(R"({"role_name":"hero","role_level":"7","gold":"70"})");
    // initWithSPJson fills the record from the reader with the same key mapping; numbers given as
    // text such as "7" are converted, and missing fields stay empty.
    auto record = ZSUserData::initWithSPJson(role);
    EXPECT_EQ(record->roleName, "hero");
    EXPECT_EQ(record->roleLv, 7);
    EXPECT_EQ(record->gold, 70);
    EXPECT_EQ(record->profession, "");
}

TEST(SDKSettings, FileRoundTripIsPrivateAndNeverLogsAValue)
{
    SdkTestEnvironment env;
    const std::string path = platform::Paths::preferences() + "/sdk-settings.json";
    SDKSettings settings;
    settings.channelKey = "CHANNEL-SECRET";
    settings.signingKey = "SIGNING-SECRET";
    settings.serverBaseURL = "https://maker.example.com";
    settings.loginTestAccount = "ACCOUNT-SECRET";
    settings.requestTimeout = 12.5;
    settings.channel = *JsonValue::parse(R"({"delivery":"held","userToken":"TOKEN-SECRET"})");
    // save writes the file with owner-only permissions, checked by the stat below.
    ASSERT_TRUE(settings.save(path));
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto loaded = SDKSettings::load(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->channelKey, "CHANNEL-SECRET");
    EXPECT_EQ(loaded->signingKey, "SIGNING-SECRET");
    EXPECT_EQ(loaded->serverBaseURL, "https://maker.example.com");
    EXPECT_EQ(loaded->loginTestAccount, "ACCOUNT-SECRET");
    EXPECT_EQ(loaded->requestTimeout, 12.5);
    // Only the channel object's delivery field is checked; the channel object as a whole is kept
    // on load.
    EXPECT_EQ(loaded->channel["delivery"], JsonValue("held"));

    vesko::test::LogCapture log;
    // Each text is refused for one reason: a number where a text key belongs, a zero timeout, a
    // top-level array, a channel given as text, or a test account given as an array.
    const char* refused[] = {
        R"({"channelKey": 5, "signingKey": "SIGNING-SECRET"})",
        R"({"channelKey": "CHANNEL-SECRET", "requestTimeout": 0})",
        R"(["CHANNEL-SECRET"])",
        R"({"channelKey": "CHANNEL-SECRET", "channel": "TOKEN-SECRET"})",
        R"({"loginTestAccount": ["ACCOUNT-SECRET"]})",
    };
    for (const char* text : refused) {
        // Written with 0600 so the permission warning of the next test cannot add lines here.
        ASSERT_TRUE(platform::writeFileAtomically(path, text, 0600, platform::FileSync::No));
        EXPECT_FALSE(SDKSettings::load(path)) << text;
    }
    // Five log lines for five refused files, none of them holding a secret value.
    EXPECT_EQ(log.lines().size(), 5u);
    EXPECT_FALSE(log.contains("SECRET"));
}

// A settings file with keys in it that every user may read still works, with one warning.
TEST(SDKSettings, AFileOthersMayReadIsUsedWithOneWarning)
{
    vesko::test::TempHome home;
    const std::string path = home.path() + "/shared-settings.json";
    vesko::test::LogCapture log;
    ASSERT_TRUE(platform::writeFileAtomically(
        path, R"({"serverBaseURL":"https://maker.example.com"})", 0644, platform::FileSync::No));
    ASSERT_TRUE(SDKSettings::load(path));
    // A readable file with no keys in it loads without a warning.
    EXPECT_EQ(log.count("every user may read"), 0u) << "no keys, nothing to say";

    ASSERT_TRUE(platform::writeFileAtomically(path,
        R"({"channelKey":"CHANNEL-SECRET","signingKey":"SIGNING-SECRET"})", 0644, platform::FileSync::No));
    for (int i = 0; i < 3; ++i) {
        auto loaded = SDKSettings::load(path);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->signingKey, "SIGNING-SECRET");
    }
    // Three loads of the same shared file produce a single warning, not one per load.
    EXPECT_EQ(log.count("every user may read"), 1u);
    EXPECT_FALSE(log.contains("SECRET"));

    const std::string privatePath = home.path() + "/private-settings.json";
    ASSERT_TRUE(platform::writeFileAtomically(
        privatePath, R"({"channelKey":"CHANNEL-SECRET"})", 0600, platform::FileSync::No));
    ASSERT_TRUE(SDKSettings::load(privatePath));
    // A file only its owner may read adds no warning, so the count stays at the one from the
    // shared file.
    EXPECT_EQ(log.count("every user may read"), 1u);
}

} // namespace
