// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the model alone: one headless full run (RunPasses() passes, no
// pause and no frames) on a simulated clock, and one particle step.
#include "ModelRun.h"
#include "ModelState.h"
#include "ParticleStep.h"

#include <benchmark/benchmark.h>

using namespace kvarnel;

namespace {

struct Headless : RunHooks {
    static constexpr TimeOfDay Noon{12, 0, 0, 0};
    TimeOfDay now{};
    void BeginPass(unsigned pass) override { now = utc::TimeOfDayFromMs(utc::AdvanceMs(utc::MsOfDay(Noon), pass, 5)); }
};

TimeOfDay ReadClock(void* hooks) { return static_cast<Headless*>(hooks)->now; }

void BM_HeadlessFullRun(benchmark::State& state)
{
    const ModelStateScope model;
    Headless hooks;
    SetUtcClock(&ReadClock, &hooks);
    for (auto _ : state) {
        hooks.now = Headless::Noon;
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
