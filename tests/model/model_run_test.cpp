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

constexpr std::int64_t Noon = 12LL * 3'600'000;

// The simulator's clock from noon, counting what the run asks of its hooks.
struct SimulatedPasses : SimulatedClock {
    SimulatedPasses() : SimulatedClock(Noon) {}
    unsigned pauses = 0, frames = 0;
    unsigned stopAfter = 0; // 0: never
    float flowDuringRun = 0;
    int listAtEnd = -1;

    void BeginPass(unsigned pass) override
    {
        SimulatedClock::BeginPass(pass);
        flowDuringRun = FlowSpeed;
    }
    void Pause() override { ++pauses; }
    void Frame() override { ++frames; }
    bool Terminated() override { return stopAfter != 0 && PassesMade >= stopAfter; }
    void RunEnded() override { listAtEnd = ParticleHead == nullptr ? 0 : 1; }
};

class ModelRun : public ModelFixture {
protected:
    SimulatedPasses hooks;
    void SetUp() override
    {
        ModelFixture::SetUp();
        hooks.Install();
    }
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
    EXPECT_EQ(hooks.pauses, 1501u);
    EXPECT_EQ(hooks.frames, 1501u);
    EXPECT_EQ(hooks.flowDuringRun, 1.5f);
    EXPECT_EQ(FlowSpeed, 6.0f);
    EXPECT_EQ(hooks.listAtEnd, 0);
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
    StandSettings other = StartSettings();
    SelectLiquid(other, Liquid::Glycerin);
    StepParticleDensity(other, +1);
    StepPumpFrequency(other, -1);
    ASSERT_TRUE(ApplySettings(other));
    hooks.stopAfter = 50;
    ExecuteRun(hooks);

    ASSERT_TRUE(ApplySettings(StartSettings()));
    hooks.stopAfter = 0;
    hooks.pauses = hooks.frames = 0;
    hooks.Restart(Noon);
    ExecuteRun(hooks);
    ExpectGoldenNoonRun();
}

TEST_F(ModelRun, GlycerinCatchesNothingInHopperOne)
{
    ExecuteRun(hooks);
    const int waterOutlet = Caught(4);

    StandSettings glycerin = StartSettings();
    SelectLiquid(glycerin, Liquid::Glycerin);
    ASSERT_TRUE(ApplySettings(glycerin));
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
            if (--left < 0)
                throw std::bad_alloc();
        }
    } failAt(5); // the opening pair and three spawns succeed
    SetModelObserver(&failAt);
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
    const auto lone = TraceLoneParticle(0, 60, 10000);
    ASSERT_TRUE(lone.has_value());
    EXPECT_EQ(lone->Zone, 4);
    EXPECT_EQ(lone->Y, 60);
    ASSERT_TRUE(ApplySettings(StartSettings()));
    const auto stand = TraceLoneParticle(0, 60, 10000);
    ASSERT_TRUE(stand.has_value());
    EXPECT_EQ(stand->Y, 165) << "the worked example of the stand's stream";
}

} // namespace
