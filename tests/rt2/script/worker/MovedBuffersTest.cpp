// Transferred buffers between two script engines, as between a page and its worker: the memory
// changes engine, and each engine's collector is told of the memory that is new to it, not of a
// buffer of its own coming home (told at each return, a buffer passed back and forth made the
// receiver collect garbage on every trip of 64 MB or more).

#include "rt2/script/worker/MovedBuffers.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "tests/rt2/script/worker/BareEngine.h"

namespace vesko {
namespace {

constexpr uint64_t kSize = 1 << 20;

class Engine : public test::BareEngine {
public:
    Engine()
        : BareEngine(installMovedBufferNatives)
    {
    }

    std::string make(const std::string& name)
    {
        return run(
            "var " + name + " = new ArrayBuffer(" + std::to_string(kSize) + "); " + name + ".byteLength");
    }

    // Moves the buffer named `from` out of this engine; the id it is kept under.
    std::string send(const std::string& from) { return run("moveBuffer(" + from + ")[0]"); }

    // Puts the memory kept under `id` into a new buffer named `to`; the bytes this engine was
    // told of meanwhile.
    uint64_t receive(const std::string& id, const std::string& to)
    {
        run("var " + to + " = new ArrayBuffer(0); " + to + ".transfer();");
        const uint64_t before = movedbuffers::reportedBytes();
        EXPECT_EQ(run("takeMoved(" + id + ", " + to + ")"), "true");
        return movedbuffers::reportedBytes() - before;
    }
};

TEST(MovedBuffers, MemoryNewToAnEngineIsCountedThereAndOneComingHomeIsNot)
{
    std::string reason;
    ASSERT_TRUE(movedbuffers::available(&reason)) << reason;
    Engine page;
    Engine worker;
    ASSERT_EQ(page.make("mine"), std::to_string(kSize));
    page.run("new Uint8Array(mine)[5] = 7");
    for (int trip = 0; trip < 4; ++trip) {
        EXPECT_EQ(worker.receive(page.send("mine"), "theirs"), trip == 0 ? kSize : 0)
            << "trip " << trip << ": the worker is told of the page's memory the first time only";
        EXPECT_EQ(worker.run("new Uint8Array(theirs)[5]++"), std::to_string(7 + trip));
        EXPECT_EQ(page.receive(worker.send("theirs"), "mine"), 0u)
            << "trip " << trip << ": the page's own memory came home";
    }
    ASSERT_EQ(worker.make("made"), std::to_string(kSize));
    EXPECT_EQ(page.receive(worker.send("made"), "given"), kSize) << "memory the page never had";
    // A realm remembers only its last memories moved out: one that went out before them is
    // told again when it comes back, as new memory is.
    EXPECT_EQ(worker.receive(page.send("given"), "away"), 0u) << "the worker's own memory came home";
    page.make("fresh");
    EXPECT_EQ(worker.receive(page.send("fresh"), "away"), kSize);
    for (size_t i = 0; i < movedbuffers::MovedOutMemory::kRemembered; ++i) {
        page.run("var other = new ArrayBuffer(16);");
        worker.receive(page.send("other"), "dropped");
    }
    EXPECT_EQ(page.receive(worker.send("away"), "again"), kSize);
    EXPECT_EQ(movedbuffers::keptCount(), 0u);
}

// Memory nobody received (a message to a worker that ended) is freed as soon as it is dropped,
// whatever its length and whichever thread drops it; the tests own the memory, so they see it
// freed.
TEST(MovedBuffers, MemoryNobodyReceivedIsFreedWhenDropped)
{
    ASSERT_TRUE(movedbuffers::available());
    Engine page;
    std::atomic<int> freed { 0 };
    auto moveOut = [&](size_t size) {
        JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
            page.context(), std::malloc(size + 1), size,
            [](void* memory, void* count) {
                std::free(memory);
                ++*static_cast<std::atomic<int>*>(count);
            },
            &freed, nullptr);
        ScriptString name("owned");
        JSObjectSetProperty(page.context(), JSContextGetGlobalObject(page.context()), name, buffer,
            kJSPropertyAttributeNone, nullptr);
        const std::string id = page.send("owned");
        EXPECT_EQ(page.run("owned.byteLength"), "0") << "the sender keeps nothing";
        return static_cast<uint64_t>(std::stoull(id));
    };
    int expected = 0;
    for (size_t size : { size_t(0), size_t(16), size_t(kSize) }) {
        movedbuffers::drop(moveOut(size));
        EXPECT_EQ(freed.load(), ++expected)
            << "a buffer of " << size << " bytes dropped on the engine's thread";
        const uint64_t id = moveOut(size);
        std::thread([id] { movedbuffers::drop(id); }).join();
        EXPECT_EQ(freed.load(), ++expected) << "a buffer of " << size << " bytes dropped on another thread";
    }
    EXPECT_EQ(movedbuffers::keptCount(), 0u);
    movedbuffers::endDisposalEngines();
}

} // namespace
} // namespace vesko
