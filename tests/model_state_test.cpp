/*
 * Tests the model's particle list and start-up state through a fixture that installs a UTC clock
 * the test moves and scopes the model state. A new particle takes its start row and size from the
 * clock reading, so tests set the time before AddParticle. The list tests walk the Next and Prev
 * links against ParticleHead and ParticleTail. They do this after adds, after removals through
 * ParticleCursor, after FreeParticles and after an allocation that throws.
 */
#include "model_fixture.h"

#include <vector>

using namespace kvarnel;
using kvarnel::testing::ModelFixture;

namespace {

// An empty subclass, so the tests below share the fixture under the ModelState name.
class ModelState : public ModelFixture {};

// X is always 8, while the start row and size vary with the clock: 12:00:00.000 gives row 71 and
// size 6, and one millisecond later gives row 72 and size 3.
TEST_F(ModelState, StartValuesFollowTheUtcMillisecond)
{
    struct Case {
        TimeOfDay t;
        int y;
        int size;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 60, 0},
        {{12, 0, 0, 0}, 71, 6},
        {{12, 0, 0, 1}, 72, 3},
    };
    for (const auto& c : cases) {
        now = c.t;
        AddParticle();
        const Particle* p = ParticleCursor;
        EXPECT_EQ(p->X, 8);
        EXPECT_EQ(p->XPos, 8.0f);
        EXPECT_EQ(p->Y, c.y);
        EXPECT_EQ(p->YPos, static_cast<float>(c.y));
        EXPECT_EQ(p->Size, c.size);
        EXPECT_EQ(p->Color, ParticleColor);
    }
}

// Two adds at the same clock reading get the same start row and size.
TEST_F(ModelState, SameMillisecondGivesSamePair)
{
    SetTime(23, 59, 59, 999);
    AddParticle();
    AddParticle();
    EXPECT_EQ(ParticleHead->Y, ParticleTail->Y);
    EXPECT_EQ(ParticleHead->Size, ParticleTail->Size);
}

// Even with the seed at its largest 32-bit value, results stay below the bound, and a bound of 1
// can only give 0.
TEST_F(ModelState, RandomBelowStaysInRange)
{
    RandomSeed = 0xFFFFFFFFu;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_LT(RandomBelow(30), 30u);
        EXPECT_LT(RandomBelow(1), 1u);
    }
}

// All three hoppers start empty, at Top 286 and Height 0. Captures raise them from there.
TEST_F(ModelState, GeometryAndEmptyHoppers)
{
    EXPECT_EQ(Partitions[1].Top, 155);
    EXPECT_EQ(Partitions[3].X, 780);
    EXPECT_EQ(Hoppers[2].Left, 294);
    EXPECT_EQ(Hoppers[3].Right, 786);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(Hoppers[k].Top, 286);
        EXPECT_EQ(Hoppers[k].Height, 0);
    }
}

// Walks the list forward and checks that each Prev points at the node before it and that
// ParticleTail is the last node. It returns the nodes in list order.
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

// Removing an inner node, the head, the tail and then the only node must each leave both link
// directions whole, ending with an empty list.
TEST_F(ModelState, ListOperations)
{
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

    // RemoveParticle removes the node under ParticleCursor, so the cursor is set first each time.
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

// FreeParticles clears the head, tail and cursor. A second call on the empty list must also leave
// the cursor null.
TEST_F(ModelState, FreeParticlesEmptiesTheList)
{
    for (int i = 0; i < 5; ++i)
        AddParticle();
    FreeParticles();
    EXPECT_EQ(ParticleHead, nullptr);
    EXPECT_EQ(ParticleTail, nullptr);
    EXPECT_EQ(ParticleCursor, nullptr);
    FreeParticles(); // empty list: nothing but the cursor
    EXPECT_EQ(ParticleCursor, nullptr);
}

// An observer throws bad_alloc before allocation. AddParticle passes the exception on and leaves
// the cursor and the one-node list as they were.
TEST_F(ModelState, FailedAllocationLeavesListWhole)
{
    struct Failing : ModelObserver {
        void BeforeAllocate() override { throw std::bad_alloc(); }
    } failing;
    AddParticle();
    Particle* only = ParticleCursor;
    SetModelObserver(&failing);
    EXPECT_THROW(AddParticle(), std::bad_alloc);
    EXPECT_EQ(ParticleCursor, only);
    EXPECT_EQ(ListLength(), 1);
}

} // namespace
