// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelFixture.h"

#include "ModelRun.h"
#include "Settings.h"
#include "SimulatedClock.h"
#include "Trace.h"

#include <stdexcept>

using namespace kvarnel;
using kvarnel::testing::ModelFixture;

namespace {

// Milliseconds of the day at 12:00, 12 × 3,600,000 = 43,200,000. Every golden run starts its clock
// here, and `Restart(Noon)` puts it back here, so runs can be compared.
constexpr std::int64_t Noon = 12LL * 3'600'000;

// The simulator's clock from noon, counting what the run asks of its hooks.
struct SimulatedPasses : SimulatedClock {
    SimulatedPasses() : SimulatedClock(Noon) {}
    // Only the overrides below raise these counters, and nothing in the struct zeroes them. Tests
    // reset them by hand or by assigning a fresh `SimulatedPasses{}`.
    unsigned pauses = 0, frames = 0, drainsStarted = 0;
    unsigned stopAfter = 0;      // 0: never
    unsigned stopDrainAfter = 0; // drain passes; 0: never
    // Holds `FlowSpeed` as it was when the latest pass began. It shows the run's flow, which the
    // run replaces and then restores; at 50 Hz this is 1.5 during the run and 6.0 after it.
    float flowDuringRun = 0;
    // Stays −1 if `RunEnded` is never called. Otherwise it is 0 when the particle list was already
    // empty at that point and 1 when particles were left.
    int listAtEnd = -1;

    void BeginPass(unsigned pass) override
    {
        // The base call comes first so the clock's own per-pass work still happens before the flow
        // is sampled.
        SimulatedClock::BeginPass(pass);
        flowDuringRun = FlowSpeed;
    }
    void Pause() override { ++pauses; }
    void Frame() override { ++frames; }
    bool Terminated() override
    {
        // Each limit is off at 0. With `>=`, `stopAfter = 1` ends the run after its first pass,
        // which is what the stop test expects.
        return (stopAfter != 0 && PassesMade >= stopAfter) ||
               (stopDrainAfter != 0 && DrainPassesMade >= stopDrainAfter);
    }
    void DrainStarted() override { ++drainsStarted; }
    void RunEnded() override { listAtEnd = ParticleHead == nullptr ? 0 : 1; }
};

// Each test gets the shared model fixture plus one `SimulatedPasses` hook object, installed once
// the base fixture is set up.
class ModelRun : public ModelFixture {
protected:
    SimulatedPasses hooks;
    void SetUp() override
    {
        ModelFixture::SetUp();
        hooks.Install();
    }
    // Adds up the zone's histogram row over every size class, giving the number of particles
    // caught in that zone.
    static int Caught(int zone)
    {
        int n = 0;
        for (auto c : SizeHistogram[zone])
            n += c;
        return n;
    }
    void ExpectGoldenNoonRun() const;
};

// The full run from noon at the start settings.
void ModelRun::ExpectGoldenNoonRun() const
{
    EXPECT_EQ(RunPasses(), 1501u);
    EXPECT_EQ(hooks.PassesMade, 1501u);
    EXPECT_EQ(hooks.ParticlesMade, 138u);
    // One pause and one frame for each pass.
    EXPECT_EQ(hooks.pauses, 1501u);
    EXPECT_EQ(hooks.frames, 1501u);
    EXPECT_EQ(hooks.flowDuringRun, 1.5f);
    // The run's flow is a quarter of the nominal one: 6.0 / 4 = 1.5 at 50 Hz. After the run the
    // nominal value is back.
    EXPECT_EQ(FlowSpeed, 6.0f);
    EXPECT_EQ(hooks.listAtEnd, 0);
    // The list is freed and the cursor cleared once the run ends.
    EXPECT_EQ(ParticleCursor, nullptr);

    // Pinned: any change to the law, the step or the generator moves these.
    const int caught[5] = {0, 57, 35, 0, 18};
    const int mass[5] = {0, 617, 174, 0, 16};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(Caught(k), caught[k]) << "zone " << k;
        EXPECT_EQ(ZoneMass[k], mass[k]) << "zone " << k;
        for (int c = 8; c < SizeClasses; ++c)
            EXPECT_EQ(SizeHistogram[k][c], 0);
    }
    // These add up to 19 + 7 + 24 + 7 = 57, the zone 1 count above.
    const std::uint16_t zone1[8] = {0, 0, 0, 0, 19, 7, 24, 7};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(SizeHistogram[1][c], zone1[c]) << "class " << c;
}

TEST_F(ModelRun, GoldenFullRunFromNoon)
{
    ExecuteRun(hooks);
    ExpectGoldenNoonRun();
}

TEST_F(ModelRun, StartSettingsGiveTheGoldenRunAfterOtherSettings)
{
    // The other settings run for 50 passes first. The golden run that follows must not carry over
    // anything from them.
    StandSettings other = StartSettings();
    SelectLiquid(other, Liquid::Glycerin);
    StepParticleDensity(other, +1);
    StepPumpFrequency(other, -1);
    ASSERT_TRUE(ApplySettings(other));
    hooks.stopAfter = 50;
    ExecuteRun(hooks);

    ASSERT_TRUE(ApplySettings(StartSettings()));
    hooks.stopAfter = 0;
    // `Restart` sets the clock back, but these counters are checked by the golden run and have to
    // be zeroed here.
    hooks.pauses = hooks.frames = 0;
    hooks.Restart(Noon);
    ExecuteRun(hooks);
    ExpectGoldenNoonRun();
}

TEST_F(ModelRun, GlycerinCatchesNothingInHopperOne)
{
    ExecuteRun(hooks);
    // Outlet catch for water at the start settings, kept to compare with glycerin.
    const int waterOutlet = Caught(4);

    StandSettings glycerin = StartSettings();
    SelectLiquid(glycerin, Liquid::Glycerin);
    ASSERT_TRUE(ApplySettings(glycerin));
    // Both runs start from the same noon clock, so the only difference between them is the liquid.
    hooks.Restart(Noon);
    ExecuteRun(hooks);
    EXPECT_EQ(Caught(1), 0);
    EXPECT_EQ(ZoneMass[1], 0);
    EXPECT_GT(Caught(4), waterOutlet);
    EXPECT_EQ(hooks.ParticlesMade, 138u) << "the liquid changes where particles go, not how many are made";
}

TEST_F(ModelRun, PumpFrequencySetsTheRunsFlow)
{
    const struct {
        int hz;
        float during;
    } cases[] = {{50, 1.5f}, {25, 0.75f}, {10, 0.3f}};
    for (const auto& c : cases) {
        StandSettings s = StartSettings();
        s.pumpFrequency = c.hz;
        ASSERT_TRUE(ApplySettings(s));
        // Two passes are enough to sample the flow, and the run still ends and restores it.
        hooks.stopAfter = 2;
        ExecuteRun(hooks);
        EXPECT_EQ(hooks.flowDuringRun, c.during) << c.hz << " Hz";
        EXPECT_EQ(FlowSpeed, NominalFlowSpeedAt(c.hz)) << "restored after the run, " << c.hz << " Hz";
    }
}

TEST_F(ModelRun, StopCompletesThePassAndAlwaysEnds)
{
    hooks.stopAfter = 1;
    ExecuteRun(hooks);
    EXPECT_EQ(hooks.PassesMade, 1u);
    EXPECT_EQ(hooks.frames, 1u);
    EXPECT_EQ(FlowSpeed, 6.0f);
    EXPECT_EQ(hooks.listAtEnd, 0);
}

TEST_F(ModelRun, SecondRunStartsFromEmptyHoppers)
{
    ExecuteRun(hooks);
    const int firstMass = ZoneMass[1];
    ASSERT_GT(firstMass, 0);
    hooks.stopAfter = 1;
    ExecuteRun(hooks);
    // The first run left mass in hopper 1. A run of only one pass must still begin by clearing it.
    EXPECT_EQ(ZoneMass[1], 0) << "the counters are reset at the start of every run";
    EXPECT_EQ(Hoppers[1].Height, 0);
}

TEST_F(ModelRun, AllocationFailureStillRunsTheEnd)
{
    struct FailAt : ModelObserver {
        int left;
        explicit FailAt(int n) : left(n) {}
        void BeforeAllocate() override
        {
            // With n = 5, `left` counts 4, 3, 2, 1, 0 on the first five allocations, and the sixth
            // takes it to −1 and throws.
            if (--left < 0)
                throw std::bad_alloc();
        }
    } failAt(5); // the opening pair and three spawns succeed
    SetModelObserver(&failAt);
    // The exception leaves `ExecuteRun`, yet `RunEnded` still sees an empty list and the flow is
    // restored.
    EXPECT_THROW(ExecuteRun(hooks), std::bad_alloc);
    EXPECT_EQ(hooks.PassesMade, 43u); // the spawn of pass 44 fails
    EXPECT_EQ(hooks.listAtEnd, 0);
    EXPECT_EQ(FlowSpeed, 6.0f);
}

TEST_F(ModelRun, ErrorInFrameEndsTheRun)
{
    struct Throwing : SimulatedPasses {
        void Frame() override { throw std::runtime_error("draw"); }
    } throwing;
    // The throwing hooks replace the fixture's own for this run.
    throwing.Install();
    EXPECT_THROW(ExecuteRun(throwing), std::runtime_error);
    EXPECT_EQ(throwing.listAtEnd, 0);
    EXPECT_EQ(FlowSpeed, 6.0f);
}

} // namespace

namespace {

TEST_F(ModelRun, ASlowerPumpMakesMorePassesAndAsManyParticles)
{
    // 1501 and 11 passes × 50 / f, to the nearest pass, halves up.
    const struct {
        int hz;
        unsigned passes, spawnEvery, made;
    } cases[] = {
        {50, 1501, 11, 138}, {45, 1668, 12, 141}, {20, 3753, 28, 136}, {15, 5003, 37, 137}, {10, 7505, 55, 138}};
    for (const auto& c : cases) {
        StandSettings s = StartSettings();
        s.pumpFrequency = c.hz;
        ASSERT_TRUE(ApplySettings(s));
        EXPECT_EQ(RunPasses(), c.passes) << c.hz << " Hz";
        EXPECT_EQ(SpawnPeriod(), c.spawnEvery) << c.hz << " Hz";
        ExecuteRun(hooks);
        EXPECT_EQ(hooks.PassesMade, c.passes) << c.hz << " Hz";
        EXPECT_EQ(hooks.ParticlesMade, c.made) << c.hz << " Hz";
    }
}

TEST_F(ModelRun, TheIdealChamberHasNoFlowRegions)
{
    // Size 0 does not settle: in the stand's stream the regions carry it
    // down to the outlet's height, in plug flow it keeps its entry height.
    StandSettings s = StartSettings();
    s.flow = FlowModel::Ideal;
    ASSERT_TRUE(ApplySettings(s));
    // With ideal flow, a size-0 particle entering at y 60 reaches zone 4 still at y 60.
    const auto lone = TraceLoneParticle(0, 60, 10000);
    ASSERT_TRUE(lone.has_value());
    EXPECT_EQ(lone->Zone, 4);
    EXPECT_EQ(lone->Y, 60);
    // The start settings bring back the stand's flow model.
    ASSERT_TRUE(ApplySettings(StartSettings()));
    const auto stand = TraceLoneParticle(0, 60, 10000);
    ASSERT_TRUE(stand.has_value());
    EXPECT_EQ(stand->Y, 165) << "the worked example of the stand's stream";
}

// Totals the first n counts of a row.
unsigned Sum(const std::uint32_t* row, int n)
{
    unsigned total = 0;
    for (int i = 0; i < n; ++i)
        total += row[i];
    return total;
}

TEST_F(ModelRun, ADrainedRunEndsWithEveryParticleCaughtOrGone)
{
    const struct {
        Liquid liquid;
        std::int32_t density;
        int hz;
        FlowModel flow;
        DragLaw drag;
    } cases[] = {
        {Liquid::Water, 1300, 50, FlowModel::Stand, DragLaw::Stand},
        {Liquid::Water, 1050, 10, FlowModel::Ideal, DragLaw::Stand},
        {Liquid::Water, 7850, 10, FlowModel::Stand, DragLaw::Standard},
        {Liquid::Glycerin, 1350, 10, FlowModel::Stand, DragLaw::Stand},
        {Liquid::Glycerin, 1350, 10, FlowModel::Ideal, DragLaw::Standard},
        {Liquid::Oil, 7850, 25, FlowModel::Ideal, DragLaw::Stand},
    };
    for (const auto& c : cases) {
        StandSettings s = StartSettings();
        SelectLiquid(s, c.liquid);
        s.particleDensity = c.density;
        s.pumpFrequency = c.hz;
        s.flow = c.flow;
        s.drag = c.drag;
        ASSERT_TRUE(ApplySettings(s));
        // A fresh hook object for each case, so every counter and limit starts at zero. It has to
        // be installed again because it is a new object.
        hooks = SimulatedPasses{};
        hooks.Install();
        // After the feeding passes the run keeps going until the chamber is empty.
        hooks.DrainChamber = true;
        ExecuteRun(hooks);
        SCOPED_TRACE(::testing::Message() << c.hz << " Hz, density " << c.density);
        EXPECT_EQ(hooks.PassesMade, RunPasses()) << "the run feeds as long as ever";
        EXPECT_EQ(hooks.drainsStarted, 1u);
        // Every pass moves a particle u px right, or u px down inside a
        // wall's flow region: out of the chamber within (outlet x + height) / u.
        const double u = 6.0 * c.hz / 50 / 4;
        EXPECT_GT(hooks.DrainPassesMade, 0u);
        EXPECT_LE(hooks.DrainPassesMade, (790 + 300) / u);
        // The chamber must empty before the drain's pass limit is reached.
        EXPECT_LT(hooks.DrainPassesMade, DrainPassLimit());
        // Feeding passes and drain passes each make one pause and one frame.
        EXPECT_EQ(hooks.pauses, hooks.PassesMade + hooks.DrainPassesMade);
        EXPECT_EQ(hooks.frames, hooks.PassesMade + hooks.DrainPassesMade);
        // Nothing is left in flight: every particle made is in a zone.
        unsigned caught = 0;
        for (int k = 1; k <= ZoneCount; ++k)
            caught += Sum(SizeCaught[k], SizeSlots);
        EXPECT_EQ(caught, hooks.ParticlesMade);
        EXPECT_EQ(Sum(SizeMade, SizeSlots), hooks.ParticlesMade);
        for (int size = 0; size < SizeSlots; ++size) {
            unsigned bySize = 0;
            for (int k = 1; k <= ZoneCount; ++k)
                bySize += SizeCaught[k][size];
            EXPECT_EQ(bySize, SizeMade[size]) << "Size " << size;
        }
        // The chart's classes are the sizes' counts by class: a Size s is
        // booked in s/2, halves to even (class 2 holds Sizes 3, 4 and 5).
        for (int k = 1; k <= ZoneCount; ++k)
            for (int cls = 0; cls < 10; ++cls) {
                unsigned expected = 0;
                for (int size = 0; size < 20; ++size) {
                    const int half = size / 2;
                    // Checked by hand: Size 6 → 3, Size 7 → 3.5 rounds to 4, and Size 3 → 1.5
                    // rounds to 2.
                    const int rounded = size % 2 == 0 || half % 2 == 0 ? half : half + 1;
                    if (rounded == cls)
                        expected += SizeCaught[k][size];
                }
                EXPECT_EQ(SizeHistogram[k][cls], expected) << "zone " << k << " class " << cls;
            }
    }
}

TEST_F(ModelRun, AStopEndsTheDrainAndLeavesTheRestInFlight)
{
    hooks.DrainChamber = true;
    // The drain is stopped after three passes, before the chamber can empty.
    hooks.stopDrainAfter = 3;
    ExecuteRun(hooks);
    EXPECT_EQ(hooks.PassesMade, 1501u);
    EXPECT_EQ(hooks.DrainPassesMade, 3u);
    EXPECT_EQ(hooks.listAtEnd, 0) << "the particles left are released";
    unsigned caught = 0;
    for (int k = 1; k <= ZoneCount; ++k)
        caught += Sum(SizeCaught[k], SizeSlots);
    // Some particles were still in flight when the drain stopped, so fewer were caught than made.
    EXPECT_LT(caught, hooks.ParticlesMade);

    // Stopped while feeding, a run does not drain.
    hooks = SimulatedPasses{};
    hooks.Install();
    hooks.DrainChamber = true;
    // A stop at pass 100 comes long before the 1501 feeding passes are done.
    hooks.stopAfter = 100;
    ExecuteRun(hooks);
    EXPECT_EQ(hooks.drainsStarted, 0u);
    EXPECT_EQ(hooks.DrainPassesMade, 0u);
}

// A host that drives the run pass by pass gets the very run ExecuteRun
// makes: the golden noon run, and a drained one with the same tallies.
TEST_F(ModelRun, AStepperDrivenRunIsTheSameRun)
{
    RunStepper run(hooks);
    run.Begin();
    unsigned calls = 0;
    // `Begin`, then `Pass` until it returns false, then `End`: the same order `ExecuteRun`
    // follows.
    while (run.Pass())
        ++calls;
    run.End();
    EXPECT_EQ(calls + 1, 1501u) << "one pass a call, the last one returning false";
    ExpectGoldenNoonRun();

    // Each call replaces and reinstalls the hooks and starts a fresh run. So the two calls
    // compared below do not depend on which one is evaluated first.
    const auto drained = [this](bool stepped) {
        hooks = SimulatedPasses{};
        hooks.Install();
        hooks.DrainChamber = true;
        if (stepped) {
            RunStepper r(hooks);
            r.Begin();
            while (r.Pass()) {
            }
            r.End();
        } else {
            ExecuteRun(hooks);
        }
        std::vector<std::uint32_t> tallies;
        // The first 16 size tallies of each zone, then the pass and frame counts.
        for (int k = 1; k <= ZoneCount; ++k)
            tallies.insert(tallies.end(), SizeCaught[k], SizeCaught[k] + 16);
        tallies.push_back(hooks.PassesMade);
        tallies.push_back(hooks.DrainPassesMade);
        tallies.push_back(hooks.frames);
        return tallies;
    };
    EXPECT_EQ(drained(true), drained(false));
}

// An error inside a pass ends the passes; End still frees, restores and
// hands over, then raises it.
TEST_F(ModelRun, AStepperRaisesAFailureAtItsEnd)
{
    struct FailingFrame : SimulatedPasses {
        void Frame() override
        {
            // The frame of the fifth pass throws. `Pass` returns true five times, and the sixth
            // call, which reports the failure, returns false.
            if (PassesMade == 5)
                throw std::runtime_error("frame");
        }
    } failing;
    failing.Install();
    RunStepper run(failing);
    run.Begin();
    unsigned calls = 0;
    while (run.Pass())
        ++calls;
    EXPECT_EQ(calls, 5u);
    EXPECT_FALSE(run.Pass()) << "over stays over";
    // The error caught during the passes is raised only here, after the list is freed and the flow
    // restored.
    EXPECT_THROW(run.End(), std::runtime_error);
    EXPECT_EQ(failing.listAtEnd, 0);
    EXPECT_EQ(FlowSpeed, NominalFlowSpeed);
}

} // namespace
