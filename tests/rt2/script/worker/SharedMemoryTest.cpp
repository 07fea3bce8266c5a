// Memory shared between script engines: each worker has an engine of its own, so a
// SharedArrayBuffer or a shared WebAssembly.Memory that goes to a worker must be the same memory
// in two engines, each on its own thread.

#include "rt2/script/worker/SharedMemory.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "tests/rt2/script/worker/BareEngine.h"

namespace vesko {
namespace {

// The page's engine or a worker's, with the shared-memory natives.
class Engine : public test::BareEngine {
public:
    Engine()
        : BareEngine(installSharedMemoryNatives)
    {
    }
};

TEST(SharedMemory, TheEngineGivesOneMemoryToTwoEngines)
{
    std::string reason;
    ASSERT_TRUE(sharedmemory::available(&reason)) << reason;
}

// The page's engine on this thread, a worker's on another: a wasm memory and a plain buffer kept
// by one are attached by the other, and Atomics.wait on one side is woken by Atomics.notify on
// the other.
TEST(SharedMemory, AWaitInOneEngineIsWokenByTheOther)
{
    Engine page;
    std::string ids = page.run(R"JS(
        var memory = new WebAssembly.Memory({ initial: 1, maximum: 4, shared: true });
        var SAB = Object.getPrototypeOf(memory.buffer).constructor;
        var plain = new SAB(12);
        new Int32Array(plain)[2] = 8;
        var cells = new Int32Array(memory.buffer);
        keepShared(memory.buffer) + ',' + keepShared(plain) + ',' + keepShared(new ArrayBuffer(4))
    )JS");
    size_t comma = ids.find(',');
    std::string memoryId = ids.substr(0, comma);
    std::string rest = ids.substr(comma + 1);
    std::string plainId = rest.substr(0, rest.find(','));
    EXPECT_EQ(rest.substr(rest.find(',') + 1), "0") << "an ArrayBuffer is not shared";
    EXPECT_EQ(page.run("JSON.stringify([sharedInfo(" + memoryId + "), sharedInfo(" + plainId
                  + "), sharedInfo(99)])"),
        "[[65536,true],[12,false],null]");

    std::string workerSaw;
    std::thread worker([&] {
        Engine engine;
        engine.run("var plainId = " + plainId + ", memoryId = " + memoryId);
        workerSaw = engine.run(R"JS(
            var refused = [attachSharedMemory(plainId), attachSharedMemory(12345), attachSharedBuffer(-1),
                attachSharedBuffer('x'), attachSharedMemory()];
            var memory = attachSharedMemory(memoryId);
            var again = attachSharedMemory(memoryId);
            var plain = attachSharedBuffer(plainId, memory);
            var SAB = Object.getPrototypeOf(memory.buffer).constructor;
            var attached = [refused.every(function (value) { return value === null; }), memory instanceof WebAssembly.Memory,
                again === null, plain instanceof SAB && plain.byteLength === 12];
            var cells = new Int32Array(memory.buffer);
            cells[1] = 5;
            Atomics.store(cells, 0, 1);
            var woken = Atomics.wait(cells, 0, 1, 10000);
            attached.join() + ' ' + memory.buffer.byteLength + ' ' + woken + ' ' + cells[2] + ' '
                + new Int32Array(plain)[2] + ' ' + (memory.buffer instanceof SAB)
        )JS");
    });
    // Waits for the worker's store, then writes and wakes it.
    EXPECT_EQ(page.run(R"JS(
        (function () {
            var until = Date.now() + 10000;
            while (Atomics.load(cells, 0) !== 1 && Date.now() < until) {}
            cells[2] = cells[1] * 2;
            var woken = 0;
            while (woken === 0 && Date.now() < until)
                woken = Atomics.notify(cells, 0, 1);
            return woken;
        })()
    )JS"),
        "1");
    worker.join();
    EXPECT_EQ(workerSaw, "true,true,true,true 65536 ok 10 8 true");
    EXPECT_EQ(page.run("String(sharedInfo(" + memoryId + "))"), "null") << "an attached id is let go of";
}

} // namespace
} // namespace vesko
