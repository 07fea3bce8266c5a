#include "platform/keychain/Keychain.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/foundation/FileIO.h"
#include "tests/support/LogCapture.h"

namespace {

using platform::Keychain;
using platform::KeychainStatus;

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vesko-keychain-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        // A folder the store has to create, as on first use.
        Keychain::setDirectory(m_root + "/store");
    }
    void TearDown() override
    {
        Keychain::setDirectory("");
        std::filesystem::remove_all(m_root);
    }

    static mode_t modeOf(const std::string& path)
    {
        struct stat info { };
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }

    std::string m_root;
};

TEST_F(KeychainTest, ItemsAreFoundByServiceAndAccountAndKeepTheirBytes)
{
    std::string bytes("a\0b\xff\n\"", 6);
    EXPECT_EQ(Keychain::add("svc", "acct", bytes), KeychainStatus::Success);
    EXPECT_EQ(Keychain::add("svc", "other", "second"), KeychainStatus::Success);
    EXPECT_EQ(Keychain::add("svc", "acct", "again"), KeychainStatus::DuplicateItem);

    KeychainStatus status {};
    EXPECT_EQ(Keychain::copy("svc", "acct", &status), bytes);
    EXPECT_EQ(status, KeychainStatus::Success);
    EXPECT_EQ(Keychain::copy("svc", "other"), "second");
    EXPECT_FALSE(Keychain::copy("other-svc", "acct", &status));
    EXPECT_EQ(status, KeychainStatus::ItemNotFound);

    EXPECT_EQ(Keychain::remove("svc", "acct"), KeychainStatus::Success);
    EXPECT_EQ(Keychain::remove("svc", "acct"), KeychainStatus::ItemNotFound);
    EXPECT_FALSE(Keychain::copy("svc", "acct"));
    EXPECT_EQ(Keychain::copy("svc", "other"), "second");

    EXPECT_EQ(Keychain::add("", "acct", "x"), KeychainStatus::BadParameter);
    EXPECT_EQ(Keychain::remove("svc", ""), KeychainStatus::BadParameter);
}

TEST_F(KeychainTest, TheFileIsPrivateInAPrivateFolder)
{
    ASSERT_EQ(Keychain::add("svc", "acct", "secret"), KeychainStatus::Success);
    EXPECT_EQ(modeOf(Keychain::directory()), 0700u);
    EXPECT_EQ(modeOf(Keychain::filePath()), 0600u);

    // A folder made too open (by hand, or by an older build) is closed again on the next write.
    ASSERT_EQ(::chmod(Keychain::directory().c_str(), 0755), 0);
    ASSERT_EQ(Keychain::add("svc", "acct2", "x"), KeychainStatus::Success);
    EXPECT_EQ(modeOf(Keychain::directory()), 0700u);
}

// Pointed at a folder it did not make (a shared one of mode 1777, or one of the user's), the
// store leaves the folder's mode alone and keeps its items in a private folder of its own there;
// an item file already lying in a shared folder does not make it the store's, but its items are
// moved with it into the private folder (closed to 0600 if it was more open) and still read.
TEST_F(KeychainTest, AFolderTheStoreDidNotMakeKeepsItsMode)
{
    struct Case {
        mode_t mode;
        bool holdsItemFile;
    } cases[] = { { 01777u, false }, { 0755u, false }, { 01777u, true }, { 0777u, true } };
    for (const Case& c : cases) {
        const mode_t mode = c.mode;
        SCOPED_TRACE(std::to_string(mode) + (c.holdsItemFile ? " with an item file" : ""));
        std::string shared = m_root + "/shared" + std::to_string(mode) + (c.holdsItemFile ? "-items" : "");
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        if (c.holdsItemFile) {
            // "hi", kept before the store moved to a folder of its own.
            ASSERT_TRUE(platform::writeFileAtomically(shared + "/" + Keychain::kFileName,
                R"({"items":[{"service":"old","account":"acct","value":"6869"}]})", 0644,
                platform::FileSync::No));
        }
        ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
        Keychain::setDirectory(shared);
        if (c.holdsItemFile) {
            // A read finds the old items, from the private folder.
            EXPECT_EQ(Keychain::copy("old", "acct"), "hi");
            EXPECT_FALSE(std::filesystem::exists(shared + "/" + Keychain::kFileName));
        }
        ASSERT_EQ(Keychain::add("svc", "acct", "secret"), KeychainStatus::Success);
        struct stat info { };
        ASSERT_EQ(::stat(shared.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        std::string file = Keychain::filePath();
        EXPECT_EQ(std::filesystem::path(file).parent_path().parent_path(), std::filesystem::path(shared));
        EXPECT_EQ(modeOf(std::filesystem::path(file).parent_path().string()), 0700u);
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(Keychain::copy("svc", "acct"), "secret");
        EXPECT_EQ(Keychain::remove("svc", "acct"), KeychainStatus::Success);
        EXPECT_EQ(Keychain::copy("old", "acct").has_value(), c.holdsItemFile);
    }

    // An item file the private folder holds already is never replaced by one in the shared
    // folder: the shared one stays where it is, untouched.
    std::string shared = m_root + "/both";
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    Keychain::setDirectory(shared);
    ASSERT_EQ(Keychain::add("svc", "acct", "private"), KeychainStatus::Success);
    ASSERT_TRUE(platform::writeFileAtomically(shared + "/" + Keychain::kFileName,
        R"({"items":[{"service":"svc","account":"acct","value":"6869"}]})", 0600, platform::FileSync::No));
    EXPECT_EQ(Keychain::copy("svc", "acct"), "private");
    EXPECT_TRUE(std::filesystem::exists(shared + "/" + Keychain::kFileName));
}

TEST_F(KeychainTest, ADamagedFileIsReportedAndNeverReplaced)
{
    ASSERT_EQ(Keychain::add("svc", "acct", "secret"), KeychainStatus::Success);
    ASSERT_TRUE(
        platform::writeFileAtomically(Keychain::filePath(), "{not json", 0600, platform::FileSync::No));

    vesko::test::LogCapture log;
    KeychainStatus status {};
    EXPECT_FALSE(Keychain::copy("svc", "acct", &status));
    EXPECT_EQ(status, KeychainStatus::IoError);
    EXPECT_EQ(Keychain::add("svc", "new", "x"), KeychainStatus::IoError);
    EXPECT_TRUE(log.contains("not an item file"));

    std::string contents;
    ASSERT_TRUE(platform::readWholeFile(Keychain::filePath(), contents));
    EXPECT_EQ(contents, "{not json");
}

} // namespace
