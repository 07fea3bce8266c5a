/*
 * Exercises UrlSession against a LocalHttpServer. Each test registers routes, starts data tasks
 * with a Recorder as the delegate, then blocks on the Recorder's condition variable until the task
 * completes or enough body bytes arrive. Recorder turns each delegate call into an event line, so
 * one vector comparison checks the whole order of response, data and completion. The tests cover
 * header joining, content decoding, redirects, header sanitising, multipart uploads, interim
 * responses, scheme refusal, a missing libcurl, timeouts, body bounds, cancellation, session
 * teardown, cookies and certificate trust.
 */
#include "platform/net/UrlSession.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "platform/net/CurlLibrary.h"
#include "platform/net/DataFetch.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/net/TestCertificates.h"

namespace {

using namespace std::chrono_literals;
using vesko::test::LocalHttpServer;
using vesko::test::pumpUntil;
using vesko::test::TestCertificates;

// Records every delegate event as a line, in order.
class Recorder : public platform::UrlSessionDelegate {
public:
    // Called from the session's network thread; the lock keeps the event list and fields
    // consistent with the test thread that reads them.
    void didReceiveResponse(platform::UrlSessionDataTask&, const platform::UrlResponse& response) override
    {
        std::lock_guard lock(mutex);
        events.push_back("response " + std::to_string(response.statusCode));
        this->response = response;
    }
    void didReceiveData(platform::UrlSessionDataTask&, const uint8_t* bytes, size_t size) override
    {
        std::lock_guard lock(mutex);
        // Consecutive data deliveries collapse into one "data" line, so expected event lists do
        // not depend on how the body is split into chunks, while chunks still counts every call.
        if (events.empty() || events.back() != "data")
            events.push_back("data");
        body.append(reinterpret_cast<const char*>(bytes), size);
        ++chunks;
        // Wakes waitBytes, which rechecks the body length after every delivery.
        changed.notify_all();
    }
    void didComplete(platform::UrlSessionDataTask&, const platform::UrlError& error) override
    {
        std::lock_guard lock(mutex);
        // None is a clean finish; TimedOut is told apart from every other failure, which all
        // record as "error".
        events.push_back(error.code == platform::UrlErrorCode::None ? "complete"
                : error.code == platform::UrlErrorCode::TimedOut    ? "timeout"
                                                                    : "error");
        this->error = error;
        // done is set under the lock before the notify, so neither wait can miss it.
        done = true;
        changed.notify_all();
    }

    bool waitDone()
    {
        std::unique_lock lock(mutex);
        // Each wait is capped at 20 seconds and returns false on expiry, so an ASSERT fails the
        // test instead of hanging it.
        return changed.wait_for(lock, 20s, [&] { return done; });
    }
    bool waitBytes(size_t n)
    {
        std::unique_lock lock(mutex);
        // Also stops waiting when the task completes, but then succeeds only if enough bytes came:
        // a finished 4096-byte body fails a wait for 8192.
        return changed.wait_for(lock, 20s, [&] { return body.size() >= n || done; }) && body.size() >= n;
    }
    // Case-insensitive lookup that returns the first matching header's value, or an empty string
    // when no header matches.
    std::string header(const std::string& name)
    {
        for (auto& [key, value] : response.headers) {
            if (strcasecmp(key.c_str(), name.c_str()) == 0)
                return value;
        }
        return {};
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    platform::UrlResponse response;
    platform::UrlError error;
    std::string body;
    int chunks = 0;
    bool done = false;
};

// Builds a request with only the URL set; tests change the method, body and other fields on the
// returned copy.
platform::UrlRequest get(const std::string& url)
{
    platform::UrlRequest request;
    request.url = url;
    return request;
}

TEST(UrlSession, DeliversResponseBeforeBodyAndJoinsRepeatedHeaders)
{
    LocalHttpServer server;
    server.routes().Get("/a", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Twice", "one");
        response.set_header("X-Twice", "two");
        response.set_content("hello body", "application/octet-stream");
    });
    server.routes().Get("/text", [](const httplib::Request&, httplib::Response& response) {
        // This server compresses text for clients that accept it.
        response.set_content(std::string(5000, 't'), "text/plain");
    });
    server.routes().Get(
        "/empty", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    ASSERT_TRUE(server.start());
    platform::UrlSession session;

    Recorder a;
    session.startDataTask(get(server.url("/a")), &a);
    ASSERT_TRUE(a.waitDone());
    EXPECT_EQ(a.events, (std::vector<std::string> { "response 200", "data", "complete" }));
    EXPECT_EQ(a.body, "hello body");
    // 10 is the length of "hello body", taken from the announced Content-Length.
    EXPECT_EQ(a.response.expectedContentLength, 10);
    // The server sends X-Twice twice; the session is expected to join the two values with ", ",
    // and the lookup ignores case.
    EXPECT_EQ(a.header("x-twice"), "one, two");

    Recorder text;
    session.startDataTask(get(server.url("/text")), &text);
    ASSERT_TRUE(text.waitDone());
    // The server compressed the body, yet the delegate is expected to receive the decoded 5000
    // bytes.
    EXPECT_FALSE(text.header("Content-Encoding").empty());
    // The decoded length of an encoded body is not announced, so the expected length is -1.
    EXPECT_EQ(text.response.expectedContentLength, -1);
    EXPECT_EQ(text.body, std::string(5000, 't'));

    Recorder empty;
    session.startDataTask(get(server.url("/empty")), &empty);
    ASSERT_TRUE(empty.waitDone());
    // A 204 carries no body, so no data event falls between the response and the completion.
    EXPECT_EQ(empty.events, (std::vector<std::string> { "response 204", "complete" }));
}

TEST(UrlSession, DoesNotFollowRedirectsAndSendsMethodsBodiesAndCleanHeaders)
{
    LocalHttpServer server;
    server.routes().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/elsewhere", 302);
    });
    server.routes().Delete("/item", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("deleted " + request.body, "text/plain");
    });
    server.routes().Post("/form", [](const httplib::Request& request, httplib::Response& response) {
        std::string text = request.get_file_value("name").content + "|"
            + request.get_file_value("upload").content + "|" + request.get_file_value("upload").filename;
        response.set_content(text, "text/plain");
    });
    ASSERT_TRUE(server.start());
    platform::UrlSession session;

    Recorder moved;
    session.startDataTask(get(server.url("/moved")), &moved);
    ASSERT_TRUE(moved.waitDone());
    // The 302 itself reaches the delegate, and the server never sees a request for the redirect
    // target.
    EXPECT_EQ(moved.response.statusCode, 302);
    EXPECT_EQ(moved.header("Location"), "/elsewhere");
    EXPECT_EQ(server.hits("/elsewhere"), 0);

    platform::UrlRequest deletion = get(server.url("/item"));
    deletion.method = "DELETE";
    deletion.body = "x=1";
    deletion.hasBody = true;
    // Both the name and the value carry CR LF; the session is expected to strip them, leaving one
    // header X-InjectedEvil with value "aB: c" and no separate header B.
    deletion.setValue("X-Injected\r\nEvil", "a\r\nB: c");
    Recorder deleted;
    session.startDataTask(deletion, &deleted);
    ASSERT_TRUE(deleted.waitDone());
    EXPECT_EQ(deleted.body, "deleted x=1");
    EXPECT_EQ(server.lastHeader("/item", "X-InjectedEvil"), "aB: c");
    EXPECT_EQ(server.lastHeader("/item", "B"), "");

    std::string file = ::testing::TempDir() + "/vesko-upload.txt";
    // The temporary ofstream is flushed and closed at the end of this statement, before the upload
    // reads the file.
    std::ofstream(file) << "file bytes";
    platform::UrlRequest form = get(server.url("/form"));
    form.method = "POST";
    // A multipart POST with one plain field and one file field; the route echoes the field value,
    // file content and file name joined by "|".
    form.multipart = true;
    form.formFields.push_back({ "name", "value" });
    form.fileFieldName = "upload";
    form.filePath = file;
    Recorder posted;
    session.startDataTask(form, &posted);
    ASSERT_TRUE(posted.waitDone());
    // The file name sent is the last component of the path, not the full temporary path.
    EXPECT_EQ(posted.body, "value|file bytes|vesko-upload.txt");
}

TEST(UrlSession, SkipsInterimResponses)
{
    LocalHttpServer server;
    server.routes().Post("/continue", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("got " + request.body, "application/octet-stream");
    });
    ASSERT_TRUE(server.start());
    platform::UrlSession session;
    platform::UrlRequest request = get(server.url("/continue"));
    request.method = "POST";
    request.hasBody = true;
    request.body = "data";
    // Asking for "100 Continue" makes the server send an interim block first.
    request.setValue("Expect", "100-continue");
    Recorder recorder;
    session.startDataTask(request, &recorder);
    ASSERT_TRUE(recorder.waitDone());
    // The interim 100 block must not surface as a response event: only the final 200 does.
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "response 200", "data", "complete" }));
    EXPECT_EQ(recorder.body, "got data");
}

TEST(UrlSession, NoDelegateCallAfterTheSessionIsGone)
{
    LocalHttpServer server;
    server.routes().Get("/stream", [&](const httplib::Request&, httplib::Response& response) {
        // Sends 4 KiB chunks a millisecond apart until the offset passes 1 MiB, so the stream runs
        // far longer than the two chunks the test waits for.
        response.set_chunked_content_provider(
            "application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
                std::string chunk(4096, 'x');
                sink.write(chunk.data(), chunk.size());
                std::this_thread::sleep_for(1ms);
                if (offset > (1 << 20))
                    sink.done();
                return true;
            });
    });
    ASSERT_TRUE(server.start());
    Recorder recorder;
    {
        platform::UrlSession session;
        session.startDataTask(get(server.url("/stream")), &recorder);
        // 8192 bytes is two chunks, so the transfer is under way when the session goes out of
        // scope.
        ASSERT_TRUE(recorder.waitBytes(8192));
    }
    // The session's thread is joined: nothing can arrive any more, and the transfer never completed.
    std::lock_guard lock(recorder.mutex);
    EXPECT_FALSE(recorder.done);
    // Only response and data: destroying the session produced no completion or error call.
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "response 200", "data" }));
}

TEST(UrlSession, RefusesSchemesOtherThanHttp)
{
    platform::UrlSession session;
    // A file URL, an ftp URL, an empty string and unparsable text each should end in a single
    // error call with no response.
    for (const char* url : { "file:///etc/hostname", "ftp://127.0.0.1/x", "", "not a url" }) {
        Recorder recorder;
        session.startDataTask(get(url), &recorder);
        ASSERT_TRUE(recorder.waitDone());
        EXPECT_EQ(recorder.events, (std::vector<std::string> { "error" })) << url;
    }
}

// libcurl is opened on the first request: where it cannot be, every request ends with an error
// (a session's on its network thread, as usual) and nothing crashes; once it can, requests work.
TEST(UrlSession, RequestsFailCleanlyWithoutTheNetworkLibrary)
{
    LocalHttpServer server;
    server.routes().Get("/a", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hello", "text/plain");
    });
    ASSERT_TRUE(server.start());
    // Resets the library name on every exit from the test, including an early return from a failed
    // ASSERT, so later tests load the real library.
    struct RestoreLibrary {
        ~RestoreLibrary() { platform::setCurlLibraryNameForTesting({}); }
    } restore;
    // A library name that cannot be loaded, so opening libcurl fails on the first request.
    platform::setCurlLibraryNameForTesting("libvesko-no-such-curl.so.4");
    {
        platform::UrlSession session;
        std::vector<std::unique_ptr<Recorder>> recorders;
        // Three tasks check that every queued request gets the failure, not only the one that
        // tried the load.
        for (int i = 0; i < 3; ++i) {
            recorders.push_back(std::make_unique<Recorder>());
            session.startDataTask(get(server.url("/a")), recorders.back().get());
        }
        for (auto& recorder : recorders) {
            ASSERT_TRUE(recorder->waitDone());
            EXPECT_EQ(recorder->events, (std::vector<std::string> { "error" }));
            // A message naming libcurl tells this failure apart from a connection error.
            EXPECT_NE(recorder->error.message.find("libcurl"), std::string::npos) << recorder->error.message;
        }
        // Failed tasks leave no active transfers behind.
        EXPECT_EQ(session.activeTransferCount(), 0u);
        // The one-shot fetch helper reports the same failure in its error string and returns no
        // body.
        platform::FetchResult fetched = platform::fetchUrlData(server.url("/a"));
        EXPECT_NE(fetched.error.find("libcurl"), std::string::npos) << fetched.error;
        EXPECT_FALSE(fetched.body.has_value());
    }
    // A session that goes away before its thread has looked for the library.
    {
        platform::UrlSession unused;
    }

    // With the default name restored, a fresh session loads the library, and the same route
    // succeeds through both the session and fetchUrlData.
    platform::setCurlLibraryNameForTesting({});
    platform::UrlSession session;
    Recorder recorder;
    session.startDataTask(get(server.url("/a")), &recorder);
    ASSERT_TRUE(recorder.waitDone());
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "response 200", "data", "complete" }));
    EXPECT_EQ(platform::fetchUrlData(server.url("/a")).body.value_or(""), "hello");
}

TEST(UrlSession, IdleServerTimesOut)
{
    LocalHttpServer server;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    server.routes().Get("/idle", [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex);
        // Holds the request open without answering for up to 20 seconds, far past the 0.3 s
        // timeout.
        released.wait_for(lock, 20s, [&] { return release; });
    });
    ASSERT_TRUE(server.start());
    platform::UrlSession session;
    platform::UrlRequest request = get(server.url("/idle"));
    request.timeoutSeconds = 0.3;
    Recorder recorder;
    session.startDataTask(request, &recorder);
    ASSERT_TRUE(recorder.waitDone());
    // A timeout before any response gives a single "timeout" event.
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "timeout" }));
    {
        std::lock_guard lock(mutex);
        // Setting release lets the blocked handler return now instead of waiting out its 20
        // seconds.
        release = true;
    }
    released.notify_all();
}

// A body past the request's bound ends the transfer with an error, whether its length is
// announced or it streams without end; a body within the bound comes whole.
TEST(UrlSession, ABodyPastItsBoundFailsTheTransfer)
{
    LocalHttpServer server;
    // Writes 4 KiB chunks for as long as the client reads them, with no announced length.
    server.routes().Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/octet-stream", [](size_t, httplib::DataSink& sink) {
                std::string chunk(4096, 'x');
                return sink.write(chunk.data(), chunk.size());
            });
    });
    server.routes().Get("/sized", [](const httplib::Request&, httplib::Response& response) {
        // One byte past the 100000-byte bound, with the length announced up front.
        response.set_content(std::string(100001, 's'), "application/octet-stream");
    });
    server.routes().Get("/fits", [](const httplib::Request&, httplib::Response& response) {
        // Exactly at the bound, which must still be accepted.
        response.set_content(std::string(100000, 'f'), "application/octet-stream");
    });
    ASSERT_TRUE(server.start());
    platform::UrlSession session;
    // A HEAD learns the length of a body past the bound.
    platform::UrlRequest head = get(server.url("/sized"));
    head.method = "HEAD";
    // The HEAD completes under the same bound: the announced 100001 bytes are reported, but no
    // body arrives to count against it.
    head.maxBodyBytes = 100000;
    Recorder headRecorder;
    session.startDataTask(head, &headRecorder);
    ASSERT_TRUE(headRecorder.waitDone());
    EXPECT_EQ(headRecorder.events, (std::vector<std::string> { "response 200", "complete" }));
    EXPECT_EQ(headRecorder.response.expectedContentLength, 100001);
    for (const char* path : { "/endless", "/sized", "/fits" }) {
        platform::UrlRequest request = get(server.url(path));
        request.maxBodyBytes = 100000;
        Recorder recorder;
        session.startDataTask(request, &recorder);
        ASSERT_TRUE(recorder.waitDone()) << path;
        std::lock_guard lock(recorder.mutex);
        // Even a failed transfer never hands the delegate more than the bound.
        EXPECT_LE(recorder.body.size(), 100000u) << path;
        if (std::string(path) == "/fits") {
            EXPECT_EQ(recorder.events.back(), "complete");
            EXPECT_EQ(recorder.body.size(), 100000u);
        } else {
            EXPECT_EQ(recorder.events.back(), "error") << path;
            EXPECT_EQ(recorder.error.message, "The response body is larger than the request takes.") << path;
        }
    }
}

// "/stream": 4 KiB chunks, one a millisecond, until `stop` is set.
void serveStream(LocalHttpServer& server, std::atomic<bool>& stop)
{
    server.routes().Get("/stream", [&stop](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/octet-stream", [&stop](size_t, httplib::DataSink& sink) {
                std::string chunk(4096, 'x');
                sink.write(chunk.data(), chunk.size());
                std::this_thread::sleep_for(1ms);
                // stop is read after each chunk, so the stream ends within about one chunk once it
                // is set; both lambdas hold references, so stop must outlive the route's use.
                if (stop)
                    sink.done();
                return true;
            });
    });
}

TEST(UrlSession, NoDelegateCallAfterCancelReturns)
{
    LocalHttpServer server;
    std::atomic<bool> stop { false };
    serveStream(server, stop);
    ASSERT_TRUE(server.start());
    platform::UrlSession session;
    Recorder recorder;
    auto task = session.startDataTask(get(server.url("/stream")), &recorder);
    // About five chunks, so the transfer is mid-stream when cancelled.
    ASSERT_TRUE(recorder.waitBytes(20000));
    // The snapshot taken right after cancel returns is the baseline that no later delegate call
    // may change.
    session.cancel(*task);
    size_t eventsAtCancel;
    size_t bytesAtCancel;
    {
        std::lock_guard lock(recorder.mutex);
        eventsAtCancel = recorder.events.size();
        bytesAtCancel = recorder.body.size();
    }
    // Its result is checked only after stop is set, so even a failed wait still ends the server's
    // stream.
    const bool drained = pumpUntil([&] { return session.activeTransferCount() == 0; });
    // Anything still in flight would arrive in this while.
    std::this_thread::sleep_for(50ms);
    stop = true;
    EXPECT_TRUE(drained);
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.events.size(), eventsAtCancel);
    EXPECT_EQ(recorder.body.size(), bytesAtCancel);
    // A cancelled task gets no completion call.
    EXPECT_FALSE(recorder.done);
    EXPECT_EQ(session.activeTransferCount(), 0u);
}

// A cancel waits for a delegate call of the task it cancels, and for no other: the page's thread
// that lets a finished request go must not wait while the network thread, perhaps kept from the
// processor, delivers another transfer's body.
TEST(UrlSession, CancelDoesNotWaitForAnotherTasksDelegateCall)
{
    LocalHttpServer server;
    std::atomic<bool> stop { false };
    serveStream(server, stop);
    ASSERT_TRUE(server.start());

    // Holds the network thread in its first body delivery until the test lets it go.
    struct Holder : Recorder {
        void didReceiveData(platform::UrlSessionDataTask& task, const uint8_t* bytes, size_t size) override
        {
            std::unique_lock lock(mutex);
            // Only the first delivery is held; later ones pass straight through.
            if (!holding && !released) {
                holding = true;
                changed.notify_all();
                // wait_for releases the mutex while it waits, so the test thread can read holding
                // and set released; releasedInTime is false only if the release took over 20 s, as
                // it would if cancel blocked the test thread.
                releasedInTime = changed.wait_for(lock, 20s, [&] { return released; });
            }
            // The base class locks the same non-recursive mutex, so the lock must be dropped
            // first.
            lock.unlock();
            Recorder::didReceiveData(task, bytes, size);
        }
        bool holding = false;
        bool released = false;
        bool releasedInTime = false;
    };

    platform::UrlSession session;
    Recorder other;
    // The task to be cancelled starts first; the holder's task then occupies the network thread.
    auto otherTask = session.startDataTask(get(server.url("/stream")), &other);
    Holder holder;
    session.startDataTask(get(server.url("/stream")), &holder);
    {
        std::unique_lock lock(holder.mutex);
        ASSERT_TRUE(holder.changed.wait_for(lock, 20s, [&] { return holder.holding; }));
    }
    // Cancels the other task while the network thread sits in the holder's callback; this must
    // return without waiting for that callback.
    session.cancel(*otherTask);
    {
        std::lock_guard lock(holder.mutex);
        holder.released = true;
        holder.changed.notify_all();
    }
    // After the release, the held transfer goes on delivering its body.
    EXPECT_TRUE(holder.waitBytes(8192));
    stop = true;
    EXPECT_TRUE(holder.waitDone());
    std::lock_guard lock(holder.mutex);
    EXPECT_TRUE(holder.releasedInTime) << "the cancel waited for the other transfer's delegate call";
}

TEST(UrlSession, KeepsCookiesAcrossRequests)
{
    LocalHttpServer server;
    server.routes().Get("/set", [](const httplib::Request&, httplib::Response& response) {
        // A cookie set on this response must be sent on a later request in the same session.
        response.set_header("Set-Cookie", "session=abc; Path=/");
    });
    server.routes().Get("/echo", [](const httplib::Request&, httplib::Response&) {});
    ASSERT_TRUE(server.start());
    platform::UrlSession session;
    Recorder set;
    session.startDataTask(get(server.url("/set")), &set);
    ASSERT_TRUE(set.waitDone());
    Recorder echo;
    session.startDataTask(get(server.url("/echo")), &echo);
    ASSERT_TRUE(echo.waitDone());
    EXPECT_EQ(server.lastHeader("/echo", "Cookie"), "session=abc");
}

TEST(UrlSession, VerifiesCertificatesAndTrustsTheTestCa)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    LocalHttpServer server(certificates);
    server.routes().Get("/secure", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "text/plain");
    });
    ASSERT_TRUE(server.start());

    {
        platform::UrlSession session;
        Recorder recorder;
        session.startDataTask(get(server.url("/secure")), &recorder);
        ASSERT_TRUE(recorder.waitDone());
        // Without the test CA the server certificate cannot be verified, so the request fails
        // before any response.
        EXPECT_EQ(recorder.events, (std::vector<std::string> { "error" }));
    }
    {
        // A configuration holding the test CA's path makes the same server trusted.
        platform::UrlSession session(platform::UrlSession::Configuration { certificates.caCertPath() });
        Recorder recorder;
        session.startDataTask(get(server.url("/secure")), &recorder);
        ASSERT_TRUE(recorder.waitDone());
        EXPECT_EQ(recorder.events.back(), "complete") << recorder.error.message;
        EXPECT_EQ(recorder.body, "secret");
    }
}

} // namespace
