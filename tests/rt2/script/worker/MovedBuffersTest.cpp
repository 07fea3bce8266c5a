// Transferred buffers between two script engines, as between a page and its worker: the memory
// changes engine, and each engine's collector hears of the memory that is new to it, not of a
// buffer of its own coming home.

#include "rt2/script/worker/MovedBuffers.h"

#include <gtest/gtest.h>
#include <string>

#include "rt2/script/ScriptString.h"

namespace vesko {
namespace {

class Engine {
public:
    Engine()
        : m_context(JSGlobalContextCreateInGroup(nullptr, nullptr))
    {
        installMovedBufferNatives(m_context, JSContextGetGlobalObject(m_context));
    }
    ~Engine() { JSGlobalContextRelease(m_context); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The value of `code` as a string ("throws: ..." for an exception).
    std::string run(const std::string& code)
    {
        ScriptString source(code);
        JSValueRef exception = nullptr;
        JSValueRef value = JSEvaluateScript(m_context, source, nullptr, nullptr, 1, &exception);
        JSStringRef text = JSValueToStringCopy(m_context, exception ? exception : value, nullptr);
        return (exception ? "throws: " : "") + ScriptString::adopt(text).utf8();
    }

    // Moves the buffer named `from` out of this engine; the id it is kept under.
    std::string send(const std::string& from) { return run("moveBuffer(" + from + ")[0]"); }

    // Puts the memory kept under `id` into a new buffer named `to`, and tells whether the engine
    // collected garbage meanwhile (a WeakRef made in an earlier script found empty).
    bool receiveCollects(const std::string& id, const std::string& to)
    {
        run("var weak = new WeakRef({}); var " + to + " = new ArrayBuffer(0); " + to + ".transfer();");
        EXPECT_EQ(run("takeMoved(" + id + ", " + to + ")"), "true");
        return run("weak.deref() === undefined") == "true";
    }

private:
    JSGlobalContextRef m_context;
};

TEST(MovedBuffers, MemoryNewToAnEngineIsCountedThereAndOneComingHomeIsNot)
{
    std::string reason;
    ASSERT_TRUE(movedbuffers::available(&reason)) << reason;
    Engine page;
    Engine worker;
    ASSERT_EQ(page.run("var mine = new ArrayBuffer(4 << 20); new Uint8Array(mine)[5] = 7; mine.byteLength"),
        "4194304");
    for (int trip = 0; trip < 4; ++trip) {
        bool first = trip == 0;
        EXPECT_EQ(worker.receiveCollects(page.send("mine"), "theirs"), first)
            << "trip " << trip << ": the worker hears of the page's memory the first time only";
        EXPECT_EQ(worker.run("new Uint8Array(theirs)[5]++"), std::to_string(7 + trip));
        EXPECT_FALSE(page.receiveCollects(worker.send("theirs"), "mine"))
            << "trip " << trip << ": the page's own memory came home";
        EXPECT_EQ(page.run("mine.byteLength"), "4194304");
    }
    ASSERT_EQ(worker.run("var made = new ArrayBuffer(4 << 20); made.byteLength"), "4194304");
    EXPECT_TRUE(page.receiveCollects(worker.send("made"), "given")) << "memory the page never had";
    EXPECT_EQ(movedbuffers::keptCount(), 0u);
}

} // namespace
} // namespace vesko
