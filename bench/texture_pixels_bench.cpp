// The packing of element pixels for texture uploads, on a 1024 x 1024 canvas's worth of RGBA
// bytes: into RGBA8 as a flipped upload reads them, against a plain copy of the same bytes in the
// same run; and, for the record, into a half-float red channel and with alpha premultiplied.
// Goal, printed with "met" / "NOT MET" after the runs: the RGBA8 packing's median time is at
// most 1.5 times the copy's (rows are copied whole, never converted a pixel at a time).

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchMain.h"
#include "rt2/graphics/webgl/TexturePixels.h"

namespace {

using namespace vesko;

constexpr int kSide = 1024;

const std::vector<uint8_t>& sourceBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> made(size_t(kSide) * kSide * 4);
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
        return made;
    }();
    return bytes;
}

RgbaPixels source()
{
    return RgbaPixels { sourceBytes().data(), kSide, kSide, size_t(kSide) * 4, false };
}

std::vector<double> g_copy;
std::vector<double> g_rgba8;

double seconds(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_CopyReference(benchmark::State& state)
{
    std::vector<uint8_t> out;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        out.assign(sourceBytes().begin(), sourceBytes().end());
        benchmark::DoNotOptimize(out.data());
        g_copy.push_back(seconds(begin));
        state.SetIterationTime(g_copy.back());
    }
}

void BM_PackRgba8Flipped(benchmark::State& state)
{
    std::vector<uint8_t> out;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        packRgbaPixels(source(), false, true, GL_RGBA, GL_UNSIGNED_BYTE, out);
        benchmark::DoNotOptimize(out.data());
        g_rgba8.push_back(seconds(begin));
        state.SetIterationTime(g_rgba8.back());
    }
}

void BM_PackRedHalfFloat(benchmark::State& state)
{
    std::vector<uint8_t> out;
    for (auto _ : state) {
        packRgbaPixels(source(), false, false, GL_RED, GL_HALF_FLOAT, out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_PackRgba8Premultiplied(benchmark::State& state)
{
    std::vector<uint8_t> out;
    for (auto _ : state) {
        packRgbaPixels(source(), true, false, GL_RGBA, GL_UNSIGNED_BYTE, out);
        benchmark::DoNotOptimize(out.data());
    }
}

// The two measured against each other alternate in one run, so both meet the same load.
BENCHMARK(BM_CopyReference)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PackRgba8Flipped)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_CopyReference)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PackRgba8Flipped)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PackRedHalfFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackRgba8Premultiplied)->Unit(benchmark::kMillisecond);

void summary()
{
    const double copy = vesko::bench::median(g_copy);
    const double rgba8 = vesko::bench::median(g_rgba8);
    const double ratio = copy > 0 ? rgba8 / copy : 0;
    std::printf("\n1024 x 1024 element pixels packed for an upload (medians):\n");
    std::printf("  RGBA8 flipped %.3f ms, plain copy %.3f ms: ratio %.2fx, goal <= 1.50x: %s\n", rgba8 * 1e3,
        copy * 1e3, ratio, ratio <= 1.5 ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, summary);
}
