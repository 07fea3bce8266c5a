/*
 * Tests the GLBatch command-stream decoder by building word streams with Words, handing them to
 * flushCmd, and reading back one pixel of the target context. The fixture sets the screen canvas
 * metrics and installs a WebGLHost whose main context is the test screen. It then creates a
 * GLBatch and a 16x16 WebGL context, and registers the context to get its batch id. A stream
 * selects a target, runs commands and usually ends with clearTo, so the pixel read back shows
 * whether the decoder reached the end in step. Captured log lines show which guard stopped or
 * skipped a command.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/ImageSystem.h"
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"
#include "rt2/graphics/glbatch/GLBatch.h"
#include "rt2/graphics/glbatch/GLBatchCommandTable.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLObject.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

using test::LogCapture;
using Op = GLBatchOp;

// A stream as the script writes it.
struct Words {
    // The stream in order; run passes w.data() with a byte length of four bytes per word.
    std::vector<uint32_t> w;

    Words& op(Op opcode)
    {
        w.push_back(static_cast<uint32_t>(opcode));
        return *this;
    }
    Words& u(uint32_t value)
    {
        w.push_back(value);
        return *this;
    }
    Words& f(float value)
    {
        uint32_t word;
        // Copies the float's bit pattern rather than converting its value, so the decoder can read
        // the word back as the same float.
        std::memcpy(&word, &value, sizeof word);
        w.push_back(word);
        return *this;
    }
    // UTF-8 bytes, a zero byte, padded to whole words.
    Words& text(std::string_view text)
    {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        // Rounds up to floor(L / 4) + 1 whole words, so at least one zero byte always ends the
        // text. "abc" (3 bytes) takes 4 bytes, one word; "abcd" takes 8 bytes, the second word all
        // zeros; an empty text takes one zero word.
        bytes.resize((text.size() / 4 + 1) * 4, 0);
        const size_t at = w.size();
        w.resize(at + bytes.size() / 4);
        // A byte copy, so the text sits in memory order inside the words, whatever the host's byte
        // order is.
        std::memcpy(w.data() + at, bytes.data(), bytes.size());
        return *this;
    }
    // Two words: the opcode and the batch id of the context that later commands go to.
    Words& select(int id) { return op(Op::SelectTarget).u(static_cast<uint32_t>(id)); }
    // Full colour mask, clear colour (red, 1, 0, 1) and a clear of the colour buffer.
    Words& clearTo(int red)
    {
        // The mask is set first so that a command earlier in the stream that turned channels off
        // cannot hide the clear.
        op(Op::ColorMask).u(1).u(1).u(1).u(1);
        // red / 255 reads back as the same byte, e.g. red 37 gives 37 in the pixel's top byte.
        op(Op::ClearColor).f(static_cast<float>(red) / 255.0f).f(1).f(0).f(1);
        // clearTo takes 5 + 5 + 2 = 12 words in all, the size that one stream in a later test
        // passes by hand.
        return op(Op::Clear).u(GL_COLOR_BUFFER_BIT);
    }
};

class GLBatchTest : public test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        ScreenMetrics::setCanvasWidth(kSize);
        ScreenMetrics::setCanvasHeight(kSize);
        ScreenMetrics::recompute();
        WebGLHost host;
        // The lambda captures this, so TearDown installs an empty host before the fixture goes.
        host.mainGLContext = [this] { return &screen(); };
        WebGLHost::install(std::move(host));
        m_batch = ObjectRef<GLBatch>::adopt(new GLBatch);
        m_gl = makeContext();
        // Registers the context with the batch; the tests need a positive id before selecting it
        // in a stream.
        m_id = m_batch->getContextBatchId(m_gl.get());
        ASSERT_GT(m_id, 0);
    }

    void TearDown() override
    {
        // Released in reverse of SetUp: the context, then the batch, then the host, all before the
        // base class tears down the screen.
        m_gl = nullptr;
        m_batch = nullptr;
        WebGLHost::install({});
        GLTest::TearDown();
    }

    ObjectRef<WebGLRenderingContext> makeContext()
    {
        // Each context gets its own 16x16 canvas, so a second context from here does not share
        // drawing buffers with m_gl.
        auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
        canvas->setWidth(16);
        canvas->setHeight(16);
        return ObjectRef<WebGLRenderingContext>::adopt(
            new WebGLRenderingContext(canvas.get(), WebGLRenderingContext::kDefaultAttributes));
    }

    void run(const Words& words)
    {
        // Byte length and word count are passed separately; the boundary test varies them apart
        // from each other.
        m_batch->flushCmd(words.w.data(), words.w.size() * 4, int64_t(words.w.size()));
    }

    static uint32_t pixel(WebGLRenderingContext& gl)
    {
        uint8_t rgba[4] = {};
        // Reads the RGBA bytes of pixel (1, 1) from whatever framebuffer the context has bound.
        gl.readPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba, sizeof rgba, ElementType::Uint8);
        // Packs the bytes as 0xRRGGBBAA, e.g. (10, 255, 0, 255) gives 0x0AFF00FF.
        return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
    }
    uint32_t pixel() { return pixel(*m_gl); }
    // The word that clearTo(red) leaves behind: cleared(10) is 0x0AFF00FF.
    static uint32_t cleared(int red) { return uint32_t(red) << 24 | 0x00FF00FFu; }

    ObjectRef<GLBatch> m_batch;
    ObjectRef<WebGLRenderingContext> m_gl;
    int m_id { 0 };
};

// Every command advances by its word count: a command of each opcode, then a clear that only
// runs when the decoder landed on its first word. The counts are written out here, apart from
// the generated table, so that a wrong row in either shows.
TEST_F(GLBatchTest, EveryCommandTakesItsWordCount)
{
    struct Case {
        uint32_t opcode;
        // The total count, the opcode word included.
        uint32_t words;
        std::vector<uint32_t> args; // leading arguments; the rest are zeros
        std::string_view text; // for the string commands
    };
    std::vector<Case> cases;
    // Each row is an opcode and its total word count.
    const uint32_t webgl[][2] = { { 1, 2 }, { 2, 3 }, { 3, 3 }, { 4, 3 }, { 5, 3 }, { 6, 3 }, { 7, 5 },
        { 8, 2 }, { 9, 3 }, { 10, 3 }, { 11, 5 }, { 12, 2 }, { 13, 5 }, { 14, 2 }, { 15, 2 }, { 16, 5 },
        { 17, 2 }, { 18, 9 }, { 19, 9 }, { 20, 2 }, { 21, 2 }, { 22, 2 }, { 23, 2 }, { 24, 2 }, { 25, 2 },
        { 26, 2 }, { 27, 2 }, { 28, 2 }, { 29, 3 }, { 30, 3 }, { 31, 2 }, { 32, 2 }, { 33, 4 }, { 34, 5 },
        { 35, 2 }, { 36, 2 }, { 39, 5 }, { 40, 6 }, { 41, 2 }, { 42, 2 }, { 43, 3 }, { 44, 2 }, { 45, 2 },
        { 46, 3 }, { 47, 3 }, { 48, 5 }, { 49, 3 }, { 50, 5 }, { 51, 4 }, { 52, 5 }, { 53, 2 }, { 54, 3 },
        { 55, 4 }, { 56, 5 }, { 57, 4 }, { 58, 4 }, { 59, 3 }, { 60, 3 }, { 61, 3 }, { 62, 3 }, { 63, 4 },
        { 64, 4 }, { 65, 4 }, { 66, 4 }, { 67, 5 }, { 68, 5 }, { 69, 5 }, { 70, 5 }, { 71, 6 }, { 72, 6 },
        { 73, 6 }, { 74, 6 }, { 75, 7 }, { 76, 12 }, { 77, 19 }, { 78, 2 }, { 79, 2 }, { 80, 3 }, { 81, 3 },
        { 82, 4 }, { 83, 4 }, { 84, 5 }, { 85, 5 }, { 86, 6 }, { 87, 6 }, { 88, 7 }, { 89, 5 }, { 90, 2 },
        { 91, 2 }, { 92, 2 }, { 93, 2 }, { 94, 3 }, { 95, 2 }, { 96, 7 }, { 97, 8 } };
    for (const auto& [opcode, words] : webgl)
        cases.push_back({ opcode, words, {}, {} });
    // 2D commands aimed at a WebGL context are skipped, but still take their words.
    const uint32_t canvas2d[][2] = { { 3001, 2 }, { 3002, 3 }, { 3003, 3 }, { 3004, 7 }, { 3005, 7 },
        { 3006, 1 }, { 3007, 1 }, { 3009, 4 }, { 3010, 5 }, { 3011, 1 }, { 3012, 1 }, { 3013, 3 },
        { 3014, 3 }, { 3015, 1 }, { 3017, 1 }, { 3018, 7 }, { 3019, 5 }, { 3020, 7 }, { 3028, 2 },
        { 3029, 2 }, { 3030, 2 }, { 3031, 2 }, { 3032, 2 }, { 3033, 4 }, { 3034, 5 }, { 3035, 1 },
        { 3036, 5 }, { 3037, 5 }, { 3041, 2 }, { 3042, 2 }, { 4002, 4 } };
    for (const auto& [opcode, words] : canvas2d)
        cases.push_back({ opcode, words, {}, {} });
    // Strings: floor(L / 4) + 1 words. drawImage: 2 + n words, whatever n is.
    cases.push_back({ 98, 3 + 1, {}, "abc" });
    cases.push_back({ 98, 3 + 2, {}, "abcd" });
    // "a_position" is 10 bytes, so floor(10 / 4) + 1 = 3 text words after its two zero arguments,
    // 6 in all.
    cases.push_back({ 98, 3 + 3, { 0, 0 }, "a_position" });
    // An empty text still takes one zero word, which is why opcode 98 goes down the text path
    // below even with no text.
    cases.push_back({ 98, 3 + 1, {}, "" });
    // 16 bytes, so floor(16 / 4) + 1 = 5 words, the last one all zeros.
    cases.push_back({ 3022, 1 + 5, {}, "sans-serif, bold" });
    cases.push_back({ 3024, 1 + 2, {}, "middle" });
    cases.push_back({ 3025, 1 + 2, {}, "center" });
    // Six bytes of text, so floor(6 / 4) + 1 = 2 words.
    cases.push_back({ 3038, 3 + 2, {}, "\xE4\xBD\xA0\xE5\xA5\xBD" });
    cases.push_back({ 3039, 3 + 1, {}, "Hi" });
    // The first argument is the drawImage count n, so n = 4 gives 2 + 4 = 6 words.
    cases.push_back({ 3027, 2 + 4, { 4 }, {} });
    cases.push_back({ 3027, 2 + 9, { 9 }, {} });
    // n = 0 leaves just the opcode and the count.
    cases.push_back({ 3027, 2 + 0, { 0 }, {} });
    // Control commands last: the canvas keeps its size, the context then draws to the screen.
    cases.push_back({ 4004, 2, { 16 }, {} });
    cases.push_back({ 4005, 2, { 16 }, {} });
    cases.push_back({ 4003, 1, {}, {} });

    LogCapture log;
    int red = 0;
    for (const Case& c : cases) {
        // Changes the red value between cases: 37, 74, 111, ... (mod 256). A clear left over from
        // the case before therefore never matches.
        red = (red + 37) % 256;
        Words stream;
        stream.select(m_id).u(c.opcode);
        // The index of the opcode word, so every count below includes the opcode.
        const size_t start = stream.w.size() - 1;
        for (uint32_t arg : c.args)
            stream.u(arg);
        // Zeros fill the leading arguments so that the text ends exactly at the count. For 98
        // "abc" (4 words): the opcode, two zeros to reach 4 - 1 = 3, then one text word.
        if (!c.text.empty() || c.opcode == 98) {
            while (stream.w.size() - start < c.words - (c.text.size() / 4 + 1))
                stream.u(0);
            stream.text(c.text);
        }
        // Plain commands are padded with zeros, e.g. 3027 with n = 4: the opcode, the 4, then four
        // zeros to reach 6.
        while (stream.w.size() - start < c.words)
            stream.u(0);
        // Checks the test's own building before the decoder is blamed.
        ASSERT_EQ(stream.w.size() - start, c.words) << c.opcode;
        stream.clearTo(red);
        run(stream);
        // The pixel takes this case's red only if the decoder resumed exactly at the ColorMask
        // word after the command.
        EXPECT_EQ(pixel(), cleared(red)) << "opcode " << c.opcode << " is not " << c.words << " words";
    }
    // No count in the table ran past its stream.
    EXPECT_FALSE(log.contains("is cut off"));
    EXPECT_TRUE(log.contains("glbatch: 2d command 3036 skipped: the target is a webgl context"));

    // The words that are not commands, inside and around the three ranges.
    for (uint32_t word : { 0u, 37u, 38u, 99u, 3000u, 3008u, 3016u, 3021u, 3023u, 3026u, 3040u, 3043u, 4000u,
             4006u, 0xFFFFFFFFu })
        EXPECT_EQ(findGLBatchOp(word), nullptr) << word;
    // The cases above and the select cover exactly the commands of the generated table.
    std::set<uint32_t> covered { static_cast<uint32_t>(Op::SelectTarget) };
    for (const Case& c : cases)
        covered.insert(c.opcode);
    std::set<uint32_t> table;
    // Every listed opcode must be found by the lookup, and the equality below fails both for a
    // table opcode without a case and for a case outside the table.
    for (uint32_t opcode : kGLBatchOpcodes) {
        EXPECT_NE(findGLBatchOp(opcode), nullptr) << opcode;
        table.insert(opcode);
    }
    EXPECT_EQ(covered, table);
}

TEST_F(GLBatchTest, StreamBoundariesStopTheDecoderWithoutRunningPastThem)
{
    LogCapture log;
    // Debug level while the stop cases run; warning is restored after them.
    setLogLevel(LOG_DEBUG);
    // The baseline pixel that every case below must leave alone.
    run(Words().select(m_id).clearTo(10));
    ASSERT_EQ(pixel(), cleared(10));

    struct Case {
        const char* name;
        Words stream;
        const char* line;
    };
    // Each stream would clear to 99 if the decoder ran past its stop.
    const Case cases[] = {
        { "a word that is not a command", Words().select(m_id).u(37).clearTo(99),
            "glbatch unknown command: 37" },
        { "a length that would wrap in 32 bits",
            Words().select(m_id).op(Op::NativeDrawImage).u(0xFFFFFFFEu).u(0).clearTo(99),
            "glbatch: command 3027 is cut off" },
        { "a text without its zero byte",
            Words().select(m_id).op(Op::BindAttribLocation).u(0).u(0).u(0x61616161u),
            "glbatch: command 98 is cut off" },
        { "a command past the count", Words().select(m_id).op(Op::ClearColor).f(1).f(0),
            "glbatch: command 13 is cut off" },
        { "an unknown context", Words().select(m_id + 40).clearTo(99), "glbatch: gl context is lost" },
    };
    for (const Case& c : cases) {
        log.clear();
        run(c.stream);
        EXPECT_TRUE(log.contains(c.line)) << c.name;
        // Still 10: none of the clears to 99 ran.
        EXPECT_EQ(pixel(), cleared(10)) << c.name;
    }
    setLogLevel(LOG_WARNING);

    // The select of an unknown id left no target: a stream without a select runs nothing.
    log.clear();
    run(Words().clearTo(99));
    EXPECT_TRUE(log.contains("glbatch: gl context is lost"));
    EXPECT_EQ(pixel(), cleared(10));

    // A count beyond the view's words, and a view at an odd byte offset.
    Words stream = Words().select(m_id).clearTo(20);
    // A count far beyond the words present: the byte length bounds the decoder, and the whole
    // stream still runs.
    m_batch->flushCmd(stream.w.data(), stream.w.size() * 4, 1'000'000);
    EXPECT_EQ(pixel(), cleared(20));
    // Three spare bytes, so the stream can be placed one byte in, off word alignment.
    std::vector<uint8_t> bytes(stream.w.size() * 4 + 3, 0);
    Words next = Words().select(m_id).clearTo(30);
    std::memcpy(bytes.data() + 1, next.w.data(), next.w.size() * 4);
    // Two bytes past the last whole word do not form a word; they are ignored and the clear to 30
    // runs.
    m_batch->flushCmd(bytes.data() + 1, next.w.size() * 4 + 2, 1'000'000);
    EXPECT_EQ(pixel(), cleared(30));
    // The last whole word of a view cut inside a word: the clear is one word short.
    m_batch->flushCmd(bytes.data() + 1, next.w.size() * 4 - 1, int64_t(next.w.size()));
    EXPECT_TRUE(log.contains("glbatch: command 12 is cut off"));
    // A null view, a zero count and a negative count each run nothing, so the pixel stays at 30.
    m_batch->flushCmd(nullptr, 0, 5);
    m_batch->flushCmd(stream.w.data(), stream.w.size() * 4, 0);
    m_batch->flushCmd(stream.w.data(), stream.w.size() * 4, -1);
    EXPECT_EQ(pixel(), cleared(30));
}

// The stream may be a SharedArrayBuffer's that a worker of the page rewrites while it runs: a
// drawImage whose argument count grows after its length was checked reads no word past the end.
TEST_F(GLBatchTest, ADrawImageCountRewrittenWhileTheStreamRunsStaysInside)
{
    // A shared 2D GL context built on the screen; the Canvas2D host hands it to the 2D context
    // below.
    auto shared = ObjectRef<Shared2dContext>::adopt(
        new Shared2dContext(std::make_unique<GLContext>(&screen(), GLContext::Type::Shared2d)));
    Canvas2DHost host;
    host.shared2dContext = [&] { return shared.get(); };
    Canvas2DHost::install(std::move(host));
    // A 2D context with no canvas, sized 16x16 by hand, gives the batch a 2D target.
    auto c2d = ObjectRef<CanvasRenderingContext2D>::adopt(new CanvasRenderingContext2D(nullptr));
    c2d->resize(16, 16);
    const int id = m_batch->getContextBatchId(c2d.get());
    ASSERT_GT(id, 0);
    // drawImage(image, 0, 0) last, in a buffer of exactly its size for the sanitizer.
    const Words stream = Words().select(id).op(Op::NativeDrawImage).u(3).u(0).f(0).f(0);
    // A heap buffer of exactly seven words, so any read past the end leaves the allocation.
    auto words = std::make_unique<uint32_t[]>(stream.w.size());
    std::memcpy(words.get(), stream.w.data(), stream.w.size() * 4);
    std::atomic<bool> stop { false };
    std::thread worker([&] {
        // Flips the count word between 3 and 9. With 9 the command would need 2 + 9 = 11 words,
        // four past the end of the buffer.
        std::atomic_ref<uint32_t> count(words[3]);
        for (uint32_t k = 0; !stop.load(std::memory_order_relaxed); ++k)
            count.store(k & 1 ? 3 : 9, std::memory_order_relaxed);
    });
    {
        LogCapture log;
        // Many passes give the race a chance to hit between the length check and the reads; the
        // test passes if no pass reads outside the buffer.
        for (int pass = 0; pass < 20000; ++pass)
            m_batch->flushCmd(words.get(), stream.w.size() * 4, int64_t(stream.w.size()));
    }
    // The worker is stopped and joined before the buffer it writes goes out of scope.
    stop = true;
    worker.join();
    c2d = nullptr;
    Canvas2DHost::install({});
    // The shared context's GL context is made current for its release, then the screen is made
    // current again for the rest of the fixture.
    shared->glContext()->makeCurrent();
    shared = nullptr;
    screen().makeCurrent();
}

TEST_F(GLBatchTest, StreamsKeepTheirTargetUntilItsContextGoes)
{
    LogCapture log;
    // No stream has selected a context yet.
    auto fresh = ObjectRef<GLBatch>::adopt(new GLBatch);
    ASSERT_EQ(fresh->getContextBatchId(m_gl.get()), 1);
    // 12 words, 48 bytes: exactly one clearTo, with no select in front of it.
    fresh->flushCmd(Words().clearTo(99).w.data(), 12 * 4, 12);
    EXPECT_TRUE(log.contains("glbatch: gl context is lost"));
    fresh = nullptr;

    // The context joined the new GLBatch, which replaced the fixture's record.
    m_id = m_batch->getContextBatchId(m_gl.get());
    // A repeated call returns the same id and does not add a record.
    EXPECT_EQ(m_batch->getContextBatchId(m_gl.get()), m_id) << "one record per context";
    auto second = makeContext();
    const int secondId = m_batch->getContextBatchId(second.get());
    ASSERT_NE(secondId, m_id);

    // 4001, id, 12, 0x4000 clears the colour buffer of that context; the next stream goes on with it.
    run(Words().select(m_id).clearTo(40));
    run(Words().select(secondId).clearTo(50));
    // No select: this clear goes to the second context, the last one selected, so it overwrites
    // the 50 there and leaves m_gl at 40.
    run(Words().clearTo(60));
    EXPECT_EQ(pixel(), cleared(40));
    EXPECT_EQ(pixel(*second), cleared(60));

    // The selected context goes: its record goes with it, and so does the target.
    EXPECT_EQ(m_batch->liveContextRecords(), 2u);
    second = nullptr;
    EXPECT_EQ(m_batch->liveContextRecords(), 1u);
    // Losing the selected context also clears the current target.
    EXPECT_EQ(m_batch->currentRecord(), nullptr);
    log.clear();
    run(Words().clearTo(70));
    EXPECT_TRUE(log.contains("glbatch: gl context is lost"));
    // m_gl kept its pixel: the lost-target stream drew nowhere.
    EXPECT_EQ(pixel(), cleared(40));
}

TEST_F(GLBatchTest, BatchObjectsAreFilledOnceAndCheckedByKind)
{
    auto objects = m_batch->createBatchObjects(4);
    ASSERT_EQ(objects.size(), 4u);
    const uint32_t buffer = objects[0]->getId(), program = objects[1]->getId(), shader = objects[2]->getId(),
                   spare = objects[3]->getId();
    // New batch objects are Empty until a create command in a stream fills them.
    EXPECT_EQ(objects[3]->kind(), BatchObject::Kind::Empty);
    // A negative count gives none, and a huge count is capped at kMaxBatchObjectsPerCall.
    EXPECT_EQ(m_batch->createBatchObjects(-5).size(), 0u);
    EXPECT_EQ(m_batch->createBatchObjects(1 << 30).size(), size_t(GLBatch::kMaxBatchObjectsPerCall));
    // The capped objects had no holder, so only the four held here stay live.
    EXPECT_EQ(m_batch->liveBatchObjects(), 4u) << "unheld batch objects free their ids";

    LogCapture log;
    // The last create reuses the buffer's id; it is refused as already filled, the buffer keeps
    // its kind, and the clear after it still runs.
    run(Words()
            .select(m_id)
            .op(Op::CreateBuffer)
            .u(buffer)
            .op(Op::CreateProgram)
            .u(program)
            .op(Op::CreateShader)
            .u(shader)
            .u(GL_VERTEX_SHADER)
            .op(Op::CreateTexture)
            .u(buffer)
            .clearTo(80));
    EXPECT_EQ(objects[0]->kind(), BatchObject::Kind::Buffer);
    EXPECT_EQ(objects[1]->kind(), BatchObject::Kind::Program);
    EXPECT_EQ(objects[2]->kind(), BatchObject::Kind::Shader);
    EXPECT_TRUE(log.contains("is already filled"));
    EXPECT_EQ(pixel(), cleared(80));

    // A shader id that holds a buffer: that command is skipped, the next still runs.
    log.clear();
    // The shader argument holds a buffer, so its kind does not match.
    run(Words().select(m_id).op(Op::AttachShader).u(program).u(buffer).clearTo(90));
    EXPECT_TRUE(log.contains("glbatch: webgl object is lost"));
    EXPECT_EQ(pixel(), cleared(90));
    log.clear();
    // The Empty spare and the never-issued id 999 each skip their own command, and the two are
    // reported with different lost lines.
    run(Words().select(m_id).op(Op::CompileShader).u(spare).op(Op::LinkProgram).u(999).clearTo(91));
    EXPECT_TRUE(log.contains("glbatch: webgl object is lost"));
    EXPECT_TRUE(log.contains("glbatch: batch object is lost"));
    EXPECT_EQ(pixel(), cleared(91));

    // Id 0 deletes nothing and says nothing; a delete of another kind deletes nothing.
    log.clear();
    // Id 0, a kind mismatch (a program deleted as a buffer) and an unknown id all run silently: no
    // log line at all.
    run(Words()
            .select(m_id)
            .op(Op::DeleteBuffer)
            .u(0)
            .op(Op::DeleteBuffer)
            .u(program)
            .op(Op::DeleteTexture)
            .u(77));
    EXPECT_TRUE(log.lines().empty());
    // The program's GL name survived the mismatched delete.
    EXPECT_NE(objects[1]->object()->name(), 0u);
    run(Words().select(m_id).op(Op::DeleteProgram).u(program));
    EXPECT_EQ(objects[1]->object()->name(), 0u) << "deleted through its context";
    EXPECT_EQ(objects[1]->kind(), BatchObject::Kind::Program) << "the batch object lives on";

    // useProgram: id 0 unbinds (a null program), like the other id-0 commands.
    auto programs = m_batch->createBatchObjects(1);
    const uint32_t live = programs[0]->getId();
    // Creates and binds a program so that the later unbind has something to clear.
    run(Words().select(m_id).op(Op::CreateProgram).u(live).op(Op::UseProgram).u(live));
    run(Words().select(m_id).op(Op::UseProgram).u(0));
    EXPECT_EQ(m_gl->getParameter(GL_CURRENT_PROGRAM).payload.object, nullptr);

    // bindBuffer on an unknown context record binds nothing.
    log.clear();
    // m_id + 9 names no context record, so nothing is bound.
    m_batch->bindBuffer(m_id + 9, GL_ARRAY_BUFFER, objects[0].get());
    EXPECT_TRUE(log.contains("get context failed: context lost"));
}

// Passes each position through unchanged, with a point size of 1.
constexpr const char* kVertexShader
    = "attribute vec2 position;\n"
      "void main() { gl_Position = vec4(position, 0.0, 1.0); gl_PointSize = 1.0; }\n";
// Colours every fragment with the colour uniform.
constexpr const char* kFragmentShader = "precision mediump float;\n"
                                        "uniform vec4 colour;\n"
                                        "void main() { gl_FragColor = colour; }\n";

// The queries answer for batch objects, and a program made and drawn with through the stream
// draws what the same calls draw directly.
TEST_F(GLBatchTest, ProgramsMadeThroughTheStreamDraw)
{
    auto objects = m_batch->createBatchObjects(4);
    const uint32_t vertex = objects[0]->getId(), fragment = objects[1]->getId(),
                   program = objects[2]->getId(), buffer = objects[3]->getId();
    run(Words()
            .select(m_id)
            .op(Op::CreateShader)
            .u(vertex)
            .u(GL_VERTEX_SHADER)
            .op(Op::CreateShader)
            .u(fragment)
            .u(GL_FRAGMENT_SHADER)
            .op(Op::CreateProgram)
            .u(program)
            .op(Op::CreateBuffer)
            .u(buffer));
    // Sources are set directly, not through a stream, after the create stream has filled the
    // shader objects.
    m_batch->shaderSource(objects[0].get(), kVertexShader);
    m_batch->shaderSource(objects[1].get(), kFragmentShader);
    // No select: the stream goes on with m_gl, which the previous stream selected.
    run(Words()
            .op(Op::CompileShader)
            .u(vertex)
            .op(Op::CompileShader)
            .u(fragment)
            .op(Op::AttachShader)
            .u(program)
            .u(vertex)
            .op(Op::AttachShader)
            .u(program)
            .u(fragment)
            .op(Op::BindAttribLocation)
            .u(program)
            .u(0)
            .text("position")
            .op(Op::LinkProgram)
            .u(program));
    EXPECT_EQ(m_batch->getShaderParameter(objects[0].get(), GL_COMPILE_STATUS), GL_TRUE);
    EXPECT_EQ(m_batch->getProgramParameter(objects[2].get(), GL_LINK_STATUS), GL_TRUE)
        << m_batch->getProgramInfoLog(objects[2].get());
    EXPECT_EQ(m_batch->getAttribLocation(objects[2].get(), "position"), 0);
    EXPECT_EQ(m_batch->getUniformLocation(objects[2].get(), "missing"), -1);
    const GLint colour = m_batch->getUniformLocation(objects[2].get(), "colour");
    EXPECT_GE(colour, 0);
    EXPECT_TRUE(m_batch->isProgram(objects[2].get()));
    // The object holds a program, so it is not a buffer.
    EXPECT_FALSE(m_batch->isBuffer(objects[2].get())) << "another kind";
    EXPECT_FALSE(m_batch->isShader(nullptr));
    GLState::ActiveInfo info;
    EXPECT_TRUE(m_batch->getActiveUniform(objects[2].get(), 0, info));
    EXPECT_EQ(info.name, "colour");

    // Two triangles, (-1,-1)(1,-1)(-1,1) and (-1,1)(1,-1)(1,1), that together cover clip space.
    static const float kQuad[] = { -1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1 };
    // Binds the batch object's buffer directly, so the bufferDataBytes call on m_gl fills that
    // buffer.
    m_batch->bindBuffer(m_id, GL_ARRAY_BUFFER, objects[3].get());
    m_gl->bufferDataBytes(GL_ARRAY_BUFFER, kQuad, sizeof kQuad, GL_STATIC_DRAW);
    // Clears to 0x00FF00FF, then draws the quad in (0, 0, 1, 1). Attribute 0 reads two floats per
    // vertex from offset 0 of the bound buffer.
    run(Words()
            .clearTo(0)
            .op(Op::UseProgram)
            .u(program)
            .op(Op::Uniform4fv)
            .u(uint32_t(colour))
            .f(0)
            .f(0)
            .f(1)
            .f(1)
            .op(Op::EnableVertexAttribArray)
            .u(0)
            .op(Op::VertexAttribPointer)
            .u(0)
            .u(2)
            .u(GL_FLOAT)
            .u(0)
            .u(0)
            .u(0)
            .op(Op::DrawArrays)
            .u(GL_TRIANGLES)
            .u(0)
            .u(6));
    // Blue drawn over the green clear: red 0, green 0, blue 255, alpha 255.
    EXPECT_EQ(pixel(), 0x0000FFFFu);
    EXPECT_EQ(m_gl->getError(), GLenum(GL_NO_ERROR));
}

// The refusals that guard GL against hostile offsets and deleted buffers hold for the stream too.
TEST_F(GLBatchTest, HostileOffsetsAndDeletedBuffersAreRefusedThroughTheStream)
{
    static int owner;
    AsyncTaskSystem tasks(reinterpret_cast<NativeContext*>(&owner));
    ASSERT_TRUE(tasks.init());
    ImageSystem images(nullptr);
    // A 2x2 image whose four pixels are all (0, 255, 0, 255).
    const unsigned char rgba[16] = { 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255 };
    auto image = ObjectRef<Image>::adopt(new Image);
    // The image loads through the task system's main queue, which is pumped until loading ends.
    image->loadByBase64(encode_png_data_url(rgba, 2, 2, false, 0, 0));
    ASSERT_TRUE(test::pumpUntil([&] { return image->isLoaded(); }, [] { AsyncTaskSystem::runMainQueue(); }));

    auto objects = m_batch->createBatchObjects(2);
    const uint32_t texture = objects[0]->getId(), buffer = objects[1]->getId();
    LogCapture log;
    // Uploads the 2x2 image to a texture made through the stream; later streams run against this
    // bound texture.
    run(Words()
            .select(m_id)
            .op(Op::CreateTexture)
            .u(texture)
            .op(Op::BindTexture)
            .u(GL_TEXTURE_2D)
            .u(texture)
            .op(Op::TexImage2DImage)
            .u(GL_TEXTURE_2D)
            .u(0)
            .u(GL_RGBA)
            .u(GL_RGBA)
            .u(GL_UNSIGNED_BYTE)
            .u(image->imageId()));
    EXPECT_EQ(m_gl->getError(), GLenum(GL_NO_ERROR));
    // An x offset of 2147483646 plus the image's width 2 gives 2147483648, past the largest 32-bit
    // int, so the upload is refused with INVALID_VALUE.
    run(Words()
            .op(Op::TexSubImage2DImage)
            .u(GL_TEXTURE_2D)
            .u(0)
            .u(2147483646u)
            .u(0)
            .u(GL_RGBA)
            .u(GL_UNSIGNED_BYTE)
            .u(image->imageId()));
    EXPECT_EQ(m_gl->getError(), GLenum(GL_INVALID_VALUE));
    // The same offset with a 4-wide copy is refused the same way.
    run(Words().op(Op::CopyTexSubImage2D).u(GL_TEXTURE_2D).u(0).u(2147483646u).u(0).u(0).u(0).u(4).u(4));
    EXPECT_EQ(m_gl->getError(), GLenum(GL_INVALID_VALUE));
    EXPECT_TRUE(log.contains("offset + size outside the texture level"));

    // Bind, point attribute 0 far into the buffer, enable it, delete the buffer, draw.
    run(Words()
            .op(Op::CreateBuffer)
            .u(buffer)
            .op(Op::BindBuffer)
            .u(GL_ARRAY_BUFFER)
            .u(buffer)
            .op(Op::VertexAttribPointer)
            .u(0)
            .u(4)
            .u(GL_FLOAT)
            .u(0)
            .u(0)
            .u(0x41414140u)
            .op(Op::EnableVertexAttribArray)
            .u(0)
            .op(Op::DeleteBuffer)
            .u(buffer)
            .op(Op::DrawArrays)
            .u(GL_POINTS)
            .u(0)
            .u(3));
    // The draw is refused with INVALID_OPERATION.
    EXPECT_EQ(m_gl->getError(), GLenum(GL_INVALID_OPERATION));
    image = nullptr;
    // The pool goes only after the image is released.
    AsyncTaskSystem::destroyPool();
}

// A framebuffer made and filled through the stream is checked as a direct one is: clears of an
// incomplete one are refused and draw nothing, and a renderbuffer deleted through the stream
// leaves it.
TEST_F(GLBatchTest, IncompleteFramebuffersRefuseClearsThroughTheStream)
{
    auto objects = m_batch->createBatchObjects(2);
    const uint32_t framebuffer = objects[0]->getId(), renderbuffer = objects[1]->getId();
    // The renderbuffer has no storage yet, so the framebuffer is incomplete and the clear to 40 is
    // refused.
    run(Words()
            .select(m_id)
            .op(Op::CreateFramebuffer)
            .u(framebuffer)
            .op(Op::CreateRenderbuffer)
            .u(renderbuffer)
            .op(Op::BindFramebuffer)
            .u(GL_FRAMEBUFFER)
            .u(framebuffer)
            .op(Op::BindRenderbuffer)
            .u(GL_RENDERBUFFER)
            .u(renderbuffer)
            .op(Op::FramebufferRenderbuffer)
            .u(GL_FRAMEBUFFER)
            .u(GL_COLOR_ATTACHMENT0)
            .u(GL_RENDERBUFFER)
            .u(renderbuffer)
            .clearTo(40));
    EXPECT_EQ(m_gl->getError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION)) << "no storage yet";
    EXPECT_EQ(m_gl->checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT));

    // RGBA4 holds 255 and 0 exactly, so the 4x4 buffer reads back cleared(255) = 0xFFFF00FF
    // through the bound framebuffer.
    run(Words()
            .select(m_id)
            .op(Op::RenderbufferStorage)
            .u(GL_RENDERBUFFER)
            .u(GL_RGBA4)
            .u(4)
            .u(4)
            .clearTo(255));
    EXPECT_EQ(m_gl->getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(pixel(), cleared(255));

    // A depth-stencil buffer at the depth point, which GL would take but WebGL does not: the
    // clear is refused and draws nothing; deleting the buffer through the stream makes the
    // framebuffer whole again.
    auto depth = m_batch->createBatchObjects(1);
    // The clear to 0 is refused, so the colour buffer keeps 255.
    run(Words()
            .select(m_id)
            .op(Op::CreateRenderbuffer)
            .u(depth[0]->getId())
            .op(Op::BindRenderbuffer)
            .u(GL_RENDERBUFFER)
            .u(depth[0]->getId())
            .op(Op::RenderbufferStorage)
            .u(GL_RENDERBUFFER)
            .u(GL_DEPTH_STENCIL_WEBGL)
            .u(4)
            .u(4)
            .op(Op::FramebufferRenderbuffer)
            .u(GL_FRAMEBUFFER)
            .u(GL_DEPTH_ATTACHMENT)
            .u(GL_RENDERBUFFER)
            .u(depth[0]->getId())
            .clearTo(0));
    EXPECT_EQ(m_gl->getError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    EXPECT_EQ(m_gl->checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT));
    // Deleting the bound framebuffer's depth renderbuffer detaches it, which leaves only the
    // colour attachment.
    run(Words().select(m_id).op(Op::DeleteRenderbuffer).u(depth[0]->getId()));
    EXPECT_EQ(m_gl->checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(pixel(), cleared(255));

    // Id 0 (a null renderbuffer) detaches, as null does in a direct call.
    LogCapture log;
    // Renderbuffer id 0 detaches the colour attachment without a lost-object line.
    run(Words()
            .select(m_id)
            .op(Op::FramebufferRenderbuffer)
            .u(GL_FRAMEBUFFER)
            .u(GL_COLOR_ATTACHMENT0)
            .u(GL_RENDERBUFFER)
            .u(0));
    EXPECT_FALSE(log.contains("glbatch: batch object is lost"));
    EXPECT_EQ(
        m_gl->checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT));
    // Attaching the original renderbuffer again makes the framebuffer complete.
    run(Words()
            .select(m_id)
            .op(Op::FramebufferRenderbuffer)
            .u(GL_FRAMEBUFFER)
            .u(GL_COLOR_ATTACHMENT0)
            .u(GL_RENDERBUFFER)
            .u(renderbuffer));
    EXPECT_EQ(m_gl->checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    // Deleting the colour renderbuffer through the stream detaches it, so the clear that follows
    // is refused.
    run(Words().select(m_id).op(Op::DeleteRenderbuffer).u(renderbuffer).clearTo(255));
    EXPECT_EQ(m_gl->getError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
    EXPECT_EQ(
        m_gl->checkFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT));
}

} // namespace
} // namespace vesko
