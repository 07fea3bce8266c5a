// The main-thread cost of the app's views over the game's frames, where frames are captured
// (screenshots, the desktop window): a game frame on a 375 x 667 @2 screen (750 x 1334 pixels)
// is a clear, a present and its read-back, and with the portrait gift store open and nothing on
// it changing, the compositor's walk over the views and one blend of the kept drawing come on
// top. Each iteration is one frame; its time is the main thread's CPU time.
//
// Goals, printed with "met" / "NOT MET" after the runs:
// - a frame with the still store costs at most 1 ms of main-thread CPU more than the game's
//   frame alone (the reference, same run);
// - the still store is drawn once, not on every frame.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/compositor/ViewCompositor.h"
#include "platform/gl/EAGLContext.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLPlatform.h"
#include "platform/sys/Thread.h"
#include "tests/sdk/giftstore/DiscountGiftBagTest.h"

namespace {

// The portrait store over a game's root screen, its tabs answered by the fake maker server.
class StoreScene : public vesko::test::DiscountGiftBagTest {
public:
    void TestBody() override { }
    void start()
    {
        SetUp();
        store = open();
        settle();
    }
    void stop()
    {
        store.reset();
        TearDown();
    }
    std::shared_ptr<DiscountGiftBag> store;
};

// A GL renderbuffer of the screen's pixels on a capturing layer, with the compositor laid over
// each captured frame as the runner lays it.
struct Screen {
    platform::EAGLContext context { platform::EAGLRenderingAPI::OpenGLES2 };
    std::shared_ptr<platform::EAGLLayer> layer = std::make_shared<platform::EAGLLayer>();
    platform::ViewCompositor compositor { [](const platform::View&) { return false; } };
    GLuint renderbuffer = 0;
    GLuint framebuffer = 0;
    int frames = 0;

    bool start()
    {
        if (!context.isValid() || !platform::EAGLContext::setCurrent(&context))
            return false;
        layer->setBounds(375, 667);
        layer->setContentsScale(2);
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        if (!context.renderbufferStorage(GL_RENDERBUFFER, layer))
            return false;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        layer->setCaptureEnabled(true);
        layer->setFrameOverlay({ [this](int width, int height) { return compositor.update(width, height); },
            [this](platform::EAGLFrame& frame) { compositor.blend(frame); } });
        return true;
    }

    // One game frame: a clear in a colour of its own, presented and read back.
    void frame()
    {
        ++frames;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glClearColor(static_cast<float>(frames % 64) / 64.0f, 0.3f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        context.presentRenderbuffer(GL_RENDERBUFFER);
    }
};

StoreScene* g_scene = nullptr;
Screen* g_screen = nullptr;

struct Figure {
    double secondsPerFrame { 0 };
    int drawings { 0 };
};
std::map<std::string, Figure>& figures()
{
    static std::map<std::string, Figure> all;
    return all;
}

void runFrames(benchmark::State& state, bool storeShown, const char* name)
{
    if (!g_scene || !g_screen) {
        state.SkipWithError("no GL or no store");
        return;
    }
    g_scene->store->view()->setHidden(!storeShown);
    g_screen->frame(); // the first frame draws the views anew when they changed
    const int drawings = g_screen->compositor.drawings();
    double total = 0;
    for (auto _ : state) {
        const double start = platform::currentThreadCpuSeconds();
        g_screen->frame();
        const double seconds = platform::currentThreadCpuSeconds() - start;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const int redrawn = g_screen->compositor.drawings() - drawings;
    state.counters["drawings"] = redrawn;
    if (state.iterations() > 0)
        figures()[name] = { total / static_cast<double>(state.iterations()), redrawn };
}

void BM_GameFrameAlone(benchmark::State& state)
{
    runFrames(state, false, "alone");
}

void BM_GameFrameWithStillStore(benchmark::State& state)
{
    runFrames(state, true, "store");
}

void printSummary()
{
    auto alone = figures().find("alone");
    auto store = figures().find("store");
    if (alone == figures().end() || store == figures().end() || alone->second.secondsPerFrame <= 0) {
        std::printf("\nNo summary: a run did not finish.\n");
        return;
    }
    const double extra = (store->second.secondsPerFrame - alone->second.secondsPerFrame) * 1000;
    const double ratio = store->second.secondsPerFrame / alone->second.secondsPerFrame;
    std::printf("\nMain-thread CPU of a captured frame (375 x 667 @2 screen, 750 x 1334 pixels):\n");
    std::printf("  game frame alone:            %8.3f ms/frame\n", alone->second.secondsPerFrame * 1000);
    std::printf("  with the still store open:   %8.3f ms/frame (%.2f x the game frame alone)\n",
        store->second.secondsPerFrame * 1000, ratio);
    std::printf("  %-48s %8.3f ms  (goal <= 1.000) %s\n", "still store over the game frame alone", extra,
        extra <= 1.0 ? "met" : "NOT MET");
    std::printf("  %-48s %8d     (goal == 0) %s\n", "drawings of the still store", store->second.drawings,
        store->second.drawings == 0 ? "met" : "NOT MET");
}

} // namespace

BENCHMARK(BM_GameFrameAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_GameFrameWithStillStore)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StoreScene scene;
    Screen screen;
    if (platform::glAvailable() && screen.start()) {
        scene.start();
        if (scene.store) {
            g_scene = &scene;
            g_screen = &screen;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    g_scene = nullptr;
    g_screen = nullptr;
    scene.stop();
    return 0;
}
