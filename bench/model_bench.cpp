// Cost of the model alone: one headless full run (1501 passes, no pause and
// no frames) on a simulated clock, and one particle step.
#include "ModelRun.h"
#include "ModelState.h"
#include "ParticleStep.h"

#include <benchmark/benchmark.h>

using namespace kvarnel;

namespace {

struct Headless : RunHooks {
    long startMs = 12L * 3600000L;
    TimeOfDay now{};
    void BeginPass(unsigned pass) override
    {
        const long ms = (startMs + pass * 5L) % 86400000L;
        now = {static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
               static_cast<int>(ms % 1000)};
    }
};

TimeOfDay ReadClock(void* hooks) { return static_cast<Headless*>(hooks)->now; }

void BM_HeadlessFullRun(benchmark::State& state)
{
    InitChamberGeometry();
    SetModelParameters();
    Headless hooks;
    SetUtcClock(&ReadClock, &hooks);
    for (auto _ : state) {
        hooks.now = {12, 0, 0, 0};
        ExecuteRun(hooks);
        benchmark::DoNotOptimize(ZoneMass[1]);
    }
    SetUtcClock(nullptr);
    state.counters["particles"] = hooks.ParticlesMade;
}
BENCHMARK(BM_HeadlessFullRun)->Unit(benchmark::kMicrosecond);

void BM_StepParticle(benchmark::State& state)
{
    InitChamberGeometry();
    SetModelParameters();
    FlowSpeed = 1.5f;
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
    FreeParticles();
    FlowSpeed = 6.0f;
}
BENCHMARK(BM_StepParticle);

} // namespace

BENCHMARK_MAIN();
