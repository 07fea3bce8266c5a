#pragma once

// What the benchmarks that print their goals after the runs share: the median of a run's
// samples, and a main() body that runs the benchmarks and then the summary.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <vector>

namespace vesko::bench {

// The middle sample (the upper one of an even count); 0 for none.
inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    const auto middle = samples.begin() + std::ptrdiff_t(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

// Runs the benchmarks the command line selects, then `summary` (which prints each goal with
// "met" / "NOT MET"); 1 for arguments the library does not know.
inline int runThenSummarise(int argc, char** argv, void (*summary)())
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    summary();
    return 0;
}

} // namespace vesko::bench
