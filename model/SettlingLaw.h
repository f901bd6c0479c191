// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settling velocity of a sphere in the liquid: Stokes law below a fixed
// Archimedes number, a transitional Re(Ar) correlation above it.

#include "ModelState.h"

namespace kvarnel {

// ---- From Size to metres ------------------------------------------------------
/// A particle's half-diameter per pixel of Size, in units of
/// MetresPerHalfDiameterUnit: 4 × 10 µm, so a Size pixel is 80 µm of
/// diameter.
inline constexpr unsigned HalfDiameterUnitsPerSizePixel = 4;
/// The sediment test's reach is the settling of a sphere of this many units
/// of half-diameter per pixel of Size (five times the particle).
inline constexpr unsigned MarginHalfDiameterUnitsPerSizePixel = 20;
inline constexpr double MetresPerHalfDiameterUnit = 1e-5;
/// Diameter per pixel of Size, µm.
inline constexpr unsigned DiameterMicrometresPerSizePixel = 80;
static_assert(DiameterMicrometresPerSizePixel == 2 * HalfDiameterUnitsPerSizePixel * 10);

/// Half-diameter (m) of a sphere of `units` half-diameter units per pixel of
/// Size, formed as the step forms it: size × units in unsigned arithmetic,
/// then × 1e-5 in double.
constexpr double HalfDiameterMetres(unsigned size, unsigned units = HalfDiameterUnitsPerSizePixel)
{
    return static_cast<double>(size * units) * MetresPerHalfDiameterUnit;
}

// ---- From m/s to pixels per step ---------------------------------------------
/// The law's last factor: VelocityScale is pixels/step per 2 m/s.
inline constexpr double VelocityConversion = 0.5;
/// Settling step in pixels per step for 1 m/s (12.5).
inline constexpr double PixelsPerStepPerMetrePerSecond = VelocityScale * VelocityConversion;

/// Archimedes number of a sphere of diameter d (m) in the liquid.
double ArchimedesNumber(double d);

/// Settling displacement in pixels per model step (downward) of a sphere of
/// half-diameter r (m), by the drag law SettlingDrag names.
float SettlingStep(double r);

// ---- The standard drag curve ---------------------------------------------------
/// Cd = 24/Re·(1 + 0.15·Re^0.687) up to this Re, ConstantDrag above.
inline constexpr double StandardCurveLimit = 1000;
inline constexpr double ConstantDrag = 0.44;
/// The terminal Reynolds number of a sphere of Archimedes number `ar` on the
/// standard curve: the root of Cd(Re)·Re² = 4/3·Ar (0 for Ar 0).
double StandardCurveReynolds(double ar);

/// Ar below which the Stokes law applies.
inline constexpr double RegimeThreshold = 3.6;

} // namespace kvarnel
