// Shared memory in pages: a page served cross-origin isolated (and its workers) has
// SharedArrayBuffer, and a shared WebAssembly.Memory and a WebAssembly.Module sent to a worker
// reach it as the same memory and a module; without isolation neither is shared, as in
// browsers. The answers compared are headless Chromium's (record_chromium.py beside the pages).

#include <gtest/gtest.h>
#include <string>

#include "platform/foundation/FileIO.h"
#include "rt2/script/bindings/worker/WorkerBindings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

const std::string kFolder = std::string(VESKO_SOURCE_DIR) + "/tests/rt2/script/worker";

// Serves the folder's pages under /pages with the isolation headers `embedder` asks for (none
// when empty).
void servePages(test::PageHarness& harness, const std::string& embedder)
{
    httplib::Headers headers;
    if (!embedder.empty()) {
        headers.emplace("Cross-Origin-Opener-Policy", "same-origin");
        headers.emplace("Cross-Origin-Embedder-Policy", embedder);
    }
    ASSERT_TRUE(harness.server().routes().set_mount_point("/pages", kFolder, headers));
}

std::string kept(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(platform::readWholeFile(kFolder + "/" + path, text)) << path;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

struct IsolationCase {
    const char* name;
    const char* embedder;
};

class SharedMemoryPage : public testing::TestWithParam<IsolationCase> { };

TEST_P(SharedMemoryPage, ThePageAndItsWorkerSeeWhatChromiumSees)
{
    test::PageHarness harness;
    servePages(harness, GetParam().embedder);
    ASSERT_TRUE(harness.run("/pages/sharedmem/page.html"));
    harness.expectClean();
    EXPECT_EQ(harness.value("facts"), kept(std::string("sharedmem/chromium-") + GetParam().name + ".json"));
}

INSTANTIATE_TEST_SUITE_P(Isolation, SharedMemoryPage,
    testing::Values(IsolationCase { "plain", "" }, IsolationCase { "isolated", "require-corp" },
        IsolationCase { "credentialless", "credentialless" }),
    [](const testing::TestParamInfo<IsolationCase>& info) { return std::string(info.param.name); });

// Atomics.waitAsync in the page and its worker: what it answers at once and throws, a time-out on
// each side, and the page's waits woken by the worker's Atomics.notify and by a wasm atomic notify
// on another thread, the worker's by the page's.
TEST(SharedMemoryPrograms, WaitAsyncSettlesAsInChromium)
{
    test::PageHarness harness;
    servePages(harness, "require-corp");
    ASSERT_TRUE(harness.run("/pages/sharedmem/waitasync.html", 30));
    harness.expectClean();
    EXPECT_EQ(harness.value("facts"), kept("sharedmem/chromium-waitasync.json"));
}

// An Emscripten program built with threads (pthreads/threads.c; build.sh makes the kept .js,
// .wasm and .worker.js): a pool of workers, started from the module and the memory the page
// sends them, sums into the shared memory under a mutex and wakes the page's thread through a
// condition variable.
// A suite of its own: its process runs with the leak check off (see VESKO_LEAK_UNCHECKED_SUITES).
TEST(SharedMemoryThreadedPrograms, AnEmscriptenProgramWithThreadsPrintsWhatItPrintsInChromium)
{
    test::PageHarness harness;
    servePages(harness, "require-corp");
    ASSERT_TRUE(harness.run("/pages/pthreads/threads.html", 60));
    harness.expectClean();
    EXPECT_EQ(harness.value("printed"), kept("pthreads/chromium.txt"));
}

// A worker that waits on shared memory for a notify that never comes is still ended, by
// terminate() and by the end of the page.
TEST(SharedMemoryPrograms, AWorkerWaitingOnSharedMemoryIsEnded)
{
    test::PageHarness harness;
    servePages(harness, "require-corp");
    harness.server().routes().Get(
        "/pages/wait.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cross-Origin-Opener-Policy", "same-origin");
            response.set_header("Cross-Origin-Embedder-Policy", "require-corp");
            response.set_content(R"HTML(<!DOCTYPE html><script src="/test/assert.js"></script><script>
            function waiter() {
                var worker = new Worker(URL.createObjectURL(new Blob([
                    'onmessage = function (e) { var cells = new Int32Array(e.data); postMessage("waiting"); '
                    + 'postMessage(Atomics.wait(cells, 0, 0)); };'])));
                worker.postMessage(new SharedArrayBuffer(8));
                return worker;
            }
            var first = waiter();
            first.onmessage = function (e) {
                test.equal(e.data, 'waiting', 'the worker waits');
                first.terminate();
                // Left waiting for the page's end.
                var second = waiter();
                second.onmessage = function () { test.finish(); };
            };
        </script>)HTML",
                "text/html");
        });
    test::LogCapture log;
    ASSERT_TRUE(harness.run("/pages/wait.html"));
    harness.expectClean();
    harness.runtime().destroy();
    EXPECT_EQ(liveWorkerCount(), 0u);
    EXPECT_FALSE(log.contains("did not stop")) << "a waiting worker was left running";
}

} // namespace
} // namespace vesko
