// Touch delivery as a game sees it: ten fingers moving every frame for 1,000 frames in a running
// runtime, the page's canvas listening for touchmove; beside an empty frame of the same runtime in
// the same run.
//
// - EmptyFrame: one frame with no touches;
// - FrameWithTenMovingTouches: the ten moves, then the frame;
// - TouchDelivery: the ten moves alone (view, touch system, script call, the page's dispatch),
//   the frame itself untimed.
//
// One iteration is one frame; 1,000 of them per benchmark.

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

#include "platform/ui/views/Window.h"
#include "rt2/iOS/VeskoEAGLView.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/iOS/VeskoRTRootView.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

constexpr int kFrames = 1000;
constexpr int kFingers = 10;

constexpr const char* kPage = R"(<html><body><script>
var moves = 0;
var canvas = document.createElement('canvas');
document.body.appendChild(canvas);
canvas.addEventListener('touchmove', function (e) { moves += e.changedTouches.length; });
</script></body></html>)";

class Game {
public:
    Game()
    {
        m_server.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kPage, "text/html");
        });
        m_server.start();
        m_runtime.start(m_server.url("/index.html"));
        m_runtime.stepUntilReport("@onState");
        m_runtime.step(2);
        m_window = m_runtime.host().window();
        m_view = m_runtime.rootView().getGLView().get();
        for (int i = 0; i < kFingers; ++i)
            m_fingers.push_back({ 100 + i, m_view->convertPointTo({ 20.0 + 30 * i, 100 }, nullptr) });
        m_window->sendTouches(platform::TouchPhase::Began, m_fingers, 0);
    }
    ~Game() { m_window->sendTouches(platform::TouchPhase::Ended, m_fingers, m_time); }

    void move()
    {
        m_time += 1.0 / 60;
        m_step = -m_step;
        for (platform::TouchInput& finger : m_fingers)
            finger.location.y += m_step;
        m_window->sendTouches(platform::TouchPhase::Moved, m_fingers, m_time);
    }
    void frame() { m_runtime.step(1); }
    std::string moves() { return m_runtime.evaluate("moves"); }

private:
    vesko::test::LocalHttpServer m_server;
    vesko::test::HeadlessRuntime m_runtime;
    std::shared_ptr<platform::Window> m_window;
    VeskoEAGLView* m_view { nullptr };
    std::vector<platform::TouchInput> m_fingers;
    double m_time { 0 };
    double m_step { 1 };
};

void BM_EmptyFrame(benchmark::State& state)
{
    Game game;
    for (auto _ : state)
        game.frame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

void BM_FrameWithTenMovingTouches(benchmark::State& state)
{
    Game game;
    for (auto _ : state) {
        game.move();
        game.frame();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("moves seen by the page: " + game.moves());
}
BENCHMARK(BM_FrameWithTenMovingTouches)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

void BM_TouchDelivery(benchmark::State& state)
{
    Game game;
    for (auto _ : state) {
        game.move();
        state.PauseTiming();
        game.frame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("moves seen by the page: " + game.moves());
}
BENCHMARK(BM_TouchDelivery)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

} // namespace
