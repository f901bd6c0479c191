// SPDX-License-Identifier: GPL-3.0-or-later
#include "Particles.h"

#include <algorithm>
#include <random>

namespace kvarnel::testing {

Particle* PlaceParticle(unsigned size, int x, int y)
{
    // AddParticle leaves ParticleCursor on the new particle, which is the one filled in here.
    AddParticle();
    Particle* p = ParticleCursor;
    p->Size = static_cast<std::uint16_t>(size);
    p->X = static_cast<std::uint16_t>(x);
    p->Y = static_cast<std::uint16_t>(y);
    // The float positions match the integer ones, so the particle starts exactly on its pixel.
    p->XPos = static_cast<float>(x);
    p->YPos = static_cast<float>(y);
    return p;
}

void PlaceParticles(int count, std::uint32_t seed)
{
    FreeParticles();
    // The same seed gives the same placements with the same standard library.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> sizes(0, 14), xs(8, 789), ys(60, 285);
    for (int i = 0; i < count; ++i) {
        // Size, x and y are drawn in this order; changing the order changes every placement for a
        // seed.
        const int size = sizes(gen);
        const int x = xs(gen);
        // The particle's bottom, y + size, never reaches below HopperFloor: for size 14, y is at
        // most HopperFloor − 14.
        const int y = std::min(ys(gen), HopperFloor - size);
        PlaceParticle(static_cast<unsigned>(size), x, y);
    }
}

void PlaceSediment()
{
    // Index 0 is unused; only hoppers 1 to 3 are set, each Top being HopperFloor minus its height,
    // so height 60 gives HopperFloor − 60.
    const std::uint16_t heights[4] = {0, 60, 25, 8};
    for (int k = 1; k <= 3; ++k) {
        Hoppers[k].Height = heights[k];
        Hoppers[k].Top = static_cast<std::uint16_t>(HopperFloor - heights[k]);
    }
}

} // namespace kvarnel::testing
