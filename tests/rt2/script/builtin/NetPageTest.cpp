// XMLHttpRequest, fetch, WebSocket, Blob, FileReader, Headers, data: URLs, TextDecoder and URL
// hosts as pages see them, in the whole runtime against HTTP and WebSocket servers on 127.0.0.1.
//
// Each page of tests/rt2/script/builtin/net/ reports one object of results; the values headless
// Chromium reports for the same page against a server with the same routes are kept beside it
// as <page>.chromium.json (written by net/chromium.py), and every value must match.

#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/WasmSlicedCompile.h"
#include "tests/support/builtin/PageHarness.h"
#include "tests/support/websocket/WebSocketTestServer.h"

namespace vesko {
namespace {

std::string readPageFile(const std::string& name)
{
    std::ifstream file(std::string(VESKO_NET_PAGES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string json(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A port on 127.0.0.1 that nothing listens on: bound, then let go.
int refusedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

class NetPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& routes = m_harness.server().routes();
        using httplib::Request;
        using httplib::Response;
        routes.Get("/net/text", [](const Request&, Response& r) { r.set_content("hello", "text/plain"); });
        routes.Get("/net/empty", [](const Request&, Response& r) { r.status = 204; });
        // A module exporting add(i32, i32), under the type of a module and under another one.
        static const std::string addModule({ 0, 97, 115, 109, 1, 0, 0, 0, 1, 7, 1, 96, 2, 127, 127, 1, 127, 3,
            2, 1, 0, 7, 7, 1, 3, 97, 100, 100, 0, 0, 10, 9, 1, 7, 0, 32, 0, 32, 1, 106, 11 });
        routes.Get("/net/add.wasm",
            [](const Request&, Response& r) { r.set_content(addModule, "application/wasm"); });
        routes.Get("/net/add.bin",
            [](const Request&, Response& r) { r.set_content(addModule, "application/octet-stream"); });
        routes.Get("/net/moved", [](const Request&, Response& r) {
            r.status = 301;
            r.set_header("Location", "/net/missing");
        });
        auto missing = [](const Request&, Response& r) {
            r.status = 404;
            r.set_content("nope", "text/plain");
        };
        routes.Get("/net/missing", missing);
        routes.Post("/net/missing", missing);
        routes.Get("/net/broken", [](const Request&, Response& r) {
            r.status = 500;
            r.set_content("{\"oops\":1}", "application/json");
        });
        // Answers when the test ends (or after 10 s): long after any time-out of a page.
        routes.Get("/net/slow", [this](const Request&, Response& r) {
            for (int i = 0; i < 1000 && !m_released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            r.set_content("late", "text/plain");
        });
        routes.Get("/net/headers", [](const Request& request, Response& r) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            writer.StartObject();
            for (const auto& [name, value] : request.headers) {
                std::string lower = name;
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                writer.Key(lower.c_str());
                writer.String(value.c_str());
            }
            writer.EndObject();
            r.set_content(buffer.GetString(), "application/json");
        });
        ASSERT_TRUE(m_webSockets.start());
    }

    void TearDown() override { m_released = true; }

    // Runs the page `name` (a script of the net folder defining run(done)) and compares every
    // value it reports with Chromium's.
    void expectChromiumValues(const std::string& name)
    {
        const std::string script = readPageFile(name);
        const std::string expectedText = readPageFile(name.substr(0, name.size() - 3) + ".chromium.json");
        ASSERT_FALSE(script.empty()) << name;
        rapidjson::Document expected;
        expected.Parse(expectedText.c_str());
        ASSERT_TRUE(expected.IsObject()) << "no Chromium values for " << name;

        const std::string wsBase = m_webSockets.url("");
        const std::string page = "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head>"
                                 "<body><script>\nvar WS = '"
            + wsBase.substr(0, wsBase.size())
            + "';\nvar REFUSED = '127.0.0.1:" + std::to_string(refusedPort()) + "';\n" + script
            + "\nrun(function (result) { test.report('result', JSON.stringify(result)); test.finish(); });\n"
              "</script></body></html>";
        m_harness.addPage("/pages/" + name, page);
        ASSERT_TRUE(m_harness.run("/pages/" + name, 30));
        m_harness.expectClean();

        rapidjson::Document actual;
        const std::string reported = m_harness.value("result");
        actual.Parse(reported.c_str());
        ASSERT_TRUE(actual.IsObject()) << reported;
        // By index: the library's member iterators make `!=` ambiguous under C++20's rewritten
        // comparisons.
        const auto wanted = expected.MemberBegin();
        for (rapidjson::SizeType i = 0; i < expected.MemberCount(); ++i) {
            const auto& member = wanted[i];
            // By value: a name may hold a NUL.
            const std::string key(member.name.GetString(), member.name.GetStringLength());
            ASSERT_TRUE(actual.HasMember(member.name)) << name << ": no value for " << key;
            // Objects compare member by member, in any order.
            EXPECT_TRUE(actual[member.name] == member.value)
                << name << ": " << key << "\n  runtime:  " << json(actual[member.name])
                << "\n  Chromium: " << json(member.value);
        }
        const auto reportedMembers = actual.MemberBegin();
        for (rapidjson::SizeType i = 0; i < actual.MemberCount(); ++i)
            EXPECT_TRUE(expected.HasMember(reportedMembers[i].name))
                << name << ": a value Chromium did not report, " << reportedMembers[i].name.GetString();
    }

    test::PageHarness m_harness;
    test::WebSocketTestServer m_webSockets;
    std::atomic<bool> m_released { false };
};

// Statuses 200, 204, 301 to a 404, 404 and 500 end in load with their status and body (text,
// bytes, JSON; GET, POST, HEAD; asynchronous or not); a refused connection, an abort and a time-out
// end in error, abort and timeout with status 0, and a synchronous failure throws.
TEST_F(NetPageTest, XhrAnswersEveryStatusAndFailsOnlyWhenTheTransferFails)
{
    expectChromiumValues("xhr.js");
    // An error answer is no copy of the resource: asked again, it is asked of the server again.
    EXPECT_GE(m_harness.server().hits("/net/missing"), 5);
}

// fetch resolves with the answers of every status (ok false outside 200 to 299), rejects on a
// failed transfer and an abort, and reads data: URLs, refusing a bad base64 body.
TEST_F(NetPageTest, FetchResolvesEveryAnswerAndReadsDataUrls)
{
    expectChromiumValues("fetch.js");
}

// Forbidden request headers set by a page never reach the server, whether through XHR or fetch;
// names and values that cannot be sent (CR, LF, NUL) throw.
TEST_F(NetPageTest, ForbiddenAndUnsendableRequestHeadersAreRefused)
{
    expectChromiumValues("headers.js");
}

// Blob messages by default and ArrayBuffers on request, Blobs sent, MessageEvent and CloseEvent
// with their values; a drop closes with 1006 without an error, a refused connection reports its
// error with the socket already CLOSED.
TEST_F(NetPageTest, WebSocketMessagesClosesAndFailures)
{
    expectChromiumValues("websocket.js");
    // The handshake names the page's origin.
    const std::string origin = m_harness.server().url("");
    for (size_t i = 0; i < m_webSockets.receivedTargets().size(); ++i)
        EXPECT_EQ(m_webSockets.receivedHeader(i, "Origin"), origin) << i;
}

// Blob parts with lone surrogates, File and FileReader (events, abort, a second read), object
// URLs of what is no Blob, and TextDecoder's encodings through ICU.
TEST_F(NetPageTest, BlobFileReaderAndTextDecoder)
{
    expectChromiumValues("blob.js");
}

// URL hosts: IPv6 forms checked and made canonical, domains mapped by IDNA, and a long label
// refused at once however many characters it has.
TEST_F(NetPageTest, UrlHostsAreCheckedAndMappedAsChromiumDoes)
{
    expectChromiumValues("url.js");
}

// WebAssembly's compile and instantiate settle (the engine's loop is turned at each frame) with
// what browsers resolve or reject with; the streaming forms check the Response before compiling;
// a worker compiles and instantiates too.
TEST_F(NetPageTest, WebAssemblyPromisesSettleAsInChromium)
{
    expectChromiumValues("wasm.js");
}

// Every module compiled from bytes fed to the engine's streaming compiler in slices (large ones
// are in the runner): the same page settles with the same values.
TEST_F(NetPageTest, WebAssemblyFedInSlicesSettlesAsInChromium)
{
    wasmslices::setMinimumBytes(1);
    expectChromiumValues("wasm.js");
    wasmslices::setMinimumBytes(wasmslices::kDefaultMinimumBytes);
    std::string reason;
    EXPECT_TRUE(wasmslices::available(&reason)) << reason;
}

void appendLeb(std::string& out, uint32_t value)
{
    do {
        const uint8_t byte = value & 0x7f;
        value >>= 7;
        out.push_back(static_cast<char>(value ? byte | 0x80 : byte));
    } while (value);
}

void appendSection(std::string& module, uint8_t id, const std::string& body)
{
    module.push_back(static_cast<char>(id));
    appendLeb(module, static_cast<uint32_t>(body.size()));
    module += body;
}

// A module of `functions` functions of one i32 to one i32: function 0, exported as "run", calls
// the last; each other adds its index (modulo 64) to its argument `steps` times over. `broken`: the last
// one holds an opcode that is none.
std::string largeModule(uint32_t functions, int steps, bool broken)
{
    std::string module("\0asm\1\0\0\0", 8);
    appendSection(module, 1, std::string("\1\x60\1\x7f\1\x7f", 6));
    std::string declared;
    appendLeb(declared, functions);
    declared.append(functions, '\0');
    appendSection(module, 3, declared);
    appendSection(module, 7, std::string("\1\3run\0\0", 7));
    std::string code;
    appendLeb(code, functions);
    for (uint32_t f = 0; f < functions; ++f) {
        std::string body("\0\x20\0", 3); // no locals; local.get 0
        if (f == 0) {
            body.push_back('\x10'); // call
            appendLeb(body, functions - 1);
        } else {
            for (int s = 0; s < steps; ++s) {
                // i32.const (f & 63), one byte of a signed LEB; i32.add
                body += { '\x41', static_cast<char>(f & 63), '\x6a' };
            }
        }
        if (broken && f == functions - 1)
            body.push_back('\xff');
        body.push_back('\x0b');
        appendLeb(code, static_cast<uint32_t>(body.size()));
        code += body;
    }
    appendSection(module, 10, code);
    return module;
}

// Bodies of every way a fetch's answer comes (in memory, and past the in-memory limit through the
// cache's file) arrive whole and equal, and the answer's buffer, now handed over without a copy,
// is still each reader's own: two fetches of one URL at once, and an answer and its clone. A few
// seconds, more under load: three bodies of 3 MB are checked byte by byte.
TEST_F(NetPageTest, FetchedBodiesArriveWholeAndEachReaderOwnsItsBuffer)
{
    std::string large(3u << 20, '\0');
    for (size_t i = 0; i < large.size(); i++)
        large[i] = static_cast<char>((i * 7 + (i >> 12)) & 0xff);
    const std::string small = large.substr(0, 100000);
    m_harness.server().routes().Get("/net/large.bin", [&](const httplib::Request&, httplib::Response& r) {
        r.set_content(large, "application/octet-stream");
    });
    m_harness.server().routes().Get("/net/small.bin", [&](const httplib::Request&, httplib::Response& r) {
        r.set_content(small, "application/octet-stream");
    });
    m_harness.addPage("/pages/bodies.html", R"(<!DOCTYPE html><html><head>
<script src="/test/assert.js"></script></head><body><script>
function matches(buffer, length) {
    var bytes = new Uint8Array(buffer);
    if (bytes.length !== length)
        return 'length ' + bytes.length;
    for (var i = 0; i < length; i++) {
        if (bytes[i] !== ((i * 7 + (i >>> 12)) & 255))
            return 'differs at ' + i;
    }
    return 'equal';
}
function read(url) { return fetch(url).then(function (r) { return r.arrayBuffer(); }); }
var first = fetch('/net/large.bin');
Promise.all([
    read('/net/small.bin'),
    first.then(function (r) { var copy = r.clone(); return Promise.all([r.arrayBuffer(), copy.arrayBuffer()]); }),
    read('/net/large.bin')
]).then(function (answers) {
    var small = answers[0], mine = answers[1][0], cloned = answers[1][1], other = answers[2];
    new Uint8Array(mine).fill(0);
    test.report('small', matches(small, 100000));
    test.report('cloned', matches(cloned, 3 << 20));
    test.report('other', matches(other, 3 << 20));
    test.report('distinct', String(mine !== cloned && mine !== other && cloned !== other));
    test.finish();
}, function (e) { test.report('small', 'failed ' + e); test.finish(); });
</script></body></html>)");
    ASSERT_TRUE(m_harness.run("/pages/bodies.html", 60));
    m_harness.expectClean();
    EXPECT_EQ(m_harness.value("small"), "equal");
    EXPECT_EQ(m_harness.value("cloned"), "equal");
    EXPECT_EQ(m_harness.value("other"), "equal");
    EXPECT_EQ(m_harness.value("distinct"), "true");
}

// A module of several slices (from a lower minimum, so that the compiles stay short): its
// functions answer once it is compiled in slices over several frames, one whose last function is
// broken is refused with a CompileError, and a page that goes while a compile is still fed ends
// it without harm. About 3 s, up to 10 s on a loaded machine: two runtimes, four compiles.
TEST_F(NetPageTest, ALargeModuleCompilesInSlicesAcrossFrames)
{
    const std::string good = largeModule(100, 1500, false);
    const std::string broken = largeModule(100, 1500, true);
    wasmslices::setMinimumBytes(64 << 10);
    ASSERT_GT(good.size(), 6u * (64 << 10));
    auto serve = [&](test::PageHarness& harness) {
        harness.server().routes().Get("/net/large.wasm",
            [&](const httplib::Request&, httplib::Response& r) { r.set_content(good, "application/wasm"); });
        harness.server().routes().Get("/net/broken.wasm", [&](const httplib::Request&, httplib::Response& r) {
            r.set_content(broken, "application/wasm");
        });
    };
    const std::string head
        = "<!DOCTYPE html><html><head><script src=\"/test/assert.js\"></script></head><body><script>\n"
          "function bytes(url) { return fetch(url).then(function (r) { return r.arrayBuffer(); }); }\n";
    serve(m_harness);
    m_harness.addPage("/pages/large-wasm.html", head + R"(
var frames = 0, settled = false;
(function tick() { if (!settled) frames++; requestAnimationFrame(tick); })();
Promise.all([
    bytes('/net/large.wasm').then(function (b) { return WebAssembly.instantiate(new Uint8Array(b)); })
        .then(function (r) { return r.instance.exports.run(5); }),
    bytes('/net/broken.wasm').then(function (b) { return WebAssembly.compile(b); })
        .then(function () { return 'compiled'; }, function (e) { return e.name; }),
    WebAssembly.instantiateStreaming(fetch('/net/large.wasm')).then(function (r) { return r.instance.exports.run(1); })
]).then(function (answers) {
    settled = true;
    test.report('answers', answers.join(' '));
    test.report('frames', String(frames));
    test.finish();
}, function (e) { test.report('answers', 'failed ' + e); test.finish(); });
</script></body></html>)");
    ASSERT_TRUE(m_harness.run("/pages/large-wasm.html", 60));
    m_harness.expectClean();
    // run(x): the last function adds 99 & 63 to x 1,500 times.
    EXPECT_EQ(m_harness.value("answers"), "52505 CompileError 52501");
    EXPECT_GT(std::stoi(m_harness.value("frames")), 1);

    // Held, so that the compile is still being fed when the page goes, on a machine of any load.
    wasmslices::holdFeeding(true);
    struct Restore {
        ~Restore()
        {
            wasmslices::holdFeeding(false);
            wasmslices::setMinimumBytes(wasmslices::kDefaultMinimumBytes);
        }
    } restore;
    test::PageHarness leaving;
    serve(leaving);
    leaving.addPage("/pages/leave.html", head + R"(
bytes('/net/large.wasm').then(function (b) { WebAssembly.compile(b); test.finish(); });
</script></body></html>)");
    ASSERT_TRUE(leaving.run("/pages/leave.html", 30));
    EXPECT_EQ(wasmslices::pendingFor(leaving.runtime().context()->scriptEngine()->context()), 1u);
    leaving.runtime().destroy();
}

} // namespace
} // namespace vesko
