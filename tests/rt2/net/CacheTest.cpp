/*
 * Tests the network cache layer: how urlToCachePath maps URLs to relative file names, how
 * HttpResponseHeader parses, merges, serializes and writes JSON, how parseHttpDate reads dates,
 * and how CacheManager judges freshness, writes headers, orders lookups and resolves URLs. Cache
 * tests run inside a TestNetworkEnvironment whose work directory holds the cached bodies. Each
 * body's headers sit beside it in a file named by appending "#header". The CacheValidity fixture
 * pins the environment clock to kNow, so the cases can give ages in seconds through the stored
 * Vesko-Response-Time and Vesko-Save-Time values.
 */
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/Url.h"
#include "rt2/net/CacheFiles.h"
#include "rt2/net/CacheManager.h"
#include "rt2/net/CachePath.h"
#include "rt2/net/HttpResponseHeader.h"
#include "tests/rt2/net/NetTestSupport.h"

namespace vesko {
namespace {

using test::TestNetworkEnvironment;

// Formats seconds since the epoch as a GMT date in the first form parseHttpDate accepts; gmtime_r
// fills a local struct instead of a shared one.
std::string httpDate(int64_t seconds)
{
    time_t time = static_cast<time_t>(seconds);
    struct tm parts;
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// Makes the parent folders first, since an ofstream does not create directories; the temporary
// stream closes at the end of the statement.
void writeText(const std::string& path, const std::string& text)
{
    cachefiles::makeParentDirectory(path);
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    std::string text;
    cachefiles::readFile(path, text);
    return text;
}

TEST(CachePath, MapsUrlsToFileNames)
{
    // Expected values for the full path and for the path without its query, which comes back
    // through the optional out parameter.
    struct Case {
        const char* url;
        const char* path;
        const char* withoutQuery;
    };
    // A path ending in a slash gets "#index", a query follows "#/", an empty query becomes
    // "#null", a fragment is dropped, and the other characters turn into the codes shown.
    const Case cases[] = {
        { "https://host:8080/g/res/a.png?v=3", "https/host#0A8080/g/res/a.png#/v=3",
            "https/host#0A8080/g/res/a.png" },
        { "https://host:8080/g/", "https/host#0A8080/g/#index", "https/host#0A8080/g/#index" },
        { "https://host/", "https/host/#index", "https/host/#index" },
        { "http://host", "http/host/#index", "http/host/#index" },
        { "https://host/a/b.js?", "https/host/a/b.js#/#null", "https/host/a/b.js" },
        { "https://host/a#frag", "https/host/a", "https/host/a" },
        // Spaces are escaped wherever they are; dots only at the edges of a name.
        { "https://host/ a b/c d.txt", "https/host/#00a#00b/c#00d.txt", "https/host/#00a#00b/c#00d.txt" },
        { "https://host/.hidden/x./y", "https/host/#0Ehidden/x#0E/y", "https/host/#0Ehidden/x#0E/y" },
        { "https://host/a//b", "https/host/a/#/b", "https/host/a/#/b" },
        { "https://host/q?a/b:c", "https/host/q#/a#0Fb#0Ac", "https/host/q" },
        { "https://host/k\\v|w", "https/host/k#0Cv#0Cw", "https/host/k#0Cv#0Cw" },
        { "https://host/%41~!$&'()+,;=@[]^_`{}", "https/host/%41~!$&'()+,;=@[]^_`{}",
            "https/host/%41~!$&'()+,;=@[]^_`{}" },
    };
    for (const Case& c : cases) {
        std::string withoutQuery;
        EXPECT_EQ(urlToCachePath(Url(c.url), &withoutQuery), c.path) << c.url;
        EXPECT_EQ(withoutQuery, c.withoutQuery) << c.url;
    }

    // A long query is replaced by its MD5.
    std::string query(40, 'q');
    // A 40-character query is expected to become a 32-character lowercase hex digest.
    std::string path = urlToCachePath(Url("https://host/x?" + query));
    ASSERT_TRUE(path.starts_with("https/host/x#/"));
    std::string digest = path.substr(std::string("https/host/x#/").size());
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    // 31 characters stay as they are, so the length where hashing starts lies between 31 and 40.
    std::string shortQuery(31, 'q');
    EXPECT_EQ(urlToCachePath(Url("https://host/x?" + shortQuery)), "https/host/x#/" + shortQuery);

    // A string that does not parse as a URL maps to an empty path.
    EXPECT_EQ(urlToCachePath(Url("no scheme here")), "");
}

// Header bytes that are no UTF-8 (a Latin-1 file name, stray bytes) read as Latin-1, one
// character per byte, as browsers read them; the JSON stays whole, so the other headers stay
// readable. UTF-8 values stay as they are.
TEST(HttpResponseHeader, BytesThatAreNoUtf8ReadAsLatin1InTheJson)
{
    HttpResponseHeader headers;
    headers.parse(
        "X-Keep: kept\r\nX-Latin: caf\xE9\r\nX-Bin: \xFF\xFE\x80\xC3\r\nX-Utf8: \xC3\xA9t\xC3\xA9\r\n"
        "X-\xE9: name\r\n");
    EXPECT_EQ(headers.toJson(),
        "{\"X-Keep\":\"kept\",\"X-Latin\":\"caf\xC3\xA9\",\"X-Bin\":\"\xC3\xBF\xC3\xBE\xC2\x80\xC3\x83\","
        "\"X-Utf8\":\"\xC3\xA9t\xC3\xA9\",\"X-\xC3\xA9\":\"name\"}");
}

TEST(HttpResponseHeader, ParsesStoresAndMerges)
{
    HttpResponseHeader headers;
    // Parsing goes past the blank line (ETag is still read) and trims spaces around names and
    // values. It skips "broken line" and the final "trailing", which have no colon, leaving three
    // headers.
    headers.parse("Content-Type: text/html\r\n\r\nETag :  \"v1\" \r\nbroken line\r\nDate: x\r\ntrailing");
    ASSERT_EQ(headers.size(), 3u);
    // Names are looked up without regard to case.
    EXPECT_EQ(headers.get("etag"), "\"v1\"");
    EXPECT_EQ(headers.get("CONTENT-TYPE", true), "text/html");
    EXPECT_EQ(headers.find("trailing"), nullptr);

    HttpResponseHeader update;
    update.set("content-type", "text/plain");
    update.set("X-New", "1");
    // An existing header keeps its place and original spelling and takes the new value; new names
    // are appended.
    headers.merge(update);
    EXPECT_EQ(headers.serialize(), "Content-Type: text/plain\r\nETag: \"v1\"\r\nDate: x\r\nX-New: 1\r\n");
    // Setting a null value removes the header.
    headers.set("Date", nullptr);
    EXPECT_EQ(headers.find("date"), nullptr);
    // With no stored status the code defaults to 200.
    EXPECT_EQ(headers.getResponseCode(), 200);

    HttpResponseHeader quoted;
    quoted.set("A\"b", "line\nbreak \\ \"q\"");
    // Quotes, backslashes and newlines are escaped in names as well as values.
    EXPECT_EQ(quoted.toJson(), R"({"A\"b":"line\nbreak \\ \"q\""})");

    int64_t seconds = 0;
    EXPECT_TRUE(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT", seconds));
    EXPECT_EQ(seconds, 784111777);
    EXPECT_TRUE(parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT", seconds));
    EXPECT_EQ(seconds, 784111777);
    EXPECT_FALSE(parseHttpDate("not a date", seconds));
    EXPECT_FALSE(parseHttpDate("", seconds));
}

TEST(HttpDate, ReadsTheFormsHttpUsesAndRejectsTheRest)
{
    constexpr int64_t kNov6 = 784111777; // Sun, 06 Nov 1994 08:49:37 GMT
    struct Case {
        const char* text;
        bool valid;
        int64_t seconds;
    };
    // Valid rows cover the three date forms, lowercase and surrounding spaces, UTC and numeric
    // offsets (09:49:37 +0100 gives 08:49:37 GMT), missing seconds counted as zero, instants
    // before 1970 as negative values, and second 60. The invalid rows cover a missing time or
    // month, day 31 of November, 29 February 2100, hour 24, minute 60, and extra or malformed
    // fields and zones.
    const Case cases[] = {
        { "Sun, 06 Nov 1994 08:49:37 GMT", true, kNov6 },
        { "Sunday, 06-Nov-94 08:49:37 GMT", true, kNov6 },
        { "Sun Nov  6 08:49:37 1994", true, kNov6 },
        { "  sun, 06 nov 1994 08:49:37 gmt  ", true, kNov6 },
        { "06 November 1994 08:49:37 UTC", true, kNov6 },
        { "Sun, 06 Nov 1994 09:49:37 +0100", true, kNov6 },
        { "Sun, 06 Nov 1994 00:49:37 -0800", true, kNov6 },
        { "Sun, 06 Nov 1994 08:49 GMT", true, kNov6 - 37 },
        { "Thu, 01 Jan 1970 00:00:00 GMT", true, 0 },
        { "Wed, 31 Dec 1969 23:59:59 GMT", true, -1 },
        { "Tue, 29 Feb 2028 12:00:00 GMT", true, 1835438400 },
        { "Thu, 01-Jan-37 00:00:00 GMT", true, 2114380800 },
        { "Fri, 31 Dec 9999 23:59:59 GMT", true, 253402300799 },
        { "Sat, 30 Jun 2012 23:59:60 GMT", true, 1341100799 },
        { "", false, 0 },
        { "not a date", false, 0 },
        { "0", false, 0 },
        { "Sun, 06 Nov 1994 GMT", false, 0 },
        { "Sun, 06 1994 08:49:37 GMT", false, 0 },
        { "Sun, 31 Nov 1994 08:49:37 GMT", false, 0 },
        { "Mon, 29 Feb 2100 08:49:37 GMT", false, 0 },
        { "Sun, 06 Nov 1994 24:00:00 GMT", false, 0 },
        { "Sun, 06 Nov 1994 08:60:00 GMT", false, 0 },
        { "Sun, 06 Nov 1994 08:49:37:01 GMT", false, 0 },
        { "Sun, 06 Nov 1994 08:49:37 GMT GMT", false, 0 },
        { "Sun, 06 Nov 1994 08:49:37 +01", false, 0 },
        { "Sun, 06 Nov 1994 08:49:37 XYZ", false, 0 },
        { "Sun, 06 Nov 1994 1995 08:49:37", false, 0 },
        { "Sun, 06 Nov 19940 08:49:37 GMT", false, 0 },
        { "Sun, 06 Nov Dec 1994 08:49:37 GMT", false, 0 },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.text);
        // Seeded with a value no valid case expects, so a success has to overwrite it.
        int64_t seconds = 12345;
        EXPECT_EQ(parseHttpDate(entry.text, seconds), entry.valid);
        if (entry.valid) {
            EXPECT_EQ(seconds, entry.seconds);
        }
    }
}

class CacheValidity : public ::testing::Test {
protected:
    static constexpr int64_t kNow = 1'700'000'000;

    void SetUp() override
    {
        // A nonzero fixedNow replaces the real clock; MaxAgeFallsBackToTheFileTime sets it to 0 to
        // get the real one back.
        environment.fixedNow = kNow;
        cache = std::make_unique<CacheManager>(environment, RunMode::Web);
        cache->setGameUrl("https://host/g/index.html");
        path = environment.workDirectory() + "https/host/g/a.png";
        writeText(path, "bytes");
    }

    // Rewrites only the header file, so the body keeps its modification time between calls.
    bool validWith(const std::string& headerText, std::string* location = nullptr)
    {
        writeText(path + "#header", headerText);
        return cache->isCacheValid(path, location);
    }

    // Records receipt and save both ago seconds before kNow; saved(30) writes 1699999970 twice.
    static std::string saved(int64_t ago)
    {
        return "Vesko-Response-Time: " + std::to_string(kNow - ago)
            + "\r\nVesko-Save-Time: " + std::to_string(kNow - ago) + "\r\n";
    }

    TestNetworkEnvironment environment;
    std::unique_ptr<CacheManager> cache;
    std::string path;
};

TEST_F(CacheValidity, FollowsTheFreshnessRules)
{
    // The Date is 50 s before now and Last-Modified is 1000 s before that, so the resource was
    // 1000 s old when it was served.
    const std::string date = "Date: " + httpDate(kNow - 50) + "\r\n";
    const std::string lastModified1000 = "Last-Modified: " + httpDate(kNow - 50 - 1000) + "\r\n";
    struct Case {
        const char* name;
        std::string headers;
        bool valid;
    };
    const Case cases[] = {
        { "max-age 60 saved 30 s ago", "Cache-Control: max-age=60\r\n" + saved(30), true },
        { "max-age 60 saved 61 s ago", "Cache-Control: max-age=60\r\n" + saved(61), false },
        { "max-age with other directives", "Cache-Control: public, Max-Age = 60 ,immutable\r\n" + saved(60),
            true },
        { "no-cache in any case", "Cache-Control: max-age=600, No-Cache\r\nETag: x\r\n" + saved(1), false },
        { "no-store", "Cache-Control: no-store\r\nETag: x\r\n" + saved(1), false },
        { "pragma no-cache alone", "Pragma: No-Cache\r\nETag: x\r\n" + saved(1), false },
        { "pragma ignored beside cache-control",
            "Cache-Control: max-age=60\r\nPragma: no-cache\r\n" + saved(1), true },
        { "heuristic saved 50 s ago with etag", date + lastModified1000 + "ETag: \"e\"\r\n" + saved(50),
            true },
        { "heuristic saved 150 s ago with etag", date + lastModified1000 + "ETag: \"e\"\r\n" + saved(150),
            false },
        { "heuristic saved 50 s ago without etag", date + lastModified1000 + saved(50), false },
        { "expires equal to date", date + "Expires: " + httpDate(kNow - 50) + "\r\n" + saved(50), false },
        { "expires after date", date + "Expires: " + httpDate(kNow - 49) + "\r\n" + saved(50), true },
        { "expires against response time", "Expires: " + httpDate(kNow + 10) + "\r\n" + saved(0), true },
        { "nothing but an etag", "ETag: x\r\n" + saved(0), false },
        { "must-revalidate with etag", "Cache-Control: must-revalidate\r\nETag: x\r\n" + saved(0), true },
        { "cache-control without freshness, no etag", "Cache-Control: public\r\n" + saved(0), false },
        { "unreadable dates count as absent",
            "Date: soon\r\nExpires: never\r\nCache-Control: public\r\nETag: x\r\n", true },
        { "empty header file", "", false },
    };
    // An Expires equal to Date is stale and one second later is fresh; without Date, Expires is
    // compared with the response time. Cache-Control without freshness passes only with an ETag.
    // Unreadable dates are ignored.
    for (const Case& c : cases)
        EXPECT_EQ(validWith(c.headers), c.valid) << c.name;
}

TEST_F(CacheValidity, MaxAgeFallsBackToTheFileTime)
{
    // Without a save time the file's modification time counts (here: now, by the real clock).
    environment.fixedNow = 0;
    // SetUp has just written the body, so its file time is well within 60 s.
    EXPECT_TRUE(validWith("Cache-Control: max-age=60\r\n"));
    // Backdating the body one hour puts it past max-age 60.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    EXPECT_FALSE(validWith("Cache-Control: max-age=60\r\n"));
}

TEST_F(CacheValidity, StoredPermanentRedirectAndInvalidSettings)
{
    std::string location;
    EXPECT_TRUE(
        validWith("Location: /new\r\nVesko-Response-Code: 301\r\nCache-Control: no-store\r\n", &location));
    EXPECT_EQ(location, "/new");

    // Without a header file the copy counts as invalid.
    std::filesystem::remove(path + "#header");
    EXPECT_FALSE(cache->isCacheValid(path));

    writeText(path + "#header", "Cache-Control: max-age=60\r\n" + saved(1));
    EXPECT_TRUE(cache->isCacheValid(path));
    EXPECT_FALSE(cache->isCacheValid(""));
    // The same valid files are rejected in Package mode and by a manager with no game URL.
    CacheManager packageMode(environment, RunMode::Package);
    packageMode.setGameUrl("https://host/g/index.html");
    EXPECT_FALSE(packageMode.isCacheValid(path));
    CacheManager noGame(environment, RunMode::Web);
    EXPECT_FALSE(noGame.isCacheValid(path));
}

TEST_F(CacheValidity, WritesHeadersOnlyForAnswersThatDescribeTheCopy)
{
    HttpResponseHeader first;
    first.set("ETag", "\"v1\"");
    first.set("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
    // A 200 stores exactly the headers given, in the order they were set.
    cache->writeHeaders(path, first, 200);
    EXPECT_EQ(readText(path + "#header"), "ETag: \"v1\"\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
    const HttpResponseHeader stored = cache->storedHeaders(path);
    EXPECT_EQ(stored.get("last-modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(stored.get("etag"), "\"v1\"");

    HttpResponseHeader error;
    error.set("ETag", "\"broken\"");
    cache->writeHeaders(path, error, 404);
    // 404 and 302 answers leave the stored headers alone.
    cache->writeHeaders(path, error, 302);
    EXPECT_EQ(readText(path + "#header"), "ETag: \"v1\"\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n");

    // A 304 refreshes the stored headers and the file time.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    HttpResponseHeader notModified;
    notModified.set("Vesko-Save-Time", "123");
    // A 304 merges into the stored headers instead of replacing them, and it touches the body's
    // file time, which was backdated one hour.
    cache->writeHeaders(path, notModified, 304);
    EXPECT_EQ(readText(path + "#header"),
        "ETag: \"v1\"\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nVesko-Save-Time: 123\r\n");
    EXPECT_GT(cachefiles::modificationTime(path), std::time(nullptr) - 60);

    // A permanent redirect is stored with its code; a later 200 drops it again.
    HttpResponseHeader moved;
    moved.set("Location", "/b");
    moved.set("Vesko-Response-Code", "301");
    // A 301 replaces the whole header file with the redirect's headers.
    cache->writeHeaders(path, moved, 301);
    EXPECT_EQ(readText(path + "#header"), "Location: /b\r\nVesko-Response-Code: 301\r\n");
    HttpResponseHeader fresh;
    fresh.set("ETag", "\"v2\"");
    fresh.set("Vesko-Response-Code", "301");
    // The 200 drops Vesko-Response-Code even though this answer carries it.
    cache->writeHeaders(path, fresh, 200);
    EXPECT_EQ(readText(path + "#header"), "ETag: \"v2\"\r\n");

    // No temporary header files are left behind.
    int files = 0;
    // Only the body and its "#header" file should be in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 2);
}

TEST(CacheManager, LookupPrefersPreloadThenPackageThenBundleThenDisk)
{
    TestNetworkEnvironment environment;
    std::string preload = environment.root() + "/preload";
    const std::string url = "https://host/g/img/a.png?v=1";
    // A new manager for each lookup, so a remembered record cannot hide the files removed between
    // steps.
    auto lookup = [&](CacheRecord& record) {
        CacheManager cache(environment, RunMode::Web);
        cache.setPreloadPath(preload);
        cache.setGameUrl("https://host/g/index.html");
        return cache.getCacheRecord(url, &record);
    };

    // The same resource is offered four ways. The preload, package and bundle names are relative
    // to the game folder without the query, while the disk copy keeps "#/v=1" and has a fresh
    // header.
    writeText(preload + "/img/a.png", "preloaded");
    environment.packageEntries["img/a.png"] = 1;
    environment.bundleFiles["game/img/a.png"] = 1;
    std::string diskPath = environment.workDirectory() + "https/host/g/img/a.png#/v=1";
    writeText(diskPath, "cached");
    writeText(diskPath + "#header",
        "Cache-Control: max-age=600\r\nVesko-Save-Time: " + std::to_string(std::time(nullptr)) + "\r\n");

    CacheRecord record;
    ASSERT_TRUE(lookup(record));
    EXPECT_EQ(record.state, CacheStatePreload);
    EXPECT_EQ(record.path, preload + "/img/a.png");

    std::filesystem::remove(preload + "/img/a.png");
    ASSERT_TRUE(lookup(record));
    EXPECT_EQ(record.state, CacheStatePackage);
    EXPECT_EQ(record.path, "img/a.png");

    environment.packageEntries.clear();
    ASSERT_TRUE(lookup(record));
    EXPECT_EQ(record.state, CacheStateBundle);
    EXPECT_EQ(record.path, "game/img/a.png");

    environment.bundleFiles.clear();
    ASSERT_TRUE(lookup(record));
    EXPECT_EQ(record.state, CacheStateValid);
    EXPECT_EQ(record.path, diskPath);

    std::filesystem::remove(diskPath + "#header");
    // Without its header file, the disk copy is still the target path but must be downloaded.
    ASSERT_TRUE(lookup(record));
    EXPECT_EQ(record.state, CacheStateDownload);
    EXPECT_EQ(record.path, diskPath);
}

TEST(CacheManager, RemembersRecordsAndResolvesAgainstTheGame)
{
    TestNetworkEnvironment environment;
    CacheManager cache(environment, RunMode::Web);
    CacheRecord record;
    // Before setGameUrl nothing resolves, and lookups fail even for an absolute URL.
    EXPECT_EQ(cache.resolveUrl("a.png"), "");
    EXPECT_FALSE(cache.getCacheRecord("a.png", &record));
    EXPECT_FALSE(cache.getCacheRecord("https://host/x", nullptr));

    cache.setGameUrl("https://Host/g/start.html?x=1#top");
    // The base drops the file name and fragment, lowercases the host and keeps the query.
    EXPECT_EQ(cache.gameBaseUrl(), "https://host/g/?x=1");
    EXPECT_EQ(cache.resolveUrl("img/../a.png#f"), "https://host/g/a.png");
    // A scheme-relative URL takes the game's scheme.
    EXPECT_EQ(cache.resolveUrl("//cdn/x.js"), "https://cdn/x.js");

    std::string path = environment.workDirectory() + "https/host/g/a.png";
    writeText(path, "x");
    writeText(path + "#header",
        "Cache-Control: max-age=600\r\nVesko-Save-Time: " + std::to_string(std::time(nullptr)) + "\r\n");
    ASSERT_TRUE(cache.getCacheRecord("a.png", &record));
    EXPECT_EQ(record.state, CacheStateValid);
    std::filesystem::remove(path);
    // The manager remembers the record, so deleting the body does not change its state.
    ASSERT_TRUE(cache.getCacheRecord("a.png", &record));
    EXPECT_EQ(record.state, CacheStateValid);

    ASSERT_TRUE(cache.getCacheRecord("b.png", &record));
    EXPECT_EQ(record.state, CacheStateDownload);
    // markCached turns the remembered Download record into Valid without any file.
    cache.markCached("https://host/g/b.png");
    ASSERT_TRUE(cache.getCacheRecord("b.png", &record));
    EXPECT_EQ(record.state, CacheStateValid);

    writeText(path, "x");
    writeText(path + "#header", "Content-Type: text/javascript; Charset = gbk \r\n");
    // The charset parameter's name matches in any case, and spaces around '=' and the value are
    // trimmed.
    EXPECT_EQ(cache.getCharset("a.png"), "gbk");
    EXPECT_EQ(cache.getHeadersJson("a.png"), R"({"Content-Type":"text/javascript; Charset = gbk"})");
    EXPECT_EQ(cache.getHeadersJson("missing.png"), "{}");

    // A relative preload folder is rejected; an absolute one gets a trailing slash.
    cache.setPreloadPath("relative/folder");
    EXPECT_EQ(cache.preloadPath(), "");
    cache.setPreloadPath("/abs/folder");
    EXPECT_EQ(cache.preloadPath(), "/abs/folder/");
    cache.reset();
    EXPECT_EQ(cache.gameBaseUrl(), "");
    EXPECT_EQ(cache.preloadPath(), "");
}

TEST(NetworkEnvironment, DefaultsUseTheFileUtilitiesAndTheBundle)
{
    // Only option is overridden, so the other methods run their base defaults.
    struct OptionsOnly : NetworkEnvironment {
        std::string option(std::string_view) const override { return {}; }
    };
    TestNetworkEnvironment folders;
    OptionsOnly environment;
    // Bundle::main and FileUtils are process-wide, so the resource path is saved here and both are
    // restored at the end.
    std::string previousResources = platform::Bundle::main().resourcePath();
    FileUtils::getInstance().setWorkDirectory(folders.root() + "/work");
    platform::Bundle::main().setResourcePath(folders.root() + "/bundle");
    writeText(folders.root() + "/bundle/game/a.png", "x");

    // The default work directory gets a trailing slash.
    EXPECT_EQ(environment.workDirectory(), folders.root() + "/work/");
    EXPECT_TRUE(environment.bundleHasFile("game/a.png"));
    EXPECT_FALSE(environment.bundleHasFile("game/b.png"));
    EXPECT_FALSE(environment.bundleHasFile(""));
    // The default environment reports no package entries.
    EXPECT_FALSE(environment.packageHasEntry("a.png"));

    FileUtils::getInstance().reset();
    platform::Bundle::main().setResourcePath(previousResources);
}

} // namespace
} // namespace vesko
