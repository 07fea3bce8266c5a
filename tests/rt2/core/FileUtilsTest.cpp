/*
 * Tests FileUtils, the singleton file reader, against a temporary disk folder and a temporary
 * bundle folder. It covers text decoding by byte-order mark and charset, packages searched before
 * the bundle, packages nested in the bundle or in other packages, and the path filter for scripts.
 * It also covers RC4-enciphered packages mounted while worker tasks read other packages, the
 * writing and directory helpers, modification times and the photo album. Because the singleton and
 * the bundle path outlive a test, each test points the main bundle at its own folder and clears
 * FileUtils on both setup and teardown.
 */
#include "rt2/core/FileUtils.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utime.h>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Rc4.h"
#include "rt2/core/SysFile.h"
#include "tests/rt2/core/FileTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"

namespace vesko {
namespace {

using namespace std::chrono_literals;
using test::ZipEntrySpec;

// Copies the view into a std::string so that gtest compares and prints it by value.
std::string text(const Data& data)
{
    return std::string(data.view());
}

// RC4 is its own inverse: applying it with the same key twice restores the input. The bytes are
// taken by value and changed in place.
std::string rc4(std::string bytes, std::string_view key)
{
    rc4Apply(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), key);
    return bytes;
}

// A disk folder, a bundle folder and a clean FileUtils for each test.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bundle path is process-wide, so it is saved here and put back in TearDown for the
        // tests that follow.
        m_previousBundle = platform::Bundle::main().resourcePath();
        ASSERT_TRUE(sys_makeDirectories(bundleDir()));
        ASSERT_TRUE(sys_makeDirectories(diskDir()));
        platform::Bundle::main().setResourcePath(bundleDir());
        // Packages, a work directory or a key left by an earlier test would otherwise shadow this
        // test's files.
        files().removeAllPackages();
        files().reset();
    }
    void TearDown() override
    {
        files().removeAllPackages();
        files().reset();
        platform::Bundle::main().setResourcePath(m_previousBundle);
    }

    static FileUtils& files() { return FileUtils::getInstance(); }
    // Both roots live inside m_folder, so they vanish with it.
    std::string bundleDir() const { return m_folder.file("bundle"); }
    std::string diskDir() const { return m_folder.file("disk"); }
    std::string disk(std::string_view name) const { return diskDir() + "/" + std::string(name); }
    std::string bundle(std::string_view name) const { return bundleDir() + "/" + std::string(name); }

    test::TempFolder m_folder;
    std::string m_previousBundle;
};

TEST_F(FileUtilsTest, GetFileDataHandlesMarksAndCharsets)
{
    struct Case {
        const char* name;
        std::string bytes;
        unsigned flags;
        const char* charset;
        std::string expected;
    };
    // A UTF-8 mark wins over any charset and is stripped unless kBinary is set. A UTF-16 mark in
    // either byte order selects that order, and a trailing odd byte is dropped, so five bytes give
    // just "h". A surrogate pair becomes one four-byte UTF-8 sequence. A UTF-8 charset named in
    // any case, or an empty charset, leaves even invalid bytes untouched.
    const Case cases[] = {
        { "utf8-bom", "\xEF\xBB\xBFhi", 0, nullptr, "hi" },
        { "utf8-bom-beats-charset", "\xEF\xBB\xBF\xC3\xA9", 0, "gbk", "\xC3\xA9" },
        { "only-bom", "\xEF\xBB\xBF", 0, nullptr, "" },
        { "binary-keeps-bom", "\xEF\xBB\xBFhi", FileUtils::kBinary, nullptr, "\xEF\xBB\xBFhi" },
        { "utf16le", std::string("\xFF\xFEh\0i\0", 6), 0, nullptr, "hi" },
        { "utf16be", std::string("\xFE\xFF\0h\0i", 6), 0, nullptr, "hi" },
        { "utf16-odd-size", std::string("\xFF\xFEh\0i", 5), 0, nullptr, "h" },
        { "utf16-surrogates", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), 0, nullptr, "\xF0\x9F\x98\x80" },
        { "bare-mark-is-empty", "\xFF\xFE", 0, nullptr, "" },
        { "bare-mark-big-endian", "\xFE\xFF", 0, "gbk", "" },
        { "utf8-in-capitals", "caf\xE9", 0, "UTF8", "caf\xE9" },
        { "empty-charset-is-utf8", "caf\xE9", 0, "", "caf\xE9" },
        { "latin1", "caf\xE9", 0, "iso-8859-1", "caf\xC3\xA9" },
        { "gbk", "\xC4\xE3\xBA\xC3", 0, "GBK", "\xE4\xBD\xA0\xE5\xA5\xBD" },
        { "short-gbk", "\xD6\xD0", 0, "gbk", "\xE4\xB8\xAD" },
        { "binary-skips-charset", "caf\xE9", FileUtils::kBinary, "iso-8859-1", "caf\xE9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::writeBytes(disk(c.name), c.bytes));
        Data data = files().getFileData(disk(c.name), c.flags, c.charset);
        EXPECT_EQ(text(data), c.expected);
        // Null data has no buffer to check; any other result must end with a NUL at getSize(),
        // even after a mark was stripped.
        if (!data.isNull()) {
            EXPECT_EQ(data.getChars()[data.getSize()], '\0');
        }

        // The bundle gets the same text processing under a relative name.
        ASSERT_TRUE(test::writeBytes(bundle(c.name), c.bytes));
        EXPECT_EQ(text(files().getFileData(c.name, c.flags, c.charset)), c.expected);
    }
}

TEST_F(FileUtilsTest, UnknownCharsetIsLoggedAndLeftAsIs)
{
    ASSERT_TRUE(test::writeBytes(disk("odd.txt"), "caf\xE9"));
    test::LogCapture log;
    // An unknown charset is not an error for the caller: the raw bytes come back, and only an
    // error log line reports it.
    Data data = files().getFileData(disk("odd.txt"), 0, "no-such-charset");
    EXPECT_EQ(text(data), "caf\xE9");
    // The log line is matched as an exact substring, so any change to its wording must be made
    // here too.
    EXPECT_TRUE(
        log.contains(":ERROR:File " + disk("odd.txt") + " Covert to charset \"no-such-charset\" failed"));
}

TEST_F(FileUtilsTest, MissingFilesAndDirectoriesReadAsEmpty)
{
    EXPECT_TRUE(files().getFileData(disk("missing")).isNull());
    EXPECT_TRUE(files().getFileData("missing").isNull());
    EXPECT_TRUE(files().getFileData("").isNull());
    // fopen opens a directory on this platform; it still has no bytes to give.
    EXPECT_TRUE(files().getFileData(diskDir(), FileUtils::kBinary).isNull());
    // The lower-level reader must agree that a directory yields no data.
    EXPECT_TRUE(sys_readFile(diskDir()).isNull());
    ASSERT_TRUE(test::writeBytes(disk("empty"), ""));
    // A file that exists but has zero bytes also reads as null, not as an empty buffer.
    EXPECT_TRUE(files().getFileData(disk("empty")).isNull());
}

TEST_F(FileUtilsTest, PackagesComeBeforeTheBundleAndKeepTheirBytes)
{
    ASSERT_TRUE(test::writeBytes(bundle("a.txt"),
        "\xEF\xBB\xBF"
        "from the bundle"));
    ASSERT_TRUE(test::writeBytes(bundle("only-bundle.txt"), "bundle"));
    ASSERT_TRUE(test::writeBytes(bundle("empty.txt"), "bundle"));
    ASSERT_TRUE(sys_makeDirectories(bundle("folder")));
    // The first archive adds a GBK entry with its own DOS time, a directory entry and an empty
    // entry. These check that package data skips charset handling, that directories are not files,
    // and that an empty entry still shadows the bundle.
    ASSERT_TRUE(test::writeZip(disk("game.zip"),
        { { "a.txt",
              "\xEF\xBB\xBF"
              "from the package" },
            { "gbk.txt", "\xC4\xE3", false, 0x4B2A6000 }, { "dir/", "" }, { "empty.txt", "" } }));
    ASSERT_TRUE(test::writeZip(disk("second.zip"), { { "a.txt", "second" }, { "b.txt", "b" } }));
    // Packages are searched in the order they were added, so game.zip answers for a.txt before
    // second.zip.
    ASSERT_TRUE(files().addPackage(disk("game.zip")));
    ASSERT_TRUE(files().addPackage(disk("second.zip")));

    EXPECT_EQ(text(files().getFileData("a.txt")),
        "\xEF\xBB\xBF"
        "from the package")
        << "the first package wins, and its entry keeps its mark";
    EXPECT_EQ(text(files().getFileData("gbk.txt", 0, "gbk")), "\xC4\xE3") << "no charset processing";
    EXPECT_EQ(text(files().getFileData("b.txt")), "b");
    EXPECT_EQ(text(files().getFileData("only-bundle.txt")), "bundle");
    EXPECT_EQ(text(files().getFileData("empty.txt")), "") << "an empty entry is still the package's";
    EXPECT_EQ(text(files().getPackageFileData("a.txt")),
        "\xEF\xBB\xBF"
        "from the package");
    EXPECT_TRUE(files().getPackageFileData("only-bundle.txt").isNull());

    EXPECT_TRUE(files().isFileExist("a.txt"));
    EXPECT_TRUE(files().isFileExist("only-bundle.txt"));
    EXPECT_FALSE(files().isFileExist("dir/")) << "directory entries are not files";
    EXPECT_FALSE(files().isFileExist("nowhere.txt"));
    EXPECT_FALSE(files().isFileExist(""));
    EXPECT_FALSE(files().isFileExist(diskDir()));
    EXPECT_TRUE(files().isFileExist(disk("game.zip")));
    EXPECT_FALSE(files().isFileExist("folder"));
    EXPECT_TRUE(files().isDirectoryExist("folder"));
    EXPECT_TRUE(files().isDirectoryExist(diskDir()));
    EXPECT_FALSE(files().isDirectoryExist(""));
    EXPECT_FALSE(files().isDirectoryExist("only-bundle.txt"));

    EXPECT_TRUE(files().isPackageFileExist("b.txt"));
    EXPECT_TRUE(files().isFileInPackage("gbk.txt"));
    EXPECT_FALSE(files().isPackageFileExist("only-bundle.txt"));
    // Entry info reports the uncompressed size and the DOS time written by writeZip; a missing
    // entry gives size 0.
    ZipFile::Info info = files().getPackageFileInfo("gbk.txt");
    EXPECT_EQ(info.size, 2u);
    EXPECT_EQ(info.dosDateTime, 0x4B2A6000u);
    EXPECT_EQ(files().getPackageFileInfo("missing").size, 0u);

    // With no packages left, a.txt comes from the bundle, and there the text path strips its UTF-8
    // mark.
    files().removeAllPackages();
    EXPECT_EQ(text(files().getFileData("a.txt")), "from the bundle");
    EXPECT_FALSE(files().isPackageFileExist("b.txt"));
}

TEST_F(FileUtilsTest, PackagesOpenFromTheBundleOrFromAnotherPackage)
{
    // The inner archive is written outside both roots, so it can only be reached through
    // outer.zip.
    std::string inner = m_folder.file("inner.zip");
    ASSERT_TRUE(test::writeZip(inner, { { "deep.txt", "deep" } }));
    // The nested archive is stored uncompressed (the true flag), so its bytes sit in outer.zip
    // exactly as written.
    ASSERT_TRUE(test::writeZip(bundle("outer.zip"), { { "inner.zip", test::readBytes(inner), true } }));
    ASSERT_TRUE(files().addPackage("outer.zip")) << "a relative path is read from the bundle";
    ASSERT_TRUE(files().addPackage("inner.zip")) << "or from a package already open";
    EXPECT_EQ(text(files().getFileData("deep.txt")), "deep");

    EXPECT_FALSE(files().addPackage("missing.zip"));
    EXPECT_FALSE(files().addPackage(disk("missing.zip")));
    ASSERT_TRUE(test::writeBytes(disk("not.zip"), "plain text"));
    EXPECT_FALSE(files().addPackage(disk("not.zip")));
    // Only the two successful adds count; each failed add leaves the package list unchanged.
    EXPECT_EQ(files().packages().size(), 2u);
}

TEST_F(FileUtilsTest, ScriptPathsStayInsideTheGamesRoots)
{
    // The work directory is set before it exists, so paths below it are judged by their text, not
    // by what is on disk.
    files().setWorkDirectory(disk("work"));
    ASSERT_TRUE(sys_makeDirectories(disk("work/user")));
    ASSERT_TRUE(sys_makeDirectories(disk("outside")));
    // A link inside the work directory that leads out of it.
    std::error_code error;
    std::filesystem::create_directory_symlink(disk("outside"), disk("work/link"), error);
    ASSERT_FALSE(error) << error.message();

    struct Case {
        std::string path;
        bool allowed;
    };
    // Allowed are the work directory and paths under it, even unmade ones, plus the bundle,
    // documents, temporary folders and relative names that stay inside after "..". Refused are
    // paths that climb out through "..", leave through a symbolic link, or enter a sibling such as
    // "workshop" that shares the prefix. Other absolute paths, a name with an embedded NUL and the
    // empty path are refused too.
    const Case cases[] = {
        { disk("work/user/save.zip"), true },
        { disk("work/not-yet/made.png"), true },
        { disk("work"), true },
        { bundle("res/a.png"), true },
        { platform::Paths::documents() + "/x.png", true },
        { platform::Paths::tmp() + "/x.png", true },
        { "res/a.png", true },
        { "./a/../b.png", true },
        { disk("work/../outside/x.zip"), false },
        { disk("work/link/x.zip"), false },
        { disk("workshop/x.zip"), false }, // a sibling that shares the prefix
        { disk("outside/x.zip"), false },
        { "/etc/passwd", false },
        { "/", false },
        { "../x.png", false },
        { "a/../../x.png", false },
        { std::string("res/a.png\0/etc/passwd", 21), false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(files().isScriptPathAllowed(c.path), c.allowed);
    }
}

// Compares rc4Apply with fixed keystream outputs for two key and plaintext pairs.
TEST(Rc4, MatchesTheKnownKeystream)
{
    std::string bytes = "Plaintext";
    rc4Apply(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), "Key");
    EXPECT_EQ(bytes, "\xBB\xF3\x16\xE8\xD9\x40\xAF\x0A\xD3");
    std::string wiki = "Attack at dawn";
    rc4Apply(reinterpret_cast<uint8_t*>(wiki.data()), wiki.size(), "Secret");
    EXPECT_EQ(wiki, "\x45\xA0\x1F\x64\x5F\xC3\x5B\x38\x35\x52\x54\x4B\x9B\xF5");
}

TEST_F(FileUtilsTest, EncipheredPackageMountsWhileWorkersReadOtherPackages)
{
    // Plain packages that the workers keep reading from.
    std::vector<std::string> contents;
    // Builds three plain packages of 50000, 50001 and 50002 copies of one letter, so a read from
    // the wrong entry or a torn read shows up as a mismatch.
    for (int i = 0; i < 3; ++i) {
        std::string content(50000 + i, static_cast<char>('a' + i));
        std::string path = disk("plain" + std::to_string(i) + ".zip");
        ASSERT_TRUE(test::writeZip(path, { { "plain" + std::to_string(i) + ".txt", content } }));
        ASSERT_TRUE(files().addPackage(path));
        contents.push_back(content);
    }

    std::string archive = m_folder.file("secret.zip");
    ASSERT_TRUE(test::writeZip(archive, { { "secret.txt", "the hidden level" }, { "pic.bin", "\x89PNG" } }));
    std::string enciphered = rc4(test::readBytes(archive), "s3cret key");
    ASSERT_TRUE(test::writeBytes(disk("secret.pkg"), enciphered));

    // Any non-null address serves as the owner context for the task system.
    static int context;
    AsyncTaskSystem tasks(reinterpret_cast<NativeContext*>(&context));
    tasks.init();
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    std::atomic<int> wrong { 0 };
    std::atomic<int> finished { 0 };
    // Each worker posts one task that cycles through the three entries from a different start,
    // (worker + n) % 3, so reads of the same packages overlap while packages are added below.
    for (int worker = 0; worker < AsyncTaskSystem::kWorkerCount; ++worker) {
        AsyncTaskSystem::runAsync(
            [&, worker] {
                // The loop runs at least 20 times and goes on until stop is set, so every worker
                // keeps reading through the whole mounting sequence. For example, worker 1 reads
                // plain1, plain2, plain0 and so on.
                for (int n = 0; !stop || n < 20; ++n) {
                    int which = (worker + n) % 3;
                    Data data
                        = FileUtils::getInstance().getFileData("plain" + std::to_string(which) + ".txt");
                    if (data.view() != contents[which])
                        ++wrong;
                    ++reads;
                }
                ++finished;
            },
            nullptr);
    }

    // A wrong key deciphers to bytes that are no archive, so adding fails and the package list
    // stays as it was.
    files().setPackageKey("wrong key");
    EXPECT_FALSE(files().addPackage(disk("secret.pkg")));
    files().setPackageKey("");
    EXPECT_FALSE(files().addPackage(disk("secret.pkg"))) << "without the key it is no zip file";
    files().setPackageKey("s3cret key");
    EXPECT_TRUE(files().addPackage(disk("secret.pkg")));
    EXPECT_EQ(text(files().getFileData("secret.txt")), "the hidden level");
    EXPECT_EQ(files().getPackageFileInfo("pic.bin").size, 4u);

    stop = true;
    // No main-queue drain is passed, since these tasks were posted without a completion.
    test::pumpUntil([&] { return finished >= AsyncTaskSystem::kWorkerCount; }, {}, 60s);
    EXPECT_EQ(finished, AsyncTaskSystem::kWorkerCount);
    // Each worker finishes at least 20 reads, so the total is at least 20 times kWorkerCount.
    EXPECT_GE(reads, 20 * AsyncTaskSystem::kWorkerCount);
    EXPECT_EQ(wrong, 0);
}

TEST_F(FileUtilsTest, WorkDirectoryEndsInASlashAndResetClearsIt)
{
    test::LogCapture log;
    // A missing trailing slash is appended, and the new directory is logged as a warning.
    files().setWorkDirectory("/data/games");
    EXPECT_EQ(files().getWorkDirectory(), "/data/games/");
    EXPECT_TRUE(log.contains(":WARNING:work directory: /data/games"));
    files().setWorkDirectory("/data/other/");
    EXPECT_EQ(files().getWorkDirectory(), "/data/other/");
    files().reset();
    EXPECT_EQ(files().getWorkDirectory(), "");
}

TEST_F(FileUtilsTest, WritesAppendsRenamesAndRemoves)
{
    std::string path = disk("out/nested/file.txt");
    // writeFile does not create parent folders. makeParentDirectory must come first; it succeeds
    // again when the folder exists, and it fails for a bare name with no parent part.
    EXPECT_FALSE(files().writeFile(path, "x", 1)) << "no parent folder yet";
    ASSERT_TRUE(files().makeParentDirectory(path));
    EXPECT_TRUE(files().makeParentDirectory(path)) << "already there";
    EXPECT_FALSE(files().makeParentDirectory("bare-name"));
    EXPECT_TRUE(files().writeFile(path, "hello", 5));
    EXPECT_TRUE(files().appendFile(path, " world", 6));
    EXPECT_EQ(test::readBytes(path), "hello world");
    // Writing zero bytes truncates an existing file to empty, while a null pointer with a nonzero
    // length is refused.
    EXPECT_TRUE(files().writeFile(path, "", 0)) << "truncates";
    EXPECT_EQ(test::readBytes(path), "");
    EXPECT_FALSE(files().writeFile(path, nullptr, 3));
    EXPECT_FALSE(files().appendFile(path, nullptr, 3));
    EXPECT_FALSE(files().writeFile(diskDir(), "x", 1)) << "a directory";

    // Writes to relative paths are refused, and the check below confirms that nothing appeared in
    // the current directory.
    EXPECT_FALSE(files().appendFile("relative.txt", "x", 1));
    EXPECT_FALSE(sys_isFileExist("relative.txt"));
    EXPECT_FALSE(files().appendFile("", "x", 1));

    std::string moved = disk("moved.txt");
    EXPECT_TRUE(files().renameFile(path, moved));
    EXPECT_FALSE(sys_isFileExist(path));
    EXPECT_TRUE(files().removeFile(moved));
    // Removing a file that is already gone reports failure.
    EXPECT_FALSE(files().removeFile(moved));
}

TEST_F(FileUtilsTest, MakeDirectoriesCreatesOnlyWhatIsMissing)
{
    std::string a = disk("a");
    ASSERT_TRUE(sys_makeDirectories(a));
    struct stat before;
    ASSERT_EQ(stat(a.c_str(), &before), 0);
    // An existing directory, with or without a trailing slash, counts as success.
    EXPECT_TRUE(sys_makeDirectories(a)) << "an existing directory";
    EXPECT_TRUE(sys_makeDirectories(a + "/")) << "with a trailing slash";

    EXPECT_TRUE(sys_makeDirectories(a + "/b/c"));
    EXPECT_TRUE(sys_isDirectoryExist(a + "/b"));
    EXPECT_TRUE(sys_isDirectoryExist(a + "/b/c"));
    // Doubled and trailing slashes in the path are tolerated.
    EXPECT_TRUE(files().createDirectory(a + "//d/e/"));
    EXPECT_TRUE(sys_isDirectoryExist(a + "/d/e"));

    ASSERT_TRUE(test::writeBytes(disk("file"), "x"));
    // A plain file in the way makes creation fail, both at the file itself and below it.
    EXPECT_FALSE(sys_makeDirectories(disk("file"))) << "a file stands there";
    EXPECT_FALSE(sys_makeDirectories(disk("file/below")));
    EXPECT_FALSE(sys_makeDirectories("vesko-no-such-top-folder/b")) << "a relative path needs its first part";
    EXPECT_FALSE(sys_isDirectoryExist("vesko-no-such-top-folder"));
    EXPECT_FALSE(sys_makeDirectories(""));

    // Parent creation makes every folder before the final part but never the final part itself.
    // "p/q/file.txt" makes p and q, and "r/s/" makes only r, because the trailing slash is set
    // aside first. A bare name or a name at the root needs no folder and succeeds; only the empty
    // path fails.
    EXPECT_TRUE(sys_makeParentDirectories(disk("p/q/file.txt")));
    EXPECT_TRUE(sys_isDirectoryExist(disk("p/q")));
    EXPECT_FALSE(sys_isFileExist(disk("p/q/file.txt")));
    EXPECT_TRUE(sys_makeParentDirectories(disk("r/s/")));
    EXPECT_TRUE(sys_isDirectoryExist(disk("r")));
    EXPECT_FALSE(sys_isDirectoryExist(disk("r/s")));
    EXPECT_TRUE(sys_makeParentDirectories("bare-name"));
    EXPECT_TRUE(sys_makeParentDirectories("/at-root"));
    EXPECT_FALSE(sys_makeParentDirectories(""));
}

TEST_F(FileUtilsTest, PathTestsAndModificationTime)
{
    EXPECT_TRUE(sys_isAbsolutePath("/x"));
    EXPECT_FALSE(sys_isAbsolutePath("x/y"));
    EXPECT_FALSE(sys_isAbsolutePath(""));
    EXPECT_FALSE(sys_isAbsolutePath(static_cast<const char*>(nullptr)));

    ASSERT_TRUE(test::writeBytes(disk("dated"), "x"));
    // utimbuf holds the access time first and then the modification time, so the second value is
    // the one sys_getFileModifiedTime must return. A missing file gives 0.
    utimbuf times { 1500000000, 1600000000 };
    ASSERT_EQ(utime(disk("dated").c_str(), &times), 0);
    EXPECT_EQ(sys_getFileModifiedTime(disk("dated")), 1600000000);
    EXPECT_EQ(sys_getFileModifiedTime(disk("missing")), 0);

    // The bundle helpers follow the resource path set in SetUp.
    EXPECT_EQ(sys_getBundleResourcePath(), bundleDir());
    ASSERT_TRUE(test::writeBytes(bundle("b.txt"), "b"));
    EXPECT_TRUE(sys_isBundleFileExist("b.txt"));
    EXPECT_FALSE(sys_isBundleDirectoryExist("b.txt"));
    EXPECT_EQ(text(sys_readBundleFile("b.txt")), "b");
}

TEST_F(FileUtilsTest, PhotoAlbumTakesOnlyImages)
{
    // Home is redirected into the temporary folder so saved images land in its Photos folder; the
    // old home is restored at the end.
    std::string previousHome = platform::Paths::home();
    platform::Paths::setHome(m_folder.file("home"));
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
    // Only data that starts with a PNG or JPEG signature is accepted; plain text and a null
    // pointer are refused.
    EXPECT_TRUE(sys_saveImageToPhotosAlbum(png.data(), png.size()));
    EXPECT_TRUE(sys_saveImageToPhotosAlbum(jpeg.data(), jpeg.size()));
    EXPECT_FALSE(sys_saveImageToPhotosAlbum("not an image", 12));
    EXPECT_FALSE(sys_saveImageToPhotosAlbum(nullptr, 10));

    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.file("home/Photos")))
        saved.push_back(test::readBytes(entry.path().string()));
    // The album's file names are not relied on, so the saved contents are sorted. std::string
    // compares bytes as unsigned, so the PNG (first byte 0x89) comes before the JPEG (0xFF).
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string> { png, jpeg }));
    platform::Paths::setHome(previousHome);
}

} // namespace
} // namespace vesko
