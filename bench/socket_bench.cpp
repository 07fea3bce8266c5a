// WebSocket as a game uses it, from script in a running runtime, beside a plain C++ Beast client
// against the same echo server in the same run:
//
// - 1,000 text messages put in flight at once from script, until every echo has arrived (the
//   main queue drains once per frame, so the messages are sent together, never one round trip at
//   a time), against the same 1,000 written and read back by a Beast client (goal: at most 1.5x);
// - one 10 MB binary message echoed to the script: time, and the process's peak resident memory
//   afterwards ("peak_rss_mb").

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <string>

#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"
#include "tests/support/websocket/WebSocketTestServer.h"

namespace {

constexpr int kMessages = 1000;

class Game {
public:
    Game()
    {
        m_http.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!DOCTYPE html><html><body></body></html>", "text/html");
        });
        m_http.start();
        m_server.start();
        m_runtime.start(m_http.url("/index.html"));
        m_runtime.stepUntilReport("@onState");
    }

    vesko::test::HeadlessRuntime& runtime() { return m_runtime; }
    vesko::test::WebSocketTestServer& server() { return m_server; }

    // Steps frames until `condition` holds in the page.
    void stepUntil(const std::string& condition)
    {
        while (m_runtime.evaluate("String(" + condition + ")") != "true")
            m_runtime.step(1);
    }

private:
    vesko::test::LocalHttpServer m_http;
    vesko::test::WebSocketTestServer m_server;
    vesko::test::HeadlessRuntime m_runtime;
};

double peakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

void openEchoSocket(Game& game)
{
    game.runtime().evaluate(R"JS(
        window.received = 0;
        window.bench = new vesko_native.WebSocket();
        window.bench.open(')JS"
        + game.server().url("/echo") + R"JS(', '', { onOpen: function () { window.opened = true; },
                        onMsg: function () { window.received++; } });
    )JS");
    game.stepUntil("window.opened === true");
}

void BM_ScriptEchoesInFlight(benchmark::State& state)
{
    Game game;
    openEchoSocket(game);
    const std::string send = "window.received = 0; for (var i = 0; i < " + std::to_string(kMessages)
        + "; i++) window.bench.send('message number ' + i);";
    const std::string done = "window.received === " + std::to_string(kMessages);
    for (auto _ : state) {
        game.runtime().evaluate(send);
        game.stepUntil(done);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ScriptEchoesInFlight)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BeastClientEchoesInFlight(benchmark::State& state)
{
    namespace beast = boost::beast;
    namespace asio = boost::asio;
    vesko::test::WebSocketTestServer server;
    server.start();
    asio::io_context io;
    beast::websocket::stream<asio::ip::tcp::socket> ws(io);
    asio::ip::tcp::resolver resolver(io);
    asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(server.port())));
    ws.handshake("127.0.0.1", "/echo");
    beast::flat_buffer buffer;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i)
            ws.write(asio::buffer("message number " + std::to_string(i)));
        for (int i = 0; i < kMessages; ++i) {
            ws.read(buffer);
            buffer.consume(buffer.size());
        }
    }
    ws.close(beast::websocket::close_code::normal);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_BeastClientEchoesInFlight)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScriptReceivesTenMegabytes(benchmark::State& state)
{
    Game game;
    openEchoSocket(game);
    game.runtime().evaluate("window.big = new Uint8Array(10 * 1024 * 1024);");
    for (auto _ : state) {
        game.runtime().evaluate("window.received = 0; window.bench.send(window.big);");
        game.stepUntil("window.received === 1");
    }
    state.SetBytesProcessed(state.iterations() * 10 * 1024 * 1024);
    state.counters["peak_rss_mb"] = peakResidentMegabytes();
}
BENCHMARK(BM_ScriptReceivesTenMegabytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
