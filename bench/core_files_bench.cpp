// Cost of the task system's round trip (post to a worker, run, complete on the main thread)
// and of reading a large entry out of a mounted package, the two paths every image load and
// resource read of a game goes through.
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>
#include <string>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/Rc4.h"
#include "tests/rt2/core/FileTestSupport.h"

namespace {

using vesko::AsyncTaskSystem;
using vesko::FileUtils;

constexpr int kTasks = 100000;

vesko::NativeContext* fakeOwner()
{
    static int context;
    return reinterpret_cast<vesko::NativeContext*>(&context);
}

// Posts 100,000 tasks with empty work from the main thread and drains their completions
// frame by frame, as the frame loop would. "us_per_task" is the wall time of the whole round
// trip divided by the number of tasks.
void BM_PostAndCompleteEmptyTasks(benchmark::State& state)
{
    AsyncTaskSystem tasks(fakeOwner());
    tasks.init();
    double seconds = 0;
    for (auto _ : state) {
        int completed = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTasks; ++i)
            AsyncTaskSystem::runAsync([] {}, [&completed] { ++completed; });
        while (completed < kTasks)
            tasks.update(0.016f);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.counters["us_per_task"] = seconds * 1e6 / (static_cast<double>(state.iterations()) * kTasks);
}
BENCHMARK(BM_PostAndCompleteEmptyTasks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the data-pointer completion form, which the image loader uses.
void BM_PostAndCompleteWithDataPointer(benchmark::State& state)
{
    AsyncTaskSystem tasks(fakeOwner());
    tasks.init();
    double seconds = 0;
    for (auto _ : state) {
        int completed = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTasks; ++i) {
            AsyncTaskSystem::runAsync([](void* data) { ++*static_cast<int*>(data); }, &completed, [] {});
        }
        while (completed < kTasks)
            tasks.update(0.016f);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.counters["us_per_task"] = seconds * 1e6 / (static_cast<double>(state.iterations()) * kTasks);
}
BENCHMARK(BM_PostAndCompleteWithDataPointer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads a 10 MB entry (compressed) from a package opened from its file, and from an
// enciphered package opened from memory.
void BM_ReadPackageEntry10MB(benchmark::State& state)
{
    bool enciphered = state.range(0);
    vesko::test::TempFolder folder;
    std::string content(10 * 1024 * 1024, '\0');
    std::mt19937 random(7);
    for (auto& byte : content)
        byte = static_cast<char>("abcdefghij"[random() % 10]); // text-like, compresses about 2:1
    std::string path = folder.file("big.zip");
    if (!vesko::test::writeZip(path, { { "big.bin", content } })) {
        state.SkipWithError("could not write the package");
        return;
    }
    auto& files = FileUtils::getInstance();
    files.removeAllPackages();
    if (enciphered) {
        std::string bytes = vesko::test::readBytes(path);
        vesko::rc4Apply(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), "bench key");
        vesko::test::writeBytes(path, bytes);
        files.setPackageKey("bench key");
    }
    if (!files.addPackage(path)) {
        state.SkipWithError("could not mount the package");
        return;
    }
    for (auto _ : state) {
        vesko::Data data = files.getFileData("big.bin", FileUtils::kBinary);
        if (data.getSize() != content.size()) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(data.getBytes());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
    files.removeAllPackages();
    files.reset();
}
BENCHMARK(BM_ReadPackageEntry10MB)->ArgName("enciphered")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
