// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Particles and sediment put where a test or a measurement wants them.
#include "ModelState.h"

#include <cstdint>

namespace kvarnel::testing {

/// A particle added to the list and placed at (x, y); the cursor is left on it.
Particle* PlaceParticle(unsigned size, int x, int y);

/// `count` particles spread over the chamber from a fixed seed, each where
/// the model could have left it: inside the band, above the hopper floors.
/// The list is emptied first.
void PlaceParticles(int count, std::uint32_t seed);

/// Sediment as a run leaves it midway, so that the three hoppers show some.
void PlaceSediment();

} // namespace kvarnel::testing
