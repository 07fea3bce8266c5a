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

// The median of the ratios a[i] / b[i] of samples taken side by side (frames alternated with one
// another): a swing of the machine's load between the two kinds' frames moves it less than the
// ratio of the two medians. 0 for no pairs.
inline double medianRatio(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (b[i] > 0)
            ratios.push_back(a[i] / b[i]);
    }
    return median(std::move(ratios));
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
