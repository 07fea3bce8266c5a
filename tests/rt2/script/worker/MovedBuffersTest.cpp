// Transferred buffers between two script engines, as between a page and its worker: the memory
// changes engine, and each engine's collector is told of the memory that is new to it, not of a
// buffer of its own coming home (told at each return, a buffer passed back and forth made the
// receiver collect garbage on every trip of 64 MB or more).

#include "rt2/script/worker/MovedBuffers.h"

#include <gtest/gtest.h>
#include <string>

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

} // namespace
} // namespace vesko
