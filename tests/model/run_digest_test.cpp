// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelFixture.h"

#include "RunDigest.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace kvarnel;
using kvarnel::testing::ModelFixture;
using kvarnel::testing::PlaceParticle;
using kvarnel::testing::PlaceParticles;

namespace {

using RunDigest = ModelFixture;

// The bytes in the comment below show the field layout: X and Y as little-endian 16-bit values,
// XPos and YPos as little-endian IEEE floats, then Size in 16 bits.
TEST_F(RunDigest, FollowsTheDocumentedBytes)
{
    EXPECT_EQ(ParticleListDigest(), 0xcbf29ce484222325ull) << "the empty list is the offset basis";
    Particle* p = PlaceParticle(5, 0x0102, 0x0304);
    p->XPos = 1.0f;
    p->YPos = -2.0f;
    // FNV-1a-64 of 02 01 04 03 00 00 80 3f 00 00 00 c0 05 00, worked out apart
    // from the model.
    EXPECT_EQ(ParticleListDigest(), 0x54ae6d1197ba0481ull);
    // DigestHex gives sixteen lowercase hex digits, padded on the left with zeros.
    EXPECT_EQ(DigestHex(0x54ae6d1197ba0481ull), "54ae6d1197ba0481");
    EXPECT_EQ(DigestHex(0x1f), "000000000000001f");
}

// Digesting the same list twice, or a list built again by the same PlaceParticles call, gives the
// same value.
TEST_F(RunDigest, EqualListsGiveEqualDigests)
{
    PlaceParticles(40, 7);
    const std::uint64_t first = ParticleListDigest();
    EXPECT_EQ(ParticleListDigest(), first);
    PlaceParticles(40, 7);
    EXPECT_EQ(ParticleListDigest(), first);
}

// Each of seven single-field changes to the 21st of 40 particles must change the digest. The
// one-ulp cases show that the exact float bits are hashed, not rounded positions.
TEST_F(RunDigest, AnyChangeOfOneParticleChangesIt)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::function<void(Particle&)> change;
    } cases[] = {
        {"XPos one ulp up", [&](Particle& p) { p.XPos = std::nextafter(p.XPos, inf); }},
        {"XPos one ulp down", [&](Particle& p) { p.XPos = std::nextafter(p.XPos, -inf); }},
        {"YPos one ulp up", [&](Particle& p) { p.YPos = std::nextafter(p.YPos, inf); }},
        {"YPos one ulp down", [&](Particle& p) { p.YPos = std::nextafter(p.YPos, -inf); }},
        {"X", [](Particle& p) { ++p.X; }},
        {"Y", [](Particle& p) { ++p.Y; }},
        {"Size", [](Particle& p) { ++p.Size; }},
    };
    for (const auto& c : cases) {
        PlaceParticles(40, 7);
        // Twenty Next links from the head reach the 21st particle.
        Particle* middle = ParticleHead;
        for (int i = 0; i < 20; ++i)
            middle = middle->Next;
        const std::uint64_t before = ParticleListDigest();
        c.change(*middle);
        EXPECT_NE(ParticleListDigest(), before) << c.name;
    }
}

// The same two particles in the opposite order give a different digest. FreeParticles empties the
// list between the two builds.
TEST_F(RunDigest, ReadsTheListInItsOrder)
{
    PlaceParticle(3, 100, 100);
    PlaceParticle(4, 200, 120);
    const std::uint64_t forward = ParticleListDigest();
    FreeParticles();
    PlaceParticle(4, 200, 120);
    PlaceParticle(3, 100, 100);
    EXPECT_NE(ParticleListDigest(), forward);
}

} // namespace
