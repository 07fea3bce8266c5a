/*
 * Tests fetching pictures over HTTP and HTTPS from a local server: which URLs and answers give an
 * image, the certificate check, the counting fetcher that replaces the network while it lives, and
 * setImageFromUrl, which fills image views off the main thread. IconServer adds routes to a
 * LocalHttpServer, and two of them block on a condition variable until released, so a request can
 * be held open while the test watches the main loop go on. The global fetcher is swapped with
 * setImageFetcher and restored, and LogCapture checks the reason each refused fetch logs.
 */
#include "platform/ui/images/ImageFetch.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/views/ImageView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/net/TestCertificates.h"
#include "tests/support/ui/CountingImageFetcher.h"

using namespace platform;
using namespace std::chrono_literals;
using vesko::test::LocalHttpServer;

namespace {

// Reads a picture from the bundle image directory; a file that cannot be opened gives an empty
// string.
std::string bundlePicture(const std::string& name)
{
    std::ifstream in(std::string(VESKO_BUNDLE_IMAGES_DIR) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// An icon server: a picture, a redirect to it, a missing one, one too large, and one that
// answers nothing until the test ends.
class IconServer {
public:
    // The route handlers capture this and share the mutex and both flags with letHeldGo and the
    // destructor.
    explicit IconServer(LocalHttpServer& server)
    {
        picture = bundlePicture("gm_store_add.png");
        server.routes().Get("/icon.png", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(picture, "image/png");
        });
        server.routes().Get("/moved",
            [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/icon.png"); });
        server.routes().Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("file:///etc/passwd");
        });
        server.routes().Get("/large.png", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(picture + std::string(64 * 1024, 'x'), "image/png");
        });
        server.routes().Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("no picture", "text/plain");
        });
        server.routes().Get("/stall", [this](const httplib::Request&, httplib::Response&) {
            std::unique_lock lock(mutex);
            // Holds the request unanswered until release is set or 20 seconds pass; only the
            // destructor sets release.
            released.wait_for(lock, 20s, [this] { return release; });
        });
        // The picture, once the test lets it go.
        server.routes().Get("/held.png", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex);
            // Waits for letHeldGo or the destructor, at most 30 seconds, then answers with the
            // picture.
            released.wait_for(lock, 30s, [this] { return releaseHeld; });
            response.set_content(picture, "image/png");
        });
    }
    // Sets both flags under the lock and wakes every waiting handler, so held requests end now
    // rather than running out their waits.
    ~IconServer()
    {
        {
            std::lock_guard lock(mutex);
            release = true;
            releaseHeld = true;
        }
        released.notify_all();
    }
    void letHeldGo()
    {
        {
            std::lock_guard lock(mutex);
            releaseHeld = true;
        }
        released.notify_all();
    }

    std::string picture;
    std::mutex mutex;
    std::condition_variable released;
    bool release { false };
    bool releaseHeld { false };
};

TEST(ImageFetch, FetchesPicturesOverHttpAndRefusesEverythingElse)
{
    LocalHttpServer server;
    IconServer icons(server);
    ASSERT_TRUE(server.start());
    // Loopback answers quickly, but a loaded machine running sanitizers can be slow: every case
    // but the stalled server gets a patient fetcher.
    FetchLimits limits;
    limits.timeoutSeconds = 30;
    limits.connectTimeoutSeconds = 30;
    // 32 × 1024 = 32768, the size the log line names; the large picture is the picture plus 64
    // KiB, so it goes over.
    limits.maxBytes = 32 * 1024;
    NetworkImageFetcher patient(limits);
    // Only the stalled case uses the half-second timeout; patient was built while the timeout was
    // still 30.
    limits.timeoutSeconds = 0.5;
    NetworkImageFetcher impatient(limits);

    struct Case {
        std::string url;
        bool gives;
        const char* logged;
    };
    // Only http and https are fetched, which also rules out the empty URL. A redirect to another
    // HTTP path is followed, but one to a file URL gives no image, and error statuses, oversized
    // bodies and non-picture data each log their own reason.
    std::vector<Case> cases {
        { server.url("/icon.png"), true, nullptr },
        { server.url("/moved"), true, nullptr },
        { "file://" + std::string(VESKO_BUNDLE_IMAGES_DIR) + "/gm_store_add.png", false,
            "only http and https URLs are fetched" },
        { "ftp://127.0.0.1/icon.png", false, "only http and https URLs are fetched" },
        { server.url("/to-file"), false, "no image from" },
        { server.url("/missing.png"), false, "HTTP status 404" },
        { server.url("/large.png"), false, "larger than 32768 bytes" },
        { server.url("/text"), false, "the data is no picture" },
        { "", false, "only http and https URLs are fetched" },
    };
    for (const auto& c : cases) {
        // A new capture for each case, so each expected line is counted once, for its own URL.
        vesko::test::LogCapture log;
        auto image = patient.imageAtUrl(c.url);
        EXPECT_EQ(image != nullptr, c.gives) << c.url;
        if (image) {
            // The image is named after the URL asked for, even when it came through the redirect.
            EXPECT_EQ(image->sourceName(), c.url);
            EXPECT_GT(image->size().width, 0);
        }
        if (c.logged) {
            EXPECT_EQ(log.count(c.logged), 1u) << c.url;
        }
    }

    vesko::test::LogCapture log;
    auto started = std::chrono::steady_clock::now();
    // The stalled route never answers, so the half-second timeout ends the fetch well within the
    // 10-second bound.
    EXPECT_EQ(impatient.imageAtUrl(server.url("/stall")), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(log.count("Timeout was reached"), 1u);
    // Two hits: the direct fetch and the one reached through the redirect.
    EXPECT_EQ(server.hits("/icon.png"), 2);
}

TEST(ImageFetch, VerifiesTheServersCertificate)
{
    vesko::test::TestCertificates certificates;
    ASSERT_TRUE(certificates.ok());
    LocalHttpServer server(certificates);
    IconServer icons(server);
    ASSERT_TRUE(server.start());
    FetchLimits patient;
    patient.timeoutSeconds = 30;
    patient.connectTimeoutSeconds = 30;
    NetworkImageFetcher fetcher(patient);
    vesko::test::LogCapture log;
    // The server's certificate comes from the test authority, which is not known yet, so the fetch
    // fails with a certificate error in the log.
    EXPECT_EQ(fetcher.imageAtUrl(server.url("/icon.png")), nullptr) << "an unknown authority is refused";
    EXPECT_TRUE(log.contains("certificate")) << (log.lines().empty() ? "" : log.lines()[0]);
    UrlSession::setTestCaFile(certificates.caCertPath());
    auto image = fetcher.imageAtUrl(server.url("/icon.png"));
    // Cleared at once so later fetches use the default authorities again.
    UrlSession::setTestCaFile({});
    EXPECT_NE(image, nullptr);
}

TEST(ImageFetch, TheCountingFetcherStandsInWhileItLives)
{
    {
        vesko::test::CountingImageFetcher fetcher;
        // Serves a 60 by 100 picture for this address only; any other address gives nothing.
        fetcher.serve("https://cdn.example/a.png", 60, 100);
        auto image = imageFromUrl("https://cdn.example/a.png");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), (Size { 60, 100 }));
        EXPECT_EQ(image->sourceName(), "https://cdn.example/a.png");
        EXPECT_EQ(imageFromUrl("https://cdn.example/b.png"), nullptr);
        imageFromUrl("https://cdn.example/a.png");
        // A served picture is fetched once and then kept; a failed address is not kept, so each
        // request asks the fetcher again.
        EXPECT_EQ(fetcher.calls("https://cdn.example/a.png"), 1) << "kept for the session";
        EXPECT_EQ(fetcher.calls("https://cdn.example/b.png"), 1);
        EXPECT_EQ(imageFromUrl("https://cdn.example/b.png"), nullptr);
        EXPECT_EQ(fetcher.calls("https://cdn.example/b.png"), 2) << "a failed address is asked again";
    }
    // Afterwards the network answers again: nothing listens at this address.
    vesko::test::LogCapture log;
    // With the counting fetcher gone, the network fetcher answers again; nothing listens on port 1
    // at loopback, so the fetch fails and logs.
    EXPECT_EQ(imageFromUrl("http://127.0.0.1:1/a.png"), nullptr);
    EXPECT_TRUE(log.contains("no image from http://127.0.0.1:1/a.png"));
}

// A host that accepts and does not answer holds up nothing on the main thread: the views show
// their placeholder, timers and closures keep running, and the picture shows once its bytes
// arrive. Views waiting for one address share its one fetch, and the picture is kept for the
// session; a view given another image meanwhile keeps that one.
TEST(ImageFetch, PicturesArriveOffTheMainThreadAndAreKeptByAddress)
{
    vesko::test::SteppedRunLoop loop;
    LocalHttpServer server;
    IconServer icons(server);
    ASSERT_TRUE(server.start());
    FetchLimits patient;
    patient.timeoutSeconds = 60;
    patient.connectTimeoutSeconds = 30;
    // Installs a network fetcher for this test and keeps the one it replaces to put back at the
    // end.
    auto previous = setImageFetcher(std::make_shared<NetworkImageFetcher>(patient));

    auto placeholder = Image::filled(4, 4, 0xff0000ff, "placeholder");
    auto other = Image::filled(4, 4, 0x00ff00ff, "other");
    auto first = std::make_shared<ImageView>();
    auto second = std::make_shared<ImageView>();
    auto moved = std::make_shared<ImageView>();
    const std::string url = server.url("/held.png");
    // Each view shows the placeholder at once and records the awaited address; all three wait for
    // the same one.
    setImageFromUrl(first, url, placeholder);
    setImageFromUrl(second, url, placeholder);
    setImageFromUrl(moved, url, placeholder);
    // Giving moved another image meanwhile means the arriving picture must not replace it.
    moved->setImage(other);
    EXPECT_EQ(first->image(), placeholder);
    EXPECT_EQ(first->awaitedImageUrl(), url);

    // The main loop goes on while the host holds the request.
    bool ticked = false;
    platform::RunLoop::main().post([&] { ticked = true; });
    // Drains the stepped loop until the posted closure has run and the server holds the request,
    // so the main loop is shown running while the answer waits.
    ASSERT_TRUE(vesko::test::pumpUntil(
        [&] { return ticked && server.hits("/held.png") == 1; }, [&] { loop.drain(); }));
    EXPECT_EQ(first->image(), placeholder);

    icons.letHeldGo();
    // Once released, draining delivers the picture to the waiting views on the main loop.
    ASSERT_TRUE(vesko::test::pumpUntil([&] { return first->image() != placeholder; }, [&] { loop.drain(); }));
    ASSERT_NE(first->image(), nullptr);
    EXPECT_EQ(first->image()->sourceName(), url);
    // Both waiting views get the same image from the one fetch, and the awaited address is cleared
    // once delivered.
    EXPECT_EQ(second->image(), first->image());
    EXPECT_EQ(moved->image(), other);
    EXPECT_TRUE(first->awaitedImageUrl().empty());

    // Kept: a later view shows it at once, with no request.
    auto later = std::make_shared<ImageView>();
    setImageFromUrl(later, url, placeholder);
    EXPECT_EQ(later->image(), first->image());
    // Still one hit: the later view was served the kept picture.
    EXPECT_EQ(server.hits("/held.png"), 1);

    // Nothing came: the placeholder stays.
    auto missing = std::make_shared<ImageView>();
    // A 404 ends the wait without replacing the placeholder.
    setImageFromUrl(missing, server.url("/missing.png"), placeholder);
    ASSERT_TRUE(
        vesko::test::pumpUntil([&] { return missing->awaitedImageUrl().empty(); }, [&] { loop.drain(); }));
    EXPECT_EQ(missing->image(), placeholder);
    // Puts back the fetcher swapped out above, so later tests see it.
    setImageFetcher(std::move(previous));
}

} // namespace
