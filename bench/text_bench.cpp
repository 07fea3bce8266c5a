// Canvas text on the pinned Debian fonts:
// - measure: 1,000 different short strings measured per frame through a 2D context's font,
//   with the counter "vsHarfBuzz": the time of that frame over the time of shaping the same
//   strings with HarfBuzz alone (one font, no fallback, no UTF-8 decoding), timed in the run;
// - labels: 1,000 short labels drawn per frame with fillText's path (font record, text command,
//   raster into the shared bitmap, upload, one quad each) on an 800 x 600 canvas, ending with
//   glFinish; the counter "glyphCacheHits" is the share of glyphs found rasterised already.
// The time is ms per frame.

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <hb.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLPlatform.h"
#include "platform/text/FontCollection.h"
#include "platform/text/FontFace.h"
#include "platform/text/TextFont.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/CanvasRenderTarget.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/text/CanvasFont.h"
#include "rt2/graphics/text/FontManager.h"
#include "rt2/graphics/vg/VectorRenderer.h"
#include "tests/support/fonts/PinnedFonts.h"

namespace {

using namespace vesko;

// Builds one fixed list of short strings and runs two Google Benchmark cases over it, each after
// pinning the fonts. The measuring case times CanvasFont::measureText in the benchmark loop, then
// times twenty passes of it against twenty passes of direct HarfBuzz shaping to get a ratio. The
// label case sets up a screen context, the shared 2D context, an 800 x 600 render target and a
// VectorRenderer, then each frame queues one text command per string and flushes them. It reads
// the glyph cache counters around its loop and tears its GL objects down while the shared context
// is current.
constexpr int kStrings = 1000;
constexpr float kSize = 20;

// Each string is one of eight words plus i*37 mod 10007, e.g. i=3 gives "Player 111". Since 10007
// is prime, the numbers cannot repeat within 1000 strings, so every string differs while the words
// share glyphs.
std::vector<std::string> shortStrings()
{
    static const char* const kWords[]
        = { "Score", "Level", "Gold", "Player", "Boss", "Quest", "Items", "Shop" };
    std::vector<std::string> strings;
    for (int i = 0; i < kStrings; ++i)
        strings.push_back(std::string(kWords[i % 8]) + " " + std::to_string(i * 37 % 10007));
    return strings;
}

double harfBuzzAlone(const std::vector<std::string>& strings)
{
    platform::FontFace* face = platform::FontCollection::shared()
                                   .facesForFamily("Arial", platform::FontWeight::Regular)
                                   ->primary();
    // Created once and reused by every call; its contents are cleared per string so no earlier
    // glyphs add to the width.
    static hb_buffer_t* buffer = hb_buffer_create();
    double total = 0;
    for (const std::string& text : strings) {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(
            buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face->hbFont(), buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        int width = 0;
        for (unsigned i = 0; i < count; ++i)
            width += positions[i].x_advance;
        // Advances are in font units, so scaling by kSize / unitsPerEm gives pixels, e.g. 10240
        // units at 2048 per em gives 10240 * 20 / 2048 = 100.
        total += width * kSize / face->unitsPerEm();
    }
    return total;
}

double measureAll(CanvasFont& font, const std::vector<std::string>& strings)
{
    double total = 0;
    for (const std::string& text : strings)
        total += font.measureText(text, false, false, kSize);
    return total;
}

// DoNotOptimize keeps each result alive so the repeated work is not dropped from the timed loop.
template <typename F> double secondsOf(int repeats, F&& work)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        benchmark::DoNotOptimize(work());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MeasureText(benchmark::State& state)
{
    test::pinFonts();
    const std::vector<std::string> strings = shortStrings();
    CanvasFont font;
    font.setFontPath("Arial");
    for (auto _ : state)
        benchmark::DoNotOptimize(measureAll(font, strings));
    // Both ratio timings run after the benchmark loop, back to back, with the font already warmed
    // by that loop.
    const double ours = secondsOf(20, [&] { return measureAll(font, strings); });
    const double alone = secondsOf(20, [&] { return harfBuzzAlone(strings); });
    state.counters["vsHarfBuzz"] = ours / alone;
}
BENCHMARK(BM_MeasureText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillTextLabels(benchmark::State& state)
{
    test::pinFonts();
    if (!platform::glAvailable()) {
        state.SkipWithError("no OpenGL ES 2 through EGL");
        return;
    }
    constexpr int kWidth = 800;
    constexpr int kHeight = 600;
    ScreenMetrics::reset();
    ScreenMetrics::setViewGeometry(64, 64, 64, 64, 1.0f);
    auto layer = std::make_shared<platform::EAGLLayer>();
    layer->setBounds(64, 64);
    auto screen = std::make_unique<ScreenGLContext>();
    screen->renderbufferStorageFromLayer(layer);
    // Held as a raw pointer and given up through release() at the end rather than deleted.
    auto* shared = new Shared2dContext(std::make_unique<GLContext>(screen.get(), GLContext::Type::Shared2d));
    auto target = std::make_unique<CanvasRenderTarget>(nullptr, shared, 1);
    target->resize(kWidth, kHeight);
    // Called before queuing and again before endFrame, so the frame always draws into this
    // canvas's target.
    auto bind = [&] {
        shared->glContext()->makeCurrent();
        shared->setBoundTarget(target.get());
        target->bind();
    };
    bind();
    auto renderer = std::make_unique<VectorRenderer>(VgScreenTarget::No, shared->glContext(),
        shared->glContext()->getFramebuffer(), shared->glContext()->getStencilRenderbuffer());

    const std::vector<std::string> labels = shortStrings();
    CanvasFont font;
    font.setFontPath("Arial");
    const std::array<float, 6> identity { 1, 0, 0, 1, 0, 0 };
    const platform::GlyphCacheStats before = platform::glyphCacheStats();
    for (auto _ : state) {
        bind();
        renderer->beginFrame(kWidth, kHeight);
        for (int i = 0; i < kStrings; ++i) {
            // Eight columns 100 px apart and rows 20 px apart, wrapping after 29 rows. For
            // example, i=237 gives x = 5*100 = 500 and y = 20 + 0*20 = 20.
            auto command = font.makeTextCommand(labels[static_cast<size_t>(i)], 0xFFFFFFFF, false, false,
                TextBaseline::Alphabetic, TextAlign::Left, identity, static_cast<float>((i % 8) * 100),
                static_cast<float>(20 + (i / 8) % 29 * 20), kSize, 0, platform::TextPaint::Fill);
            renderer->queueText(std::move(command));
        }
        bind();
        // Premultiplied-alpha blending is set just before endFrame so the glyph quads composite
        // over the canvas.
        GLState::enable(GL_BLEND);
        GLState::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        renderer->endFrame(0);
        // Waiting for GL to complete puts the raster and upload work inside the frame's time.
        GLState::finish();
    }
    const platform::GlyphCacheStats after = platform::glyphCacheStats();
    // The differences cover only this case's frames. The max(1.0, ...) keeps the share at 0 when
    // no glyph was looked up.
    const double hits = static_cast<double>(after.hits - before.hits);
    const double misses = static_cast<double>(after.misses - before.misses);
    state.counters["glyphCacheHits"] = hits / std::max(1.0, hits + misses);

    // The context is made current first so GL objects die in it. The font cache is cleared before
    // the renderer and target go, and the shared context is released before the screen context it
    // was made on.
    shared->glContext()->makeCurrent();
    FontManager::shared().clear();
    renderer.reset();
    shared->setBoundTarget(nullptr);
    target.reset();
    shared->release();
    screen.reset();
    ScreenMetrics::reset();
}
BENCHMARK(BM_FillTextLabels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
