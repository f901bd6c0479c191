#pragma once
// Settling velocity of a sphere in the liquid: Stokes law below a fixed
// Archimedes number, a transitional Re(Ar) correlation above it.

namespace kvarnel {

/// Archimedes number of a sphere of diameter d (m) in the liquid.
double ArchimedesNumber(double d);

/// Settling displacement in pixels per model step (downward) of a sphere of
/// half-diameter r (m).
float SettlingStep(double r);

/// Ar below which the Stokes law applies.
inline constexpr double RegimeThreshold = 3.6;

} // namespace kvarnel
