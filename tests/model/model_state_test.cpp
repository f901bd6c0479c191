// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelFixture.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace kvarnel;
using kvarnel::testing::ModelFixture;

namespace {

class ModelState : public ModelFixture {};

TEST_F(ModelState, StartValuesFollowTheUtcMillisecond)
{
    struct Case {
        TimeOfDay t;
        int y;
        int size;
    };
    // Start values depend only on the fixture's time of day. At midnight the particle enters at y
    // 60 with Size 0.
    const Case cases[] = {
        {{0, 0, 0, 0}, 60, 0},
        {{12, 0, 0, 0}, 71, 6},
        {{12, 0, 0, 1}, 72, 3},
    };
    for (const auto& c : cases) {
        // `AddParticle` takes its start values from this clock.
        now = c.t;
        AddParticle();
        const Particle* p = ParticleCursor;
        EXPECT_EQ(p->X, 8);
        EXPECT_EQ(p->XPos, 8.0f);
        EXPECT_EQ(p->Y, c.y);
        EXPECT_EQ(p->YPos, static_cast<float>(c.y));
        EXPECT_EQ(p->Size, c.size);
        // Only Y and Size vary with the clock. X, XPos and Color are the same for every particle.
        EXPECT_EQ(p->Color, ParticleColor);
    }
}

TEST_F(ModelState, SameMillisecondGivesSamePair)
{
    // Two particles made in the same millisecond get identical values.
    SetTime(23, 59, 59, 999);
    AddParticle();
    AddParticle();
    EXPECT_EQ(ParticleHead->Y, ParticleTail->Y);
    EXPECT_EQ(ParticleHead->Size, ParticleTail->Size);
}

TEST_F(ModelState, RandomBelowStaysInRange)
{
    // The largest seed steps to 2^32 - 134775812, whose share of 30 is
    // 29.06: the top of the range, never 30 itself.
    RandomSeed = 0xFFFFFFFFu;
    EXPECT_EQ(RandomBelow(30), 29u);
    // 1000 draws in a row from that seed must all stay below 30 and must reach both 0 and 29.
    bool low = false, high = false;
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t v = RandomBelow(30);
        EXPECT_LT(v, 30u);
        low = low || v == 0;
        high = high || v == 29;
    }
    EXPECT_TRUE(low && high) << "the draws reach both ends of the range";
}

TEST_F(ModelState, GeometryAndEmptyHoppers)
{
    EXPECT_EQ(Partitions[1].Top, 155);
    EXPECT_EQ(Partitions[3].X, 780);
    EXPECT_EQ(Hoppers[2].Left, 294);
    EXPECT_EQ(Hoppers[3].Right, 786);
    // Hoppers 1 to 3 all share the same top and start out empty.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(Hoppers[k].Top, 286);
        EXPECT_EQ(Hoppers[k].Height, 0);
    }
}

// Walks the list from the head and checks each node's Prev against the node before it, then checks
// that the tail is the last node reached. It returns the order it found.
std::vector<Particle*> Walk()
{
    std::vector<Particle*> v;
    Particle* prev = nullptr;
    for (Particle* p = ParticleHead; p; p = p->Next) {
        EXPECT_EQ(p->Prev, prev);
        prev = p;
        v.push_back(p);
    }
    EXPECT_EQ(ParticleTail, prev);
    return v;
}

TEST_F(ModelState, ListOperations)
{
    // The first add makes one node, which is head, tail and cursor at once. Each later add goes on
    // at the tail and moves the cursor to it.
    AddParticle();
    Particle* a = ParticleCursor;
    EXPECT_EQ(ParticleHead, a);
    EXPECT_EQ(ParticleTail, a);
    EXPECT_EQ(a->Prev, nullptr);
    EXPECT_EQ(a->Next, nullptr);

    AddParticle();
    Particle* b = ParticleCursor;
    AddParticle();
    Particle* c = ParticleCursor;
    AddParticle();
    Particle* d = ParticleCursor;
    EXPECT_EQ(Walk(), (std::vector<Particle*>{a, b, c, d}));

    // `RemoveParticle` unlinks whichever node the cursor points at. Inner, head, tail and only
    // node are each tried.
    ParticleCursor = b; // inner
    RemoveParticle();
    EXPECT_EQ(Walk(), (std::vector<Particle*>{a, c, d}));
    ParticleCursor = a; // head
    RemoveParticle();
    EXPECT_EQ(Walk(), (std::vector<Particle*>{c, d}));
    ParticleCursor = d; // tail
    RemoveParticle();
    EXPECT_EQ(Walk(), (std::vector<Particle*>{c}));
    ParticleCursor = c; // only
    RemoveParticle();
    EXPECT_EQ(ParticleHead, nullptr);
    EXPECT_EQ(ParticleTail, nullptr);
}

TEST_F(ModelState, FreeParticlesEmptiesTheList)
{
    for (int i = 0; i < 5; ++i)
        AddParticle();
    FreeParticles();
    EXPECT_EQ(ParticleHead, nullptr);
    EXPECT_EQ(ParticleTail, nullptr);
    EXPECT_EQ(ParticleCursor, nullptr);
    // On an empty list there is nothing to free, but the cursor is still cleared.
    FreeParticles(); // empty list: nothing but the cursor
    EXPECT_EQ(ParticleCursor, nullptr);
}

TEST_F(ModelState, FailedAllocationLeavesListWhole)
{
    struct Failing : ModelObserver {
        void BeforeAllocate() override { throw std::bad_alloc(); }
    } failing;
    AddParticle();
    Particle* only = ParticleCursor;
    SetModelObserver(&failing);
    // The observer throws before anything is allocated. So the list keeps its one node and the
    // cursor does not move.
    EXPECT_THROW(AddParticle(), std::bad_alloc);
    EXPECT_EQ(ParticleCursor, only);
    EXPECT_EQ(ListLength(), 1);
}

TEST_F(ModelState, TimeOfDayWrapsIntoOneDay)
{
    struct Case {
        std::int64_t ms;
        TimeOfDay t;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}},          {86'399'999, {23, 59, 59, 999}},
        {86'400'000, {0, 0, 0, 0}}, {2 * 86'400'000 + 43'210'005, {12, 0, 10, 5}},
        {-1, {23, 59, 59, 999}},    {-86'400'000, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const TimeOfDay t = utc::TimeOfDayFromMs(c.ms);
        EXPECT_EQ(t.Hour, c.t.Hour) << c.ms;
        EXPECT_EQ(t.Minute, c.t.Minute) << c.ms;
        EXPECT_EQ(t.Second, c.t.Second) << c.ms;
        EXPECT_EQ(t.Millisecond, c.t.Millisecond) << c.ms;
        // The modulo is normalised so negative times work too: (−1 % 86,400,000 + 86,400,000) %
        // 86,400,000 = 86,399,999.
        EXPECT_EQ(utc::MsOfDay(t), (c.ms % utc::MsPerDay + utc::MsPerDay) % utc::MsPerDay) << c.ms;
    }
    constexpr auto Max = std::numeric_limits<std::uint64_t>::max();
    // A time just before midnight must wrap to 0. Even the largest 64-bit arguments must give a
    // pinned value within the day.
    EXPECT_EQ(utc::AdvanceMs(86'399'995, 1, 5), 0);
    EXPECT_EQ(utc::AdvanceMs(123, Max, Max), 16'308'348);
}

TEST_F(ModelState, SizeClassesFollowSizeRange)
{
    const char* const labels[] = {"<4", "4", "8", "12", "16", "20", "24", "28", "32"};
    ASSERT_EQ(SizeClassCount(), std::size(labels));
    for (unsigned c = 0; c < std::size(labels); ++c)
        EXPECT_EQ(SizeClassLabel(c), labels[c]) << "class " << c;

    // One class per SizeClassWidth of the range, rounded half to even, and
    // class 0 besides.
    const std::pair<std::uint8_t, unsigned> counts[] = {{4, 3}, {5, 3}, {7, 5}, {13, 7}, {14, 8}, {15, 9}};
    for (const auto& [range, count] : counts) {
        SizeRange = range;
        EXPECT_EQ(SizeClassCount(), count) << "SizeRange " << int{range};
    }
}

TEST_F(ModelState, StateScopeGivesTheStateBack)
{
    struct Quiet : ModelObserver {
    } outerObserver;
    AddParticle();
    AddParticle();
    Particle* const head = ParticleHead;
    Particle* const tail = ParticleTail;
    // Every field of the state, set to a value no start-up gives it.
    const auto setOuter = [] {
        FlowSpeed = 2.0f;
        RunSteps = 10;
        LiquidViscosity = 0.5f;
        LiquidDensity = 900;
        ParticleDensity = 2000;
        SizeRange = 12;
        PumpFrequency = 20;
        ChamberFlow = FlowModel::Ideal;
        SettlingDrag = DragLaw::Standard;
        InletTop = 61;
        RandomSeed = 42;
        ZoneMass[2] = 77;
        ZoneSizeCubes[3] = 123;
        SizeHistogram[4][3] = 5;
        SizeCaught[2][5] = 4;
        SizeMade[7] = 3;
        Hoppers[1].Top = 200;
        Hoppers[2].Height = 7;
        Hoppers[3].Left = 9;
        Hoppers[3].Right = 11;
        Partitions[2].X = 1;
        Partitions[1].Top = 2;
    };
    const auto expectOuter = [] {
        EXPECT_EQ(FlowSpeed, 2.0f);
        EXPECT_EQ(RunSteps, 10);
        EXPECT_EQ(LiquidViscosity, 0.5f);
        EXPECT_EQ(LiquidDensity, 900);
        EXPECT_EQ(ParticleDensity, 2000);
        EXPECT_EQ(SizeRange, 12);
        EXPECT_EQ(PumpFrequency, 20);
        EXPECT_EQ(ChamberFlow, FlowModel::Ideal);
        EXPECT_EQ(SettlingDrag, DragLaw::Standard);
        EXPECT_EQ(InletTop, 61);
        EXPECT_EQ(RandomSeed, 42u);
        EXPECT_EQ(ZoneMass[2], 77);
        EXPECT_EQ(ZoneSizeCubes[3], 123);
        EXPECT_EQ(SizeHistogram[4][3], 5);
        EXPECT_EQ(SizeCaught[2][5], 4u);
        EXPECT_EQ(SizeMade[7], 3u);
        EXPECT_EQ(Hoppers[1].Top, 200);
        EXPECT_EQ(Hoppers[2].Height, 7);
        EXPECT_EQ(Hoppers[3].Left, 9);
        EXPECT_EQ(Hoppers[3].Right, 11);
        EXPECT_EQ(Partitions[2].X, 1);
        EXPECT_EQ(Partitions[1].Top, 2);
    };
    setOuter();
    SetModelObserver(&outerObserver);
    {
        // A default scope sets the outer list aside and starts from the start values with no
        // observer.
        const ModelStateScope scope;
        EXPECT_EQ(ParticleHead, nullptr) << "the list found is set aside";
        EXPECT_EQ(FlowSpeed, NominalFlowSpeed);
        EXPECT_EQ(RunPasses(), 1501u);
        EXPECT_EQ(ZoneMass[2], 0);
        EXPECT_EQ(ZoneSizeCubes[3], 0);
        EXPECT_EQ(SizeCaught[2][5], 0u);
        EXPECT_EQ(SizeMade[7], 0u);
        EXPECT_EQ(Hoppers[1].Top, HopperFloor);
        EXPECT_EQ(Partitions[2].X, 540);
        EXPECT_EQ(CurrentModelObserver(), nullptr);
        // Three particles added and fields changed inside the scope. None of this may reach the
        // outer state.
        for (int i = 0; i < 3; ++i)
            AddParticle();
        FlowSpeed = 3.0f;
        SizeRange = 4;
        SizeHistogram[4][3] = 9;
        ZoneSizeCubes[3] = 8;
        SizeCaught[2][5] = 1;
    }
    EXPECT_EQ(ParticleHead, head);
    EXPECT_EQ(ParticleTail, tail);
    // The outer list is back with just its two nodes, so the scope did not join its particles onto
    // it.
    EXPECT_EQ(ListLength(), 2);
    expectOuter();
    EXPECT_EQ(CurrentModelObserver(), &outerObserver);
    {
        // Borrowed as found and changed everywhere, it still gives it all back.
        const ModelStateScope scope(ModelStart::AsFound);
        InitChamberGeometry();
        SetModelParameters();
        ResetZoneCounters();
    }
    expectOuter();
    {
        const ModelStateScope scope(ModelStart::AsFound);
        EXPECT_EQ(ParticleHead, nullptr);
        EXPECT_EQ(FlowSpeed, 2.0f);
        EXPECT_EQ(CurrentModelObserver(), &outerObserver);
    }
    now = {1, 2, 3, 4};
    ReseedFromClock();
    // 1 × 3,600,000 + 2 × 60,000 + 3 × 1000 + 4 = 3,723,004, the millisecond of the day.
    EXPECT_EQ(RandomSeed, 3'723'004u) << "the fixture's clock is back in place";
    // The outer observer is a local that goes away with this test, so it is unset here.
    SetModelObserver(nullptr);
}

} // namespace
