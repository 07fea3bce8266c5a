/*
 * Integration tests that drive Network, and HttpTaskManager directly, against an in-process HTTP
 * server whose routes each test defines. They cover committing downloads to the disk cache and
 * answering later requests from it, bodies kept in memory, failed writes, conditional requests,
 * redirects, pause and resume, abort, time-outs, TLS, request methods and headers, stop, and
 * stopping while a completion runs on the network thread. Each test gets a fresh async pool and a
 * temporary work directory from the fixture. Every Network the fixture builds is kept in
 * `networks` and cleared before the pool is destroyed. Events are checked through ListenerLog
 * after pumping the main queue.
 */
#include "rt2/net/Network.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

#include "platform/net/UrlSession.h"
#include "rt2/core/Url.h"
#include "rt2/net/CacheFiles.h"
#include "rt2/net/CacheManager.h"
#include "rt2/net/CachePath.h"
#include "rt2/net/HttpResponseHeader.h"
#include "rt2/net/HttpTask.h"
#include "rt2/net/HttpTaskManager.h"
#include "tests/rt2/net/NetTestSupport.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/net/SilentServer.h"
#include "tests/support/net/TestCertificates.h"

namespace vesko {
namespace {

using namespace std::chrono_literals;
using test::ListenerLog;
using test::LocalHttpServer;
using test::makeRequest;
using test::pumpFor;
using test::pumpMainQueueUntil;
using test::RecordingListener;
using test::TestCertificates;
using test::TestNetworkEnvironment;

// Reads the file with the same helper the cache code uses.
std::string readText(const std::string& path)
{
    std::string text;
    cachefiles::readFile(path, text);
    return text;
}

std::string patternBody(size_t size)
{
    std::string body(size, '\0');
    // The pattern is ('a' + 7i + i/251) mod 26: i=0 gives 'a', i=1 gives 'h' and i=4 gives 'c'.
    // The i/251 term shifts the pattern every 251 bytes, so a copy offset by a multiple of 26
    // bytes does not match the original, as it would with 7i alone.
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return body;
}

// A gate a server handler waits at until the test opens it (or 20 s pass).
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        // The wait ends after 20 s even if the gate never opens, so a server thread cannot hang
        // past the test. Its result is ignored.
        changed.wait_for(lock, 20s, [&] { return open; });
    }
};

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pool is created per test. TearDown clears `networks` before destroyPool, so every
        // Network is destroyed while the pool still exists.
        AsyncTaskSystem::createPool();
        // This id is kept so tests can check that listener callbacks ran on the test's own thread.
        mainThread = std::this_thread::get_id();
    }
    void TearDown() override
    {
        networks.clear();
        AsyncTaskSystem::destroyPool();
    }

    // A started manager whose game lives at the server's "/g/".
    Network& makeNetwork(const LocalHttpServer& server)
    {
        // The managers live in the fixture until TearDown. The vector may reallocate, but the
        // returned reference points at the Network object, which does not move.
        networks.push_back(std::make_unique<Network>(environment));
        networks.back()->start();
        // With the game at "/g/index.html", relative URLs such as "res.bin" resolve to
        // "/g/res.bin". A Network without a game URL fails them, as
        // UnresolvableUrlsAndConcurrentRequestsForOneUrl shows.
        networks.back()->cacheManager().setGameUrl(server.url("/g/index.html"));
        return *networks.back();
    }

    std::pair<int, std::shared_ptr<ListenerLog>> request(Network& network, std::unique_ptr<RequestInfo> info)
    {
        auto log = std::make_shared<ListenerLog>();
        // The network takes ownership of the listener, while the shared log lets the test read the
        // events after the listener is deleted.
        int handle = network.request(std::move(info), std::make_unique<RecordingListener>(log));
        return { handle, log };
    }

    std::shared_ptr<ListenerLog> fetch(Network& network, std::unique_ptr<RequestInfo> info)
    {
        std::shared_ptr<ListenerLog> log = request(network, std::move(info)).second;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void. A wait that gives up still fails the test.
        EXPECT_TRUE(pumpMainQueueUntil([&] { return log->finished(); }));
        return log;
    }

    std::string cacheFile(const std::string& url)
    {
        // This builds the same work-directory path as the cache, so tests can compare it with the
        // path a listener received.
        return environment.workDirectory() + urlToCachePath(Url(url));
    }

    std::vector<std::string> filesContaining(const std::string& fragment)
    {
        std::vector<std::string> found;
        // Through the error_code overload, a missing work directory gives an end iterator at once,
        // so the loop finds nothing instead of throwing.
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(environment.workDirectory(), error);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            // Only file names are matched. For example, "#temp" finds temporary files that a
            // download left behind.
            if (it->path().filename().string().find(fragment) != std::string::npos)
                found.push_back(it->path().string());
        }
        return found;
    }

    TestNetworkEnvironment environment;
    std::vector<std::unique_ptr<Network>> networks;
    std::thread::id mainThread;
};

TEST_F(NetworkTest, DownloadCommitsToTheCacheAndLaterRequestsStayOffTheNetwork)
{
    const std::string body = patternBody(300000);
    LocalHttpServer server;
    server.routes().Get("/g/res.bin", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "max-age=600");
        response.set_header("ETag", "\"v1\"");
        response.set_content(body, "application/octet-stream");
    });
    ASSERT_TRUE(server.start());
    Network& network = makeNetwork(server);

    int handle = 0;
    std::shared_ptr<ListenerLog> log;
    // "res.bin" is relative and resolves against the game URL set by makeNetwork.
    std::tie(handle, log) = request(network, makeRequest("res.bin"));
    // A request that goes to the network returns a positive handle; requests answered from the
    // cache return kNoHandle, as checked below.
    EXPECT_GT(handle, 0);
    ASSERT_TRUE(pumpMainQueueUntil([&] { return log->finished(); }));
    const std::string url = server.url("/g/res.bin");
    const std::string path = cacheFile(url);
    // The events are collapsed so the test does not depend on how many progress callbacks the
    // 300000-byte transfer produced.
    EXPECT_EQ(log->collapsed(), (std::vector<std::string> { "header 200", "progress", "load" }));
    for (auto thread : log->threads)
        EXPECT_EQ(thread, mainThread);
    EXPECT_EQ(log->path, path);
    EXPECT_EQ(log->lastLoaded, 300000);
    EXPECT_EQ(log->lastTotal, 300000);
    // The stored ETag value keeps its quotes, which appear JSON-escaped in the headers string.
    EXPECT_NE(log->headersJson.find("\"ETag\":\"\\\"v1\\\"\""), std::string::npos) << log->headersJson;
    EXPECT_TRUE(log->deleted);
    EXPECT_EQ(readText(path), body);
    // No "#temp" file remains once the download has been committed to its final path.
    EXPECT_TRUE(filesContaining("#temp").empty());
    // A "#header" file beside the body stores the response headers, together with the times the
    // cache adds.
    std::string stored = readText(path + "#header");
    EXPECT_NE(stored.find("Vesko-Response-Time: "), std::string::npos) << stored;
    EXPECT_NE(stored.find("Vesko-Save-Time: "), std::string::npos) << stored;
    EXPECT_EQ(server.hits("/g/res.bin"), 1);

    // The same manager remembers the download; a new one finds it valid on disk.
    int again = 0;
    std::shared_ptr<ListenerLog> cached;
    std::tie(again, cached) = request(network, makeRequest(url));
    // The same manager answers from what it remembers without starting a task, so no handle is
    // given.
    EXPECT_EQ(again, Network::kNoHandle);
    ASSERT_TRUE(pumpMainQueueUntil([&] { return cached->finished(); }));
    // There is no progress, because no transfer takes place.
    EXPECT_EQ(cached->collapsed(), (std::vector<std::string> { "header 200", "load" }));
    EXPECT_EQ(cached->path, path);
    EXPECT_NE(cached->headersJson.find("Vesko-Save-Time"), std::string::npos);

    // A new manager has nothing in memory and must find the valid entry through the files on disk.
    Network& fresh = makeNetwork(server);
    auto fromDisk = fetch(fresh, makeRequest(url));
    EXPECT_EQ(fromDisk->collapsed(), (std::vector<std::string> { "header 200", "load" }));

    auto syncLog = std::make_shared<ListenerLog>();
    // The events below are read without pumping the queue, so requestSync delivered them before it
    // returned.
    EXPECT_EQ(fresh.requestSync(makeRequest(url), std::make_unique<RecordingListener>(syncLog)),
        Network::kNoHandle);
    EXPECT_EQ(syncLog->collapsed(), (std::vector<std::string> { "header 200", "load" }));
    EXPECT_NE(syncLog->headersJson.find("ETag"), std::string::npos) << syncLog->headersJson;
    EXPECT_TRUE(syncLog->deleted);
    // One hit in total shows that the three later answers and the synchronous one all came from
    // the cache.
    EXPECT_EQ(server.hits("/g/res.bin"), 1);
}

// A synchronous request holds the page's thread: one to a server that never answers is given up
// at the host's end (the runner's run end), failing as an aborted request, instead of holding the
// thread, and the run, for as long as the request's time-out.
TEST_F(NetworkTest, ASynchronousRequestStillWaitingAtTheHostsEndIsGivenUp)
{
    // The silent server only supplies a URL whose request never gets an answer.
    test::SilentServer silent;
    ASSERT_TRUE(silent.listening());
    const std::string url = silent.url("/silent");

    // This server is never started; makeNetwork needs it only to build the game URL.
    LocalHttpServer server;
    Network& network = makeNetwork(server);
    // The host's end is 300 ms from now, far shorter than any request time-out.
    environment.syncEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    auto log = std::make_shared<ListenerLog>();
    EXPECT_EQ(
        network.requestSync(makeRequest(url), std::make_unique<RecordingListener>(log)), Network::kNoHandle);
    // requestSync returned no earlier than the deadline, so it waited until the end and then gave
    // up.
    EXPECT_GE(std::chrono::steady_clock::now(), *environment.syncEnd);
    EXPECT_EQ(log->collapsed(), (std::vector<std::string> { "abort" }));
    EXPECT_TRUE(log->deleted);
    // The deadline is cleared so that no later use of this environment is cut short.
    environment.syncEnd.reset();
}

TEST_F(NetworkTest, SmallGoodAnswersComeInMemoryBesideTheirFile)
{
    const std::string small = patternBody(100000);
    const std::string large = patternBody(300000);
    LocalHttpServer server;
    server.routes().Get("/g/small.txt", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "max-age=600");
        // The charset in this content type is the one the listener is expected to receive as
        // "ISO-8859-1".
        response.set_content(small, "text/plain; charset=ISO-8859-1");
    });
    server.routes().Get("/g/large.bin", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(large, "application/octet-stream");
    });
    server.routes().Get("/g/missing", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("nope", "text/plain");
    });
    // No announced length: the memory copy grows chunk by chunk.
    server.routes().Get("/g/chunked.txt", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "text/plain; charset=ISO-8859-1", [&](size_t offset, httplib::DataSink& sink) {
                if (offset >= small.size()) {
                    sink.done();
                    return true;
                }
                // The body goes out in 7000-byte writes: 100000 bytes make 14 full writes and a
                // last one of 2000. The write's result is returned, so a failed write ends the
                // provider.
                return sink.write(small.data() + offset, std::min<size_t>(7000, small.size() - offset));
            });
    });
    ASSERT_TRUE(server.start());
    Network& network = makeNetwork(server);
    // 200000 lies between the small body (100000, kept in memory) and the large one (300000, over
    // the limit).
    constexpr size_t kLimit = 200000;

    struct Case {
        const char* name;
        const char* url;
        bool sync;
        const char* final;
        const std::string* memory; // the body expected in memory, if any
        const std::string* file; // what its file holds
    };
    const std::string nope = "nope";
    // The order of the cases matters. "cached" finds small.txt stored by the first case under
    // max-age=600, and "synchronous" adds "?sync" so its URL differs from the "over the limit"
    // request and is not answered from the cache.
    const Case cases[] = {
        { "small", "small.txt", false, "load+body", &small, &small },
        { "chunked", "chunked.txt", false, "load+body", &small, &small },
        // Answered from the cache: the file is all there is.
        { "cached", "small.txt", false, "load", nullptr, &small },
        { "over the limit", "large.bin", false, "load", nullptr, &large },
        // An error answer is not the resource.
        { "error answer", "missing", false, "load", nullptr, &nope },
        { "synchronous", "large.bin?sync", true, "load", nullptr, &large },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<ListenerLog>();
        // The same relative c.url is passed to getCacheRecord below, which resolves it to the same
        // entry.
        auto info = makeRequest(c.url, RequestGet, kLimit);
        if (c.sync)
            network.requestSync(std::move(info), std::make_unique<RecordingListener>(log));
        else
            network.request(std::move(info), std::make_unique<RecordingListener>(log));
        ASSERT_TRUE(pumpMainQueueUntil([&] { return log->finished(); }));
        auto events = log->collapsed();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), c.final);
        // A body handed over in memory may still be on its way to its file: a lookup of its
        // record waits for that, as every reader of the file does.
        CacheRecord record;
        ASSERT_TRUE(network.cacheManager().getCacheRecord(c.url, &record));
        if (c.memory) {
            EXPECT_EQ(log->data.size(), c.memory->size());
            // The comparison uses == inside EXPECT_TRUE, so a mismatch does not print 100000-byte
            // strings.
            EXPECT_TRUE(log->data == *c.memory);
            EXPECT_TRUE(log->terminated);
            EXPECT_EQ(log->charset, "ISO-8859-1");
            // The cache file is written all the same.
            EXPECT_EQ(readText(log->path), *c.memory);
        } else {
            EXPECT_TRUE(log->data.empty());
        }
        // Every answer reaches its file whole, whether it was kept in memory until its end or
        // went past the limit on the way (what was kept, then the rest).
        EXPECT_TRUE(readText(log->path) == *c.file);
    }

    // A synchronous request within the limit gets its body in memory too.
    auto syncLog = std::make_shared<ListenerLog>();
    // "?fresh" makes a URL that is not cached yet, so this synchronous request really downloads.
    network.requestSync(
        makeRequest("small.txt?fresh", RequestGet, kLimit), std::make_unique<RecordingListener>(syncLog));
    EXPECT_EQ(syncLog->collapsed(), (std::vector<std::string> { "header 200", "load+body" }));
    EXPECT_TRUE(syncLog->data == small);
    CacheRecord committed;
    ASSERT_TRUE(network.cacheManager().getCacheRecord("small.txt?fresh", &committed));
    EXPECT_EQ(committed.state, CacheStateValid);
    EXPECT_TRUE(filesContaining("#temp").empty());

    // A listener without progress gets none, only the answer.
    struct QuietListener : RecordingListener {
        using RecordingListener::RecordingListener;
        // The only change is that this listener asks for no progress; "large.bin?quiet" is a new
        // URL over the limit, so its final event is "load".
        bool wantsProgress() const override { return false; }
    };
    auto quiet = std::make_shared<ListenerLog>();
    network.request(
        makeRequest("large.bin?quiet", RequestGet, kLimit), std::make_unique<QuietListener>(quiet));
    ASSERT_TRUE(pumpMainQueueUntil([&] { return quiet->finished(); }));
    EXPECT_EQ(quiet->collapsed(), (std::vector<std::string> { "header 200", "load" }));
}

// A body kept in memory reaches its requester before its file is written; whatever asks for the
// URL right after (a second request, a lookup of its record) waits for the file's commit and
// finds it whole, without another download.
TEST_F(NetworkTest, AnAnswerHandedOverBeforeItsFileIsCommittedIsFoundWholeRightAfter)
{
    // 1.5 MB is under the 2 << 20 = 2097152-byte limit used below, so the whole body is kept in
    // memory.
    const std::string body = patternBody(1500000);
    LocalHttpServer server;
    server.routes().Get("/g/data.bin", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "max-age=600");
        response.set_content(body, "application/octet-stream");
    });
    server.routes().Get("/g/empty.bin", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "max-age=600");
        response.set_content("", "application/octet-stream");
    });
    ASSERT_TRUE(server.start());
    Network& network = makeNetwork(server);
    // Each round uses its own query string, so its first fetch is a new URL and a new download:
    // the hit count after round r is r + 1.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string url = "data.bin?" + std::to_string(round);
        std::shared_ptr<ListenerLog> first = fetch(network, makeRequest(url, RequestGet, 2 << 20));
        EXPECT_EQ(first->collapsed().back(), "load+body");
        EXPECT_TRUE(first->data == body);
        // Asked at once, before anything else runs on this thread.
        std::shared_ptr<ListenerLog> second = fetch(network, makeRequest(url, RequestGet, 2 << 20));
        // The second request is answered from the committed file ("load") and makes no second hit
        // on the server.
        EXPECT_EQ(second->collapsed().back(), "load");
        EXPECT_TRUE(readText(second->path) == body);
        EXPECT_EQ(server.hits("/g/data.bin"), round + 1);
    }
    // An empty body is committed all the same.
    std::shared_ptr<ListenerLog> empty = fetch(network, makeRequest("empty.bin", RequestGet, 2 << 20));
    EXPECT_EQ(empty->collapsed().back(), "load+body");
    CacheRecord record;
    ASSERT_TRUE(network.cacheManager().getCacheRecord("empty.bin", &record));
    EXPECT_EQ(record.state, CacheStateValid);
    // Even a zero-byte body leaves a file at the record's path.
    EXPECT_TRUE(std::filesystem::exists(record.path));
    EXPECT_EQ(readText(record.path), "");
    // And when it streams to its file, which the network thread makes once the answer comes.
    std::shared_ptr<ListenerLog> streamed = fetch(network, makeRequest("empty.bin?streamed"));
    EXPECT_EQ(streamed->collapsed().back(), "load");
    EXPECT_TRUE(std::filesystem::exists(streamed->path));
    EXPECT_EQ(readText(streamed->path), "");
    EXPECT_TRUE(filesContaining("#temp").empty());
}

// A download whose file cannot be written whole (the disk is full: its file is /dev/full here)
// leaves the copy from before the cached one. A body streamed to the file fails the request; one
// kept in memory reaches its requester all the same, since its file is written after that.
TEST_F(NetworkTest, AnAnswerThatCannotBeWrittenFailsAndKeepsTheEarlierCopy)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    LocalHttpServer server;
    server.routes().Get(
        R"(/g/(small|large)\.bin)", [&](const httplib::Request& request, httplib::Response& response) {
            // "no-cache" makes the second manager contact the server again, giving two hits per
            // name.
            response.set_header("Cache-Control", "no-cache");
            response.set_content(
                std::string(request.matches[1] == "small" ? 1000 : 300000, 'a'), "application/octet-stream");
        });
    ASSERT_TRUE(server.start());
    constexpr size_t kLimit = 200000;

    for (const char* name : { "small.bin", "large.bin" }) {
        SCOPED_TRACE(name);
        auto first = std::make_shared<ListenerLog>();
        // A new manager for each request, so the second request is not answered from the first
        // manager's memory.
        makeNetwork(server).request(
            makeRequest(name, RequestGet, kLimit), std::make_unique<RecordingListener>(first));
        ASSERT_TRUE(pumpMainQueueUntil([&] { return first->finished(); }));
        CacheRecord committed;
        ASSERT_TRUE(networks.back()->cacheManager().getCacheRecord(name, &committed));
        const std::string cached = readText(first->path);
        ASSERT_FALSE(cached.empty());

        // The second download's temporary file is this link, so its writes land on /dev/full,
        // which refuses them as a full disk.
        std::filesystem::create_symlink("/dev/full", first->path + "#temp");
        auto second = std::make_shared<ListenerLog>();
        makeNetwork(server).request(
            makeRequest(name, RequestGet, kLimit), std::make_unique<RecordingListener>(second));
        ASSERT_TRUE(pumpMainQueueUntil([&] { return second->finished(); }));
        EXPECT_EQ(server.hits(std::string("/g/") + name), 2);
        const bool kept = std::string(name) == "small.bin";
        // The small body was already handed over in memory before its file write failed; the large
        // one was streamed, so the failure ends the request.
        EXPECT_EQ(second->collapsed().back(), kept ? "load+body" : "error");
        if (kept) {
            EXPECT_TRUE(second->data == std::string(1000, 'a'));
        }
        // (Once the file's commit, which failed, is over.)
        CacheRecord record;
        ASSERT_TRUE(networks.back()->cacheManager().getCacheRecord(name, &record));
        // After the failed commit the record is left in the download state, not marked valid.
        EXPECT_EQ(record.state, CacheStateDownload);
        // (Read only once it is known not to be the endless device.)
        ASSERT_FALSE(std::filesystem::is_symlink(first->path));
        EXPECT_EQ(readText(first->path), cached);
        // symlink_status checks the link itself. /dev/full always exists, so following the link
        // would always find a target.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(first->path + "#temp")));
    }
}

TEST_F(NetworkTest, ConditionalRequestKeepsTheFileOnNotModified)
{
    LocalHttpServer server;
    server.routes().Get("/g/cond.txt", [&](const httplib::Request& request, httplib::Response& response) {
        // "no-cache" forces revalidation on every request, and ETag and Last-Modified give the
        // next request the values for its conditional headers.
        response.set_header("Cache-Control", "no-cache");
        response.set_header("ETag", "\"v1\"");
        response.set_header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
        // Only the matching If-None-Match gets a 304 without a body; any other request gets the
        // full body.
        if (request.get_header_value("If-None-Match") == "\"v1\"") {
            response.status = 304;
            response.set_header("X-Checked", "yes");
            return;
        }
        response.set_content("original", "application/octet-stream");
    });
    ASSERT_TRUE(server.start());
    const std::string url = server.url("/g/cond.txt");
    // Each fetch uses a new manager, so the second fetch must go to the server with a conditional
    // request.
    auto first = fetch(makeNetwork(server), makeRequest(url));
    EXPECT_EQ(first->collapsed(), (std::vector<std::string> { "header 200", "progress", "load" }));

    auto second = fetch(makeNetwork(server), makeRequest(url));
    EXPECT_EQ(server.hits("/g/cond.txt"), 2);
    EXPECT_EQ(server.lastHeader("/g/cond.txt", "If-None-Match"), "\"v1\"");
    EXPECT_EQ(server.lastHeader("/g/cond.txt", "If-Modified-Since"), "Sun, 06 Nov 1994 08:49:37 GMT");
    // The 304 reaches the listener as a 200 answer served from the stored file.
    EXPECT_EQ(second->collapsed(), (std::vector<std::string> { "header 200", "load" }));
    EXPECT_EQ(second->path, cacheFile(url));
    EXPECT_EQ(readText(cacheFile(url)), "original");
    EXPECT_TRUE(filesContaining("#temp").empty());
    // The answer is the stored response updated by what "not modified" said: its type and
    // length stay, its new headers join them, and so it is stored for the next time.
    for (const auto& log : { second, fetch(makeNetwork(server), makeRequest(url)) }) {
        EXPECT_NE(log->headersJson.find("application/octet-stream"), std::string::npos) << log->headersJson;
        // "8" is the stored Content-Length: "original" has 8 bytes.
        EXPECT_NE(log->headersJson.find("\"8\""), std::string::npos) << log->headersJson;
        EXPECT_NE(log->headersJson.find("X-Checked"), std::string::npos) << log->headersJson;
    }
}

TEST_F(NetworkTest, FollowsRedirectChainsAndStopsLoops)
{
    LocalHttpServer server;
    server.routes().Get("/g/r1", [&](const httplib::Request&, httplib::Response& response) {
        // The first hop is an absolute 301 to "/g/r2".
        response.set_redirect(server.url("/g/r2"), 301);
    });
    server.routes().Get("/g/r2", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        // The relative Location "sub/../r3" resolves against "/g/r2" to "/g/r3".
        response.set_header("Location", "sub/../r3");
    });
    server.routes().Get("/g/r3",
        [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/final", 303); });
    server.routes().Get("/final", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("done", "application/octet-stream");
    });
    server.routes().Post("/g/form",
        [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/landing", 302); });
    server.routes().Get("/landing", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("landed by GET, body " + std::to_string(request.body.size()), "text/plain");
    });
    server.routes().Get(R"(/loop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        // Each "/loop/n" redirects to "/loop/n+1", so the chain never ends on its own.
        response.set_redirect("/loop/" + std::to_string(std::stoi(request.matches[1]) + 1), 302);
    });
    ASSERT_TRUE(server.start());
    Network& network = makeNetwork(server);

    auto chain = fetch(network, makeRequest("r1"));
    EXPECT_EQ(chain->collapsed(), (std::vector<std::string> { "header 200", "progress", "load" }));
    // The listener gets the cache file of the final URL, not that of "r1".
    EXPECT_EQ(chain->path, cacheFile(server.url("/final")));
    EXPECT_EQ(readText(chain->path), "done");
    EXPECT_EQ(server.hits("/g/r3"), 1);
    std::string stored = readText(cacheFile(server.url("/g/r1")) + "#header");
    // The 301 of the first hop is stored under the first URL; the next test relies on such an
    // entry.
    EXPECT_NE(stored.find("Vesko-Response-Code: 301\r\n"), std::string::npos) << stored;
    EXPECT_TRUE(filesContaining("#temp").empty());

    auto post = makeRequest("form", RequestPost);
    post->body.copy("a=1", 3);
    auto posted = fetch(network, std::move(post));
    // A POST's answer comes as in-memory data, not as a cache file.
    EXPECT_EQ(posted->collapsed(), (std::vector<std::string> { "header 200", "data" }));
    EXPECT_EQ(posted->data, "landed by GET, body 0");

    auto loop = fetch(network, makeRequest(server.url("/loop/0")));
    EXPECT_EQ(loop->collapsed(), (std::vector<std::string> { "error" }));
    int loopHits = 0;
    for (int i = 0; i < 30; ++i)
        loopHits += server.hits("/loop/" + std::to_string(i));
    // 21 hits: "/loop/0" plus 20 followed redirects (up to "/loop/20"), after which the request
    // fails.
    EXPECT_EQ(loopHits, 21);
}

TEST_F(NetworkTest, StoredPermanentRedirectIsFollowedNotServed)
{
    LocalHttpServer server;
    server.routes().Get("/g/new", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("new place", "application/octet-stream");
    });
    ASSERT_TRUE(server.start());
    std::string oldPath = cacheFile(server.url("/g/old"));
    // The hand-written cache entry for "/g/old" holds a body and a header file with a 301 and a
    // relative Location.
    cachefiles::makeParentDirectory(oldPath);
    std::ofstream(oldPath) << "stale body";
    std::ofstream(oldPath + "#header") << "Location: new\r\nVesko-Response-Code: 301\r\n";

    auto log = fetch(makeNetwork(server), makeRequest("old"));
    EXPECT_EQ(log->collapsed(), (std::vector<std::string> { "header 200", "progress", "load" }));
    EXPECT_EQ(readText(log->path), "new place");
    // No hit on "/g/old": the stored redirect is followed to "/g/new" instead of the stale body
    // being served.
    EXPECT_EQ(server.hits("/g/old"), 0);
}

// A body of 200,000 bytes that stalls after the first 64 KiB until the gate opens; a request with
// a Range header gets the rest (206), unless ignoreRange, when it gets everything again (200).
void serveStallingBody(
    LocalHttpServer& server, const std::string& route, const std::string& body, Gate& gate, bool ignoreRange)
{
    server.routes().Get(
        route, [&body, &gate, ignoreRange](const httplib::Request& request, httplib::Response& response) {
            if (request.has_header("Range")) {
                if (ignoreRange) {
                    // Chunked, so that this server cannot apply the range itself.
                    response.status = 200;
                    response.set_chunked_content_provider(
                        "application/octet-stream", [&body](size_t offset, httplib::DataSink& sink) {
                            if (offset >= body.size()) {
                                sink.done();
                                return true;
                            }
                            sink.write(body.data() + offset, std::min<size_t>(16384, body.size() - offset));
                            return true;
                        });
                } else {
                    // With a Range header, set_content lets the server apply the range itself and
                    // answer 206 with only the rest.
                    response.set_content(body, "application/octet-stream");
                }
                return;
            }
            // Without a Range header, the announced length is the full body, but only the first
            // 65536 bytes are sent. The provider then waits at the gate and returns false, which
            // ends the connection.
            response.set_content_provider(body.size(), "application/octet-stream",
                [&body, &gate](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (offset >= 65536) {
                        gate.wait();
                        return false;
                    }
                    // Writes are capped at 16384 bytes and never go past 65536. For example, at
                    // offset 49152 the write is min(length, 16384, 16384) = 16384, which ends
                    // exactly at 65536.
                    size_t n = std::min<size_t>(length, std::min<size_t>(16384, 65536 - offset));
                    sink.write(body.data() + offset, n);
                    return true;
                });
        });
}

TEST_F(NetworkTest, PauseAndResumeContinueWithARangeRequest)
{
    const std::string body = patternBody(200000);
    // Both server behaviours must end with the same file and memory body.
    for (bool ignoreRange : { false, true }) {
        SCOPED_TRACE(ignoreRange ? "server ignores Range" : "server honours Range");
        Gate gate;
        LocalHttpServer server;
        serveStallingBody(server, "/g/big.bin", body, gate, ignoreRange);
        ASSERT_TRUE(server.start());
        Network& network = makeNetwork(server);
        // The whole body is also kept in memory, across the pause.
        int handle = 0;
        std::shared_ptr<ListenerLog> log;
        // 1 << 20 is more than 200000, so the body is kept in memory while it is also streamed to
        // its file.
        std::tie(handle, log) = request(network, makeRequest("big.bin", RequestGet, 1 << 20));
        // Waits until the first 64 KiB, all the server sends before the gate, have arrived.
        ASSERT_TRUE(pumpMainQueueUntil([&] {
            std::lock_guard lock(log->mutex);
            return log->lastLoaded >= 65536;
        }));
        // The pause comes before the gate opens, so the connection is dropped while the request is
        // paused. The pump then shows that no final event arrives during the pause.
        network.pause();
        gate.release();
        pumpFor(100ms);
        EXPECT_FALSE(log->finished());
        network.resume();
        ASSERT_TRUE(pumpMainQueueUntil([&] { return log->finished(); }));
        CacheRecord record;
        ASSERT_TRUE(network.cacheManager().getCacheRecord("big.bin", &record));
        // Resume asks only for the bytes after the 65536 already received.
        EXPECT_EQ(server.lastHeader("/g/big.bin", "Range"), "bytes=65536-");
        EXPECT_EQ(log->collapsed(), (std::vector<std::string> { "header 200", "progress", "load+body" }));
        EXPECT_EQ(readText(log->path), body);
        EXPECT_TRUE(log->data == body) << "the body in memory differs from the file";
        // A server that ignores Range sends the whole body again, so the progress values are
        // checked only when the range was honoured.
        if (!ignoreRange) {
            EXPECT_EQ(log->lastLoaded, 200000);
            EXPECT_EQ(log->lastTotal, 200000);
        }
        EXPECT_TRUE(filesContaining("#temp").empty());
        // Removing the work directory makes the second pass download afresh instead of finding the
        // first pass's file.
        std::filesystem::remove_all(environment.workDirectory());
    }
}

TEST_F(NetworkTest, AbortGivesOneEventAndLeavesNoTemporaryFile)
{
    const std::string body = patternBody(200000);
    Gate gate;
    LocalHttpServer server;
    serveStallingBody(server, "/g/big.bin", body, gate, false);
    ASSERT_TRUE(server.start());
    Network& network = makeNetwork(server);
    int handle = 0;
    std::shared_ptr<ListenerLog> log;
    std::tie(handle, log) = request(network, makeRequest("big.bin"));
    ASSERT_GT(handle, 0);
    ASSERT_TRUE(pumpMainQueueUntil([&] {
        std::lock_guard lock(log->mutex);
        return log->lastLoaded > 0;
    }));
    // A temporary file exists while the download runs.
    EXPECT_FALSE(filesContaining("#temp").empty());
    network.abortTask(handle);
    ASSERT_TRUE(pumpMainQueueUntil([&] { return log->finished(); }));
    // A second abort of the same handle, and handles that were never issued (-1, 0, 1 << 30), must
    // do nothing: finals stays 1.
    network.abortTask(handle);
    network.abortTask(-1);
    network.abortTask(0);
    network.abortTask(1 << 30);
    // The gate opens only now, so the server's handler thread can finish.
    gate.release();
    pumpFor(100ms);
    auto events = log->collapsed();
    EXPECT_EQ(events.back(), "abort");
    EXPECT_EQ(log->finals, 1);
    EXPECT_TRUE(log->deleted);
    EXPECT_TRUE(filesContaining("#temp").empty());
    // An aborted download commits no file under its cache path.
    EXPECT_FALSE(std::filesystem::exists(cacheFile(server.url("/g/big.bin"))));
    EXPECT_EQ(network.taskManager().taskCount(), 0u);
}

TEST_F(NetworkTest, IdleServerGivesTheTimeoutEvent)
{
    Gate gate;
    LocalHttpServer server;
    server.routes().Get(
        "/g/idle", [&](const httplib::Request&, httplib::Response& response) { gate.wait(); });
    ASSERT_TRUE(server.start());
    // The option is read when the Network is built, so it is set before makeNetwork.
    environment.options["defaultTimeout"] = "300";
    Network& network = makeNetwork(server);
    EXPECT_EQ(network.defaultTimeout(), 300u);
    auto log = fetch(network, makeRequest("idle"));
    // The gate opens after the time-out so that the server's handler thread ends.
    gate.release();
    const std::string url = server.url("/g/idle");
    EXPECT_EQ(log->collapsed(), (std::vector<std::string> { "timeout" }));
    // The time-out's result JSON carries status 0, as no response arrived.
    EXPECT_EQ(log->resultJson, makeUrlResultJson(url, cacheFile(url), 0));
    // The time-out also writes exactly one line to the FPS board.
    EXPECT_EQ(environment.fpsLines(), (std::vector<std::string> { "Network Timeout: " + url }));
}

TEST_F(NetworkTest, ErrorAnswerLeavesTheGoodCopyIntact)
{
    // The flag is atomic because the handler reads it on a server thread.
    std::atomic<bool> broken { false };
    LocalHttpServer server;
    server.routes().Get("/g/flaky.txt", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-cache");
        if (broken) {
            response.status = 404;
            response.set_content("not found page", "application/octet-stream");
            return;
        }
        response.set_header("ETag", "\"good\"");
        response.set_content("good copy", "application/octet-stream");
    });
    ASSERT_TRUE(server.start());
    const std::string url = server.url("/g/flaky.txt");
    const std::string path = cacheFile(url);
    // The first manager stores the good copy and its headers.
    fetch(makeNetwork(server), makeRequest(url));
    std::string goodHeaders = readText(path + "#header");
    broken = true;

    // A new manager, and "no-cache", send the next request to the server.
    Network& network = makeNetwork(server);
    auto log = fetch(network, makeRequest(url));
    EXPECT_EQ(log->collapsed(), (std::vector<std::string> { "header 404", "progress", "load" }));
    EXPECT_EQ(readText(log->path), "not found page");
    // The 404 body is given in a file other than the cached one, so the good copy is not
    // overwritten.
    EXPECT_NE(log->path, path);
    EXPECT_EQ(readText(path), "good copy");
    EXPECT_EQ(readText(path + "#header"), goodHeaders);
    EXPECT_EQ(environment.fpsLines(),
        (std::vector<std::string> { "Network Error: " + url + " Response Code: 404" }));
    // Not marked cached: the next request asks the server again.
    fetch(network, makeRequest(url));
    // Three hits: the good copy, the 404, and this request.
    EXPECT_EQ(server.hits("/g/flaky.txt"), 3);
}

TEST_F(NetworkTest, VerifiesTlsPeersAndTrustsTheTestCa)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    LocalHttpServer server(certificates);
    server.routes().Get("/g/secure.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "application/octet-stream");
    });
    ASSERT_TRUE(server.start());
    const std::string url = server.url("/g/secure.txt");

    // The test CA is not trusted yet, so peer verification fails with status 0.
    auto refused = fetch(makeNetwork(server), makeRequest(url));
    EXPECT_EQ(refused->collapsed(), (std::vector<std::string> { "error" }));
    EXPECT_EQ(refused->resultJson, makeUrlResultJson(url, cacheFile(url), 0));

    // setTestCaFile is process-wide, so it is reset right after the fetch. fetch only uses EXPECT,
    // so the reset always runs.
    platform::UrlSession::setTestCaFile(certificates.caCertPath());
    auto trusted = fetch(makeNetwork(server), makeRequest(url));
    platform::UrlSession::setTestCaFile("");
    EXPECT_EQ(trusted->collapsed(), (std::vector<std::string> { "header 200", "progress", "load" }));
    EXPECT_EQ(readText(trusted->path), "secret");
}

TEST_F(NetworkTest, InMemoryRequestsUseTheirMethodsBodiesAndCleanHeaders)
{
    LocalHttpServer server;
    auto echo = [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.method + " " + request.body, "text/plain");
    };
    server.routes().Post("/api", echo);
    server.routes().Put("/api", echo);
    server.routes().Delete("/api", echo);
    server.routes().Patch("/api", echo);
    server.routes().Get("/api", echo);
    server.routes().Post("/upload", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_file_value("pic").filename + ":"
                + request.get_file_value("pic").content + ":" + request.get_file_value("user").content + ":"
                + request.get_file_value("n").content,
            "text/plain");
    });
    ASSERT_TRUE(server.start());
    Network& network = makeNetwork(server);

    struct Case {
        int32_t kind;
        const char* method;
        const char* body;
        const char* expected;
    };
    // RequestOther takes the verb from info->method, and the other kinds imply their own; each
    // answer comes back as in-memory data.
    const Case cases[] = {
        { RequestPost, "", "p=1", "POST p=1" },
        { RequestPut, "", "u=2", "PUT u=2" },
        { RequestOther, "DELETE", "", "DELETE " },
        { RequestOther, "PATCH", "x", "PATCH x" },
        { RequestGetToMemory, "", "", "GET " },
    };
    for (const Case& c : cases) {
        auto info = makeRequest(server.url("/api"), c.kind);
        info->method = c.method;
        // strlen leaves out the NUL, so an empty c.body sends no body at all.
        info->body.copy(c.body, std::strlen(c.body));
        auto log = fetch(network, std::move(info));
        EXPECT_EQ(log->data, c.expected);
        EXPECT_EQ(log->collapsed(), (std::vector<std::string> { "header 200", "data" }));
    }

    std::string file = environment.root() + "/photo.png";
    std::ofstream(file) << "PNGDATA";
    auto upload = makeRequest(server.url("/upload"), RequestUpload);
    upload->targetPath = file;
    upload->fieldName = "pic";
    const char form[] = R"({"user":"ann","n":5})";
    // The multipart form carries the file under fieldName, and each JSON member becomes a text
    // field: "n":5 arrives as "5".
    upload->body.copy(form, sizeof form); // with its NUL, as the file-system requester sends it
    auto uploaded = fetch(network, std::move(upload));
    EXPECT_EQ(uploaded->data, "photo.png:PNGDATA:ann:5");

    auto headed = makeRequest(server.url("/api"), RequestGetToMemory);
    // A CRLF inside a value is removed rather than starting a new header: "1\r\nX-B: 2" arrives as
    // "1X-B: 2", and no X-B header is sent. The number 3 is sent as "3".
    headed->setHeaders(R"({"X-A":"1\r\nX-B: 2","X-N":3})");
    // Text that is not JSON leaves the headers set just before in place, since they still reach
    // the server.
    headed->setHeaders("not json");
    fetch(network, std::move(headed));
    EXPECT_EQ(server.lastHeader("/api", "X-A"), "1X-B: 2");
    EXPECT_EQ(server.lastHeader("/api", "X-B"), "");
    EXPECT_EQ(server.lastHeader("/api", "X-N"), "3");

    auto syncLog = std::make_shared<ListenerLog>();
    auto post = makeRequest(server.url("/api"), RequestPost);
    post->body.copy("sync", 4);
    EXPECT_EQ(network.requestSync(std::move(post), std::make_unique<RecordingListener>(syncLog)),
        Network::kNoHandle);
    // The headers of a synchronous request come on the calling thread, before its final event.
    EXPECT_EQ(syncLog->collapsed(), (std::vector<std::string> { "header 200", "data" }));
    EXPECT_EQ(syncLog->data, "POST sync");
}

TEST_F(NetworkTest, StopDropsListenersAndRefusesLaterRequests)
{
    const std::string body = patternBody(200000);
    Gate gate;
    LocalHttpServer server;
    serveStallingBody(server, "/g/big.bin", body, gate, false);
    ASSERT_TRUE(server.start());
    Network& network = makeNetwork(server);
    int handle = 0;
    std::shared_ptr<ListenerLog> log;
    std::tie(handle, log) = request(network, makeRequest("big.bin"));
    ASSERT_TRUE(pumpMainQueueUntil([&] {
        std::lock_guard lock(log->mutex);
        return log->lastLoaded > 0;
    }));
    // The event count at the moment of stop, to show that nothing is added after it.
    size_t eventsAtStop = log->events.size();
    // Stop deletes the running request's listener without giving it a final event.
    network.stop();
    // The gate opens after the stop, so the dropped transfer cannot deliver anything late.
    gate.release();
    pumpFor(100ms);
    EXPECT_TRUE(log->deleted);
    EXPECT_EQ(log->events.size(), eventsAtStop);
    EXPECT_EQ(log->finals, 0);
    EXPECT_TRUE(filesContaining("#temp").empty());

    auto syncLog = std::make_shared<ListenerLog>();
    // After stop, a synchronous request gets an error at once instead of being sent.
    EXPECT_EQ(network.requestSync(
                  makeRequest(server.url("/g/big.bin")), std::make_unique<RecordingListener>(syncLog)),
        Network::kNoHandle);
    EXPECT_EQ(syncLog->collapsed(), (std::vector<std::string> { "error" }));
    // An asynchronous request after stop fails in the same way.
    auto late = fetch(network, makeRequest(server.url("/g/big.bin")));
    EXPECT_EQ(late->collapsed(), (std::vector<std::string> { "error" }));
}

TEST_F(NetworkTest, UnresolvableUrlsAndConcurrentRequestsForOneUrl)
{
    LocalHttpServer server;
    std::atomic<int> served { 0 };
    server.routes().Get("/g/same", [&](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(50ms);
        response.set_content("payload " + std::to_string(++served), "application/octet-stream");
    });
    ASSERT_TRUE(server.start());

    // This Network gets no game URL, so a relative URL cannot be resolved.
    networks.push_back(std::make_unique<Network>(environment));
    Network& noGame = *networks.back();
    noGame.start();
    auto relative = fetch(noGame, makeRequest("a.png"));
    EXPECT_EQ(relative->collapsed(), (std::vector<std::string> { "error" }));
    // Only http and https are fetched; a file URL fails as an error.
    auto notHttp = fetch(noGame, makeRequest("file:///etc/hostname", RequestGetToMemory));
    EXPECT_EQ(notHttp->collapsed(), (std::vector<std::string> { "error" }));

    Network& network = makeNetwork(server);
    int first = 0;
    std::shared_ptr<ListenerLog> firstLog;
    // The handler sleeps 50 ms, so the two requests for the same URL overlap.
    std::tie(first, firstLog) = request(network, makeRequest("same"));
    int second = 0;
    std::shared_ptr<ListenerLog> secondLog;
    std::tie(second, secondLog) = request(network, makeRequest("same"));
    // Each request gets its own handle even though the URL is the same.
    EXPECT_NE(first, second);
    ASSERT_TRUE(pumpMainQueueUntil([&] { return firstLog->finished() && secondLog->finished(); }));
    EXPECT_EQ(firstLog->collapsed().back(), "load");
    EXPECT_EQ(secondLog->collapsed().back(), "load");
    std::string content = readText(cacheFile(server.url("/g/same")));
    // Either answer may end in the file, but it is one of the two whole answers.
    EXPECT_TRUE(content == "payload 1" || content == "payload 2") << content;
    EXPECT_TRUE(filesContaining("#temp").empty());
}

// Where a held task stops the network thread: in the completion's header write, or in the final
// completion call (where a synchronous requester is woken).
enum class HoldAt { SaveHeaders, Complete };

// The order of what happened around a completion held on the network thread, kept beyond the task.
struct HoldLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    bool stopping = false;
    bool deleted = false;

    // Every event wakes the waiters, so waitFor checks its predicate again.
    void add(std::string event)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        changed.notify_all();
    }
    // This returns the predicate's value at the end: false when the bound passed without it
    // holding.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, done);
    }
};

// A task callback that, at its hold point, waits until the test began stopping and then a little
// longer for the task to be deleted under it, before it reads the task's headers and itself again.
// A stop that does not wait for the delegate call shows as "deleted" before "left" (and, under
// ASan, as a use after free).
class HoldingCallback : public IUrlTaskCallback {
public:
    HoldingCallback(std::shared_ptr<HoldLog> log, HoldAt at)
        : m_log(std::move(log))
        , m_at(at)
    {
    }
    ~HoldingCallback() override
    {
        // The flag and the event are set under one lock, so a waiter sees both together.
        std::lock_guard lock(m_log->mutex);
        m_log->deleted = true;
        m_log->events.push_back("deleted");
        m_log->changed.notify_all();
    }
    void onHeader(const std::string&, long) override { }
    void onProgress(int64_t, int64_t) override { }
    void onSaveHeaders(const std::string&, const HttpResponseHeader& headers, long) override
    {
        if (m_at == HoldAt::SaveHeaders)
            hold(headers);
    }
    void onComplete(int, HttpTask* task) override
    {
        if (m_at == HoldAt::Complete)
            hold(task->headers());
    }

private:
    void hold(const HttpResponseHeader& headers)
    {
        // A local copy of the shared pointer keeps the log alive even if this callback, and with
        // it m_log, is deleted during the hold.
        std::shared_ptr<HoldLog> log = m_log;
        log->add("entered");
        // The first wait is for the test to begin stopping. The second, short wait gives a stop
        // that does not wait for the delegate call the chance to delete the task first.
        log->waitFor([&] { return log->stopping; }, 20s);
        log->waitFor([&] { return log->deleted; }, 200ms);
        // The headers and m_seen are read only after the waits, so this touches freed memory if
        // the task or callback was deleted during the hold.
        m_seen = headers.toJson();
        log->add(m_seen.find("X-Page") != std::string::npos ? "left" : "left without the headers");
    }

    std::shared_ptr<HoldLog> m_log;
    HoldAt m_at;
    std::string m_seen;
};

TEST_F(NetworkTest, StoppingWaitsForACompletionRunningOnTheNetworkThread)
{
    LocalHttpServer server;
    server.routes().Get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Page", "1");
        response.set_content("<html></html>", "text/html");
    });
    ASSERT_TRUE(server.start());

    enum class Stop { StopAll, FinishTask, DestroyManager, PauseResumeThenFinish };
    const struct {
        const char* name;
        HoldAt at;
        Stop stop;
    } cases[] = {
        { "stopAll while the headers are written", HoldAt::SaveHeaders, Stop::StopAll },
        { "manager destroyed while the headers are written", HoldAt::SaveHeaders, Stop::DestroyManager },
        { "stopAll in the completion call", HoldAt::Complete, Stop::StopAll },
        // What a woken synchronous requester does while the completion call returns.
        { "finishTask in the completion call", HoldAt::Complete, Stop::FinishTask },
        // The application pauses and resumes as the page arrives: the completed transfer stays done.
        { "pause and resume in the completion call", HoldAt::Complete, Stop::PauseResumeThenFinish },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = std::make_unique<HttpTaskManager>();
        manager->start();
        auto log = std::make_shared<HoldLog>();
        // The manager takes ownership of the task. The raw pointer is used only to start and
        // finish it.
        HttpTask* task = manager->adoptTask(
            std::make_unique<HttpTask>(makeRequest(server.url("/page"), RequestGetToMemory),
                std::make_unique<HoldingCallback>(log, c.at)));
        int hitsBefore = server.hits("/page");
        ASSERT_TRUE(manager->startTask(task));
        // The first event is "entered": the network thread is now held inside the callback.
        ASSERT_TRUE(log->waitFor([&] { return !log->events.empty(); }, 20s));
        {
            // The flag and the "stop" event are set under one lock, so the hold cannot see one
            // without the other.
            std::lock_guard lock(log->mutex);
            log->stopping = true;
            log->events.push_back("stop");
            log->changed.notify_all();
        }
        switch (c.stop) {
        case Stop::StopAll:
            manager->stopAll();
            break;
        case Stop::FinishTask:
            manager->finishTask(task);
            break;
        case Stop::DestroyManager:
            // Destroying the manager must itself wait for the held call before it frees the task.
            manager.reset();
            break;
        case Stop::PauseResumeThenFinish:
            manager->pauseAll();
            log->add("paused");
            manager->resumeAll();
            manager->finishTask(task);
            break;
        }
        // "stopped" is added only after the stop call returned, so its place shows what the stop
        // waited for.
        log->add("stopped");
        if (c.stop == Stop::PauseResumeThenFinish) {
            // "paused" after "left" shows that pauseAll also waited for the completion call. No
            // hit follows the resume, so the finished transfer was not restarted.
            EXPECT_EQ(log->events,
                (std::vector<std::string> { "entered", "stop", "left", "paused", "deleted", "stopped" }));
        } else {
            EXPECT_EQ(
                log->events, (std::vector<std::string> { "entered", "stop", "left", "deleted", "stopped" }));
        }
        // In the DestroyManager case the manager has already been reset.
        if (manager) {
            EXPECT_EQ(manager->taskCount(), 0u);
        }
        // Exactly one hit per case: no stop or resume sent the request again.
        EXPECT_EQ(server.hits("/page"), hitsBefore + 1);
    }
}

// Pauses the manager from the progress call of the last byte (on the network thread, where cancel
// takes effect at once), so that the pause lands after the whole body arrived but before the
// transfer completed.
class PauseAtLastByteCallback : public IUrlTaskCallback {
public:
    PauseAtLastByteCallback(std::shared_ptr<HoldLog> log, HttpTaskManager& manager)
        : m_log(std::move(log))
        , m_manager(manager)
    {
    }
    void onHeader(const std::string&, long) override { }
    void onSaveHeaders(const std::string&, const HttpResponseHeader&, long) override { }
    void onProgress(int64_t received, int64_t total) override
    {
        // Only the first progress call that reaches the total pauses, once; a later one that
        // reaches it again does nothing.
        if (received == total && !m_paused) {
            m_paused = true;
            m_manager.pauseAll();
            m_log->add("paused");
        }
    }
    void onComplete(int code, HttpTask* task) override
    {
        // Records the completion code and the HTTP status, as in "complete 0 200".
        m_log->add("complete " + std::to_string(code) + " " + std::to_string(task->status()));
    }

private:
    std::shared_ptr<HoldLog> m_log;
    HttpTaskManager& m_manager;
    bool m_paused = false;
};

TEST_F(NetworkTest, ResumeAfterAPauseAtTheLastByteAsksForTheWholeBody)
{
    const std::string body = patternBody(100000);
    LocalHttpServer server;
    server.routes().Get("/file", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/octet-stream");
    });
    ASSERT_TRUE(server.start());

    HttpTaskManager manager;
    manager.start();
    auto log = std::make_shared<HoldLog>();
    // The body is also kept in memory: the whole body sent again replaces the first one there too.
    auto info = makeRequest(server.url("/file"), RequestDownload, 1 << 20);
    info->targetPath = environment.root() + "/file.bin";
    HttpTask* task = manager.adoptTask(
        std::make_unique<HttpTask>(std::move(info), std::make_unique<PauseAtLastByteCallback>(log, manager)));
    ASSERT_TRUE(manager.startTask(task));
    ASSERT_TRUE(log->waitFor([&] { return !log->events.empty(); }, 20s));
    // The cancelled transfer reports nothing more.
    EXPECT_FALSE(log->waitFor([&] { return log->events.size() > 1; }, 100ms));
    manager.resumeAll();
    ASSERT_TRUE(log->waitFor([&] { return log->events.size() > 1; }, 20s));
    // A single completion, with code 0 and status 200, arrives after the resume.
    EXPECT_EQ(log->events, (std::vector<std::string> { "paused", "complete 0 200" }));
    EXPECT_EQ(server.hits("/file"), 2);
    // No Range header: the resumed request asks for the whole body again instead of an empty
    // range.
    EXPECT_EQ(server.lastHeader("/file", "Range"), "");
    EXPECT_EQ(readText(environment.root() + "/file.bin"), body);
    EXPECT_TRUE(task->hasMemoryBody());
    // The memory body equals the body once, so the second full answer replaced the first rather
    // than being appended to it.
    EXPECT_TRUE(task->body().view() == body);
    // The task is released through the manager before the manager, a local here, is destroyed.
    manager.finishTask(task);
}

} // namespace
} // namespace vesko
