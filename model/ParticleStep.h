#pragma once
// One model step of one particle: flow regions, capture tests, free motion.
#include "ModelState.h"

#include <cstdint>

namespace kvarnel {

/// Settling per step (pixels) for a particle of the given Size.
float DescentStep(unsigned size);
/// Extra reach (pixels) of the hopper sediment test for the given Size.
std::uint8_t CaptureMargin(unsigned size);

/// Advances p by one step or catches it. ParticleCursor must designate p;
/// take p->Next before the call, since a caught particle is released.
void StepParticle(Particle* p);

/// Books p into zone k (1..4): mass, sediment and size class.
void CaptureParticle(int k, const Particle* p);

} // namespace kvarnel
