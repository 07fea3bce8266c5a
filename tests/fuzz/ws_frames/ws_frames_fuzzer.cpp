// WebSocket frames from a hostile server as they reach script: the connection's reports (open,
// text and binary messages of any bytes, errors, closes) in any order, delivered on the main
// thread to a script WebSocket whose handlers read the data, send, close and open again from
// inside the delivery. Nothing may crash, and no report may reach the script after its close.
//
// The engine and the task system live for the whole run; each input opens one socket on a
// transport that only records.
#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/bindings/socket/WebSocketBinding.h"
#include "rt2/socket/WebSocketImpl.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzScriptLeaks.h"
#include "tests/support/script/EngineStatics.h"

namespace {

using namespace vesko;

// The bridge of the socket the current input opened (one reference of ours while it lives).
WebSocketImplBase* g_bridge = nullptr;

// Takes the transport's reference of the bridge, which the connection's one close report gives
// back.
class RecordingTransport final : public WebSocketTransport {
public:
    explicit RecordingTransport(WebSocketImplBase* bridge) { bridge->retain(); }
    void open() override { }
    void close(int, std::string) override { }
    void destroy() override { }
    void sendMessage(std::string) override { }
    void sendData(std::string) override { }
};

NativeContext* fakeOwner()
{
    static int owner;
    return reinterpret_cast<NativeContext*>(&owner);
}

// Handlers that use what they get the way pages do, and act on the socket from inside.
constexpr const char* kSetup = R"JS(
var actions = 0, afterClose = 0, closed = false;
function act(ws) {
    var a = actions++ % 5;
    if (a === 1) ws.send('echo');
    else if (a === 2) ws.send(new Uint8Array([1, 2, 3]).buffer);
    else if (a === 3) ws.close();
}
function handlers(ws) {
    return {
        onOpen: function () { act(ws); },
        onMsg: function (data) {
            if (closed) afterClose++;
            if (typeof data === 'string') {
                try { JSON.parse(data); } catch (e) {}
                data.length; data.charCodeAt(0); encodeURIComponent(data.slice(0, 16)).length;
            } else {
                new Uint8Array(data).reduce(function (a, b) { return a + b; }, 0);
                new DataView(data).byteLength;
            }
            act(ws);
        },
        onError: function (message) { String(message).length; act(ws); },
        onClose: function () { closed = true; act(ws); }
    };
}
function start(url) {
    closed = false;
    var ws = new vesko_native.WebSocket();
    ws.open(url, '', handlers(ws));
    return ws;
}
)JS";

ScriptEngineHost engineHost()
{
    ScriptEngineHost host;
    host.option = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    return host;
}

struct World {
    std::unique_ptr<AsyncTaskSystem> tasks;
    std::unique_ptr<ScriptEngine> engine;

    World()
    {
        tasks = std::make_unique<AsyncTaskSystem>(fakeOwner());
        tasks->init();
        WebSocketImpl::setConnector(
            [](const std::string&, const WebSocketHandshake&, WebSocketImplBase* bridge) {
                g_bridge = bridge;
                return std::make_unique<RecordingTransport>(bridge);
            });
        addWebSocketBindingHook();
        // The engine's once-per-process allocations, made while the leak checker looks away.
        test::makeEngineStatics();
        engine = std::make_unique<ScriptEngine>(engineHost());
        engine->init();
        engine->evaluateNoResult(kSetup, "fuzz://setup.js", 1);
    }

    ~World()
    {
        engine->destroy();
        engine.reset();
        AsyncTaskSystem::destroyPool();
        tasks.reset();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    vesko::fuzz::FuzzInput input(data, size);
    g_bridge = nullptr;
    world.engine->evaluateNoResult("var ws = start('ws://127.0.0.1:9/fuzz');", "fuzz://open.js", 1);
    if (!g_bridge)
        return 0;
    // A reference of ours: reports may come after the script side let go, as a late queue does.
    WebSocketImplBase* bridge = g_bridge;
    bridge->retain();
    // A connection reports its close once, last.
    bool transportClosed = false;
    for (int step = 0; step < 32 && input.remaining() > 0 && !transportClosed; ++step) {
        const uint8_t op = input.byte();
        switch (op % 8) {
        case 0:
            bridge->onOpen(std::string(input.take(input.byte() % 16)));
            break;
        case 1:
            bridge->onMessage(std::string(input.take(input.u16() % 2048)));
            break;
        case 2:
            bridge->onBinaryMessage(std::string(input.take(input.u16() % 2048)));
            break;
        case 3:
            bridge->onError(std::string(input.take(input.byte())));
            break;
        case 4:
            bridge->onClose(
                1000 + input.byte(), std::string(input.take(input.byte() % 124)), input.byte() % 2 == 0);
            transportClosed = true;
            break;
        case 5:
            world.engine->evaluateNoResult("ws.close();", "fuzz://close.js", 1);
            break;
        case 6:
            // The script lets go of its socket; reports may still be queued.
            world.engine->evaluateNoResult("ws = null;", "fuzz://drop.js", 1);
            break;
        default:
            AsyncTaskSystem::runMainQueue();
            break;
        }
    }
    AsyncTaskSystem::runMainQueue();
    world.engine->evaluateNoResult("if (ws) ws.close(); ws = null;", "fuzz://end.js", 1);
    if (!transportClosed)
        bridge->onClose(1006, std::string(), false);
    AsyncTaskSystem::runMainQueue();
    bridge->release();
    JSStringRef code = JSStringCreateWithUTF8CString("afterClose");
    JSValueRef late = JSEvaluateScript(world.engine->context(), code, nullptr, nullptr, 1, nullptr);
    JSStringRelease(code);
    VESKO_FUZZ_CHECK(late && JSValueToNumber(world.engine->context(), late, nullptr) == 0);
    return 0;
}
