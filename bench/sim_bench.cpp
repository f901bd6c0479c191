// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's efficiency series: wall time of a series spread over one
// and over two worker processes, and what 100000 runs would take at that
// pace. Compare jobs:2 with jobs:1 for the gain of the second core.
#include "ModelState.h"
#include "Workers.h"

#include <benchmark/benchmark.h>

using namespace kvarnel;
using namespace kvarnel::sim;

namespace {

constexpr std::uint64_t Runs = 2000;
constexpr std::int64_t Noon = 12LL * 3'600'000;

void BM_EfficiencySeries(benchmark::State& state)
{
    const ModelStateScope scope(ModelStart::StartUp);
    const auto jobs = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        const auto tally = TallyRuns(Noon, 5, Runs, jobs);
        benchmark::DoNotOptimize(tally[0].Made);
    }
    const auto perRun = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["s_per_run"] = benchmark::Counter(static_cast<double>(Runs), perRun);
    state.counters["s_per_100000_runs"] = benchmark::Counter(static_cast<double>(Runs) / 100000.0, perRun);
}
BENCHMARK(BM_EfficiencySeries)->ArgName("jobs")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
