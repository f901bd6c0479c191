// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the model alone: one headless full run (RunPasses() passes, no
// pause and no frames) on a simulated clock, and one particle step.
#include "ModelRun.h"
#include "ModelState.h"
#include "ParticleStep.h"
#include "SimulatedClock.h"

#include <benchmark/benchmark.h>

using namespace kvarnel;

namespace {

constexpr std::int64_t Noon = 12LL * 3'600'000;

void BM_HeadlessFullRun(benchmark::State& state)
{
    const ModelStateScope model;
    SimulatedClock hooks(Noon);
    hooks.Install();
    for (auto _ : state) {
        hooks.Restart(Noon);
        ExecuteRun(hooks);
        benchmark::DoNotOptimize(ZoneMass[1]);
    }
    state.counters["particles"] = hooks.ParticlesMade;
}
BENCHMARK(BM_HeadlessFullRun)->Unit(benchmark::kMicrosecond);

void BM_StepParticle(benchmark::State& state)
{
    const ModelStateScope model;
    FlowSpeed = RunFlowSpeed();
    AddParticle();
    Particle* p = ParticleCursor;
    for (auto _ : state) {
        p->Size = 14;
        p->X = 100;
        p->Y = 120;
        p->XPos = 100.0f;
        p->YPos = 120.0f;
        StepParticle(p);
        benchmark::DoNotOptimize(p->YPos);
    }
}
BENCHMARK(BM_StepParticle);

} // namespace

BENCHMARK_MAIN();
