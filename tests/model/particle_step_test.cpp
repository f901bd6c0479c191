// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelFixture.h"

#include "ParticleStep.h"
#include "Trace.h"

#include <vector>

using namespace kvarnel;
using kvarnel::testing::ModelFixture;
using kvarnel::testing::PlaceParticle;

namespace {

// Fixture for the stepping tests: it runs the shared model set-up and then sets FlowSpeed to 1.5,
// so every expected coordinate below holds only at that flow speed.
class ParticleStep : public ModelFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the FlowSpeed written next is the last value set before
        // each test.
        ModelFixture::SetUp();
        FlowSpeed = 1.5f;
    }
};

// Each case traces one particle of the given size from the given start row, allowing up to 10000
// steps. It expects the particle to end in the given zone, at the given step and position.
// Afterwards the list must be empty and FlowSpeed still 1.5.
TEST_F(ParticleStep, LoneParticleHistories)
{
    struct Case {
        unsigned size, y;
        int zone;
        unsigned step;
        int x, yAt;
    };
    const Case cases[] = {
        {14, 60, 1, 183, 269, 202},
        {7, 89, 2, 355, 536, 215},
        {3, 70, 2, 389, 540, 169},
        {0, 60, 4, 567, 791, 165},
    };
    for (const auto& c : cases) {
        const auto got = TraceLoneParticle(c.size, c.y, 10000);
        // An empty result stops the case here, because the field checks below would read through
        // an empty optional.
        ASSERT_TRUE(got.has_value()) << "size " << c.size;
        EXPECT_EQ(got->Zone, c.zone) << "size " << c.size;
        EXPECT_EQ(got->Step, c.step) << "size " << c.size;
        EXPECT_EQ(got->X, c.x) << "size " << c.size;
        EXPECT_EQ(got->Y, c.yAt) << "size " << c.size;
    }
    // Tracing leaves no particle behind in the list and does not change the fixture's flow speed.
    EXPECT_EQ(ParticleHead, nullptr);
    EXPECT_EQ(FlowSpeed, 1.5f);
}

// Records every step of a size-14 particle started on row 60, with at most 40 steps. At 1.5 per
// step, XPos lands on half values every other step: 9.5 rounds to 10, 12.5 to 12 and 15.5 to 16,
// each tie going to the even integer.
TEST_F(ParticleStep, FreeMotionRoundsTiesToEvenAndSettlesPastForty)
{
    std::vector<TraceStep> steps;
    TraceLoneParticle(14, 60, 40, [&](const TraceStep& s) { steps.push_back(s); });
    // At least 37 steps must be recorded, because steps[36] is read below.
    ASSERT_GE(steps.size(), 37u);
    const int xs[] = {10, 11, 12, 14, 16, 17, 18, 20, 22, 23, 24, 26, 28};
    for (size_t i = 0; i < std::size(xs); ++i)
        EXPECT_EQ(steps[i].X, xs[i]) << "step " << i + 1;
    // Step 1 at 9.5 and step 21 at 39.5 fit a start at X 8 plus 1.5 per step, with Y held at 60 up
    // to and including XPos 39.5.
    EXPECT_EQ(steps[0].XPos, 9.5f);
    EXPECT_EQ(steps[20].XPos, 39.5f);
    EXPECT_EQ(steps[20].YPos, 60.0f);
    // At XPos 41, past forty, YPos first gains about 0.8389, the size-14 descent step from the
    // settling law tests, and Y rounds up to 61.
    EXPECT_EQ(steps[21].XPos, 41.0f);
    EXPECT_EQ(steps[21].YPos, 60.83885955810547f);
    EXPECT_EQ(steps[21].Y, 61);
    // Rule A, once, on step 37.
    EXPECT_EQ(steps[36].XPos, 63.5f);
    // Step 37 is at 8 + 37·1.5 = 63.5. YPos 74.92 rounds to Y 75.
    EXPECT_EQ(steps[36].YPos, 74.9217529296875f);
    EXPECT_EQ(steps[36].Y, 75);
}

// X 297 lies inside partition 1's window (2·297 ≤ 2·297 + 0) and also right of hopper 2's left
// edge at 294. The capture is counted in zone 1 alone, so the partition test comes first.
TEST_F(ParticleStep, PartitionsAreTestedBeforeHoppers)
{
    Particle* p = PlaceParticle(0, 297, 287);
    StepParticle(p);
    EXPECT_EQ(SizeHistogram[1][0], 1);
    EXPECT_EQ(SizeHistogram[2][0], 0);
    EXPECT_EQ(ParticleHead, nullptr);
}

// For size 13 the upper bound is 2x ≤ 2·297 + 13 = 607. X 303 (606) is captured into class 6,
// while X 304 (608) is not.
TEST_F(ParticleStep, PartitionUpperBoundCountsTheHalf)
{
    Particle* p = PlaceParticle(13, 303, 200);
    StepParticle(p);
    EXPECT_EQ(SizeHistogram[1][6], 1);

    p = PlaceParticle(13, 304, 200);
    StepParticle(p);
    EXPECT_EQ(ParticleHead, p) << "X 304 is past partition 1 for Size 13";
    // ZoneMass[1] holds only the first particle's size 13, because the second particle was not
    // captured.
    EXPECT_EQ(ZoneMass[1], 13);
}

// Checks the window edges of partition 1 for each size and carry. The lower edge for size 13 with
// carry 2 is 280 − 13 − 2 + 5 = 270, and with carry 0 it is 272.
TEST_F(ParticleStep, PartitionWindowBounds)
{
    struct Case {
        int x, y, size, carry;
        bool in;
    };
    // Wall 1: top 155, x 280.
    const Case cases[] = {
        {270, 200, 13, 2, true}, {269, 200, 13, 2, false}, // x >= 280 - s - carry + 5
        {272, 200, 13, 0, true}, {271, 200, 13, 0, false},
        {303, 200, 13, 2, true}, {304, 200, 13, 2, false}, // 2x <= 2 * 297 + s
        {297, 200, 0, 2, true},  {298, 200, 0, 2, false},
        {290, 155, 0, 2, true},  {290, 154, 0, 2, false}, // at or below the top
    };
    for (const auto& c : cases)
        EXPECT_EQ(InPartitionWindow(Partitions[1], c.x, c.y, c.size, c.carry), c.in)
            << "x " << c.x << " y " << c.y << " size " << c.size << " carry " << c.carry;

    // FlowCarry rounds the flow speed half to even: 1.5 and 2.5 both give 2, and 0.5 gives 0.
    const std::pair<float, int> carries[] = {{1.5f, 2}, {2.5f, 2}, {0.5f, 0}, {6.0f, 6}};
    for (const auto& [flow, carry] : carries)
        EXPECT_EQ(FlowCarry(flow), carry) << "flow " << flow;
}

// Moves a particle far right of the partitions. Above row 75 a step moves XPos and YPos both by
// 1.5. Between rows 75 and 99 only YPos grows by 1.5.
TEST_F(ParticleStep, FlowRegionsFarBeyondThePartitions)
{
    // Rule A anywhere right of s + 46 while Y < 75: diagonal.
    Particle* p = PlaceParticle(0, 700, 70);
    StepParticle(p);
    EXPECT_EQ(p->XPos, 701.5f);
    EXPECT_EQ(p->YPos, 71.5f);
    // 75 <= Y < 99 right of s + 70: straight down.
    p->X = 700;
    p->Y = 80;
    p->XPos = 700.0f;
    p->YPos = 80.0f;
    StepParticle(p);
    EXPECT_EQ(p->XPos, 700.0f);
    EXPECT_EQ(p->YPos, 81.5f);
}

// Capture adds the size to ZoneMass. Mass 103 gives hopper 1 Top 285 and Height 1, while mass 99
// leaves hopper 2 at its empty Top 286 and Height 0.
TEST_F(ParticleStep, CaptureBookkeeping)
{
    ZoneMass[1] = 90;
    Particle p{};
    p.Size = 13;
    CaptureParticle(1, &p);
    EXPECT_EQ(ZoneMass[1], 103);
    EXPECT_EQ(Hoppers[1].Top, 285);
    EXPECT_EQ(Hoppers[1].Height, 1);
    EXPECT_EQ(SizeHistogram[1][6], 1);

    ZoneMass[2] = 99;
    p.Size = 0;
    CaptureParticle(2, &p);
    EXPECT_EQ(Hoppers[2].Top, 286);
    EXPECT_EQ(Hoppers[2].Height, 0);

    // Size to class: sizes 0–1 go to 0, 2 to 1, 3–5 to 2, 6 to 3, 7–9 to 4, 10 to 5, 11–13 to 6,
    // and 14 to 7.
    const int classOf[15] = {0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 6, 6, 7};
    for (int s = 0; s < 15; ++s) {
        // Counters are reset on each pass, so each size's histogram cell must read exactly 1.
        ResetZoneCounters();
        p.Size = static_cast<std::uint16_t>(s);
        CaptureParticle(3, &p);
        EXPECT_EQ(SizeHistogram[3][classOf[s]], 1) << "size " << s;
    }
}

// The first particle's capture raises hopper 1 to Top 186. The second particle at Y 187 is then
// caught within the same pass. Each StepParticle call is preceded by pointing ParticleCursor at
// the particle being stepped.
TEST_F(ParticleStep, LaterParticlesSeeTheNewSedimentAtOnce)
{
    ZoneMass[1] = 9990; // Top 187 after one more Size 10
    Particle* first = PlaceParticle(10, 150, 280);
    Particle* second = PlaceParticle(0, 150, 187);
    ParticleCursor = first;
    StepParticle(first);
    EXPECT_EQ(Hoppers[1].Top, 186);
    ParticleCursor = second;
    StepParticle(second);
    EXPECT_EQ(ParticleHead, nullptr) << "Y 187 is caught only by the raised sediment";
}

} // namespace
