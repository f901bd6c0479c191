// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettlingLaw.h"

#include "ModelState.h"

#include <cmath>
#include <cstdint>

namespace kvarnel {

namespace {
constexpr double G = 9.8;             ///< m/s²
constexpr double LawConstant = 18;    ///< Stokes divisor, correlation constant term
constexpr double Correlation = 0.575; ///< coefficient of √Ar
constexpr double DiameterFactor = 2;

std::int32_t DensityDifference() { return ParticleDensity - static_cast<std::int32_t>(LiquidDensity); }

/// Cd·Re² on the standard curve below its constant part: 24·Re·(1 + 0.15·Re^0.687).
double DragTimesReSquared(double re) { return 24.0 * re * (1.0 + 0.15 * std::pow(re, 0.687)); }
} // namespace

double StandardCurveReynolds(double ar)
{
    // A sphere settles where drag balances its weight less buoyancy:
    // Cd·Re² = 4/3·Ar. Cd·Re² grows with Re on both parts of the curve (and
    // jumps up at Re 1000), so there is one Re for every Ar.
    const double target = 4.0 / 3.0 * ar;
    if (!(target > 0))
        return 0;
    if (target >= ConstantDrag * StandardCurveLimit * StandardCurveLimit)
        return std::sqrt(target / ConstantDrag);
    if (target >= DragTimesReSquared(StandardCurveLimit))
        return StandardCurveLimit;
    // Bisection to the last bit: far tighter than the 0.1 % asked of it.
    double low = 0, high = StandardCurveLimit;
    for (int i = 0; i < 200 && high - low > high * 1e-15; ++i) {
        const double mid = (low + high) / 2;
        (DragTimesReSquared(mid) < target ? low : high) = mid;
    }
    return (low + high) / 2;
}

double ArchimedesNumber(double d)
{
    // The product is formed in 32-bit signed arithmetic and wraps.
    const auto p = static_cast<std::int32_t>(static_cast<std::uint32_t>(DensityDifference()) *
                                             static_cast<std::uint32_t>(LiquidDensity));
    const double mu = LiquidViscosity;
    return ((d * d) * p) * d * G / (mu * mu);
}

float SettlingStep(double r)
{
    const double d = r * DiameterFactor;
    const double ar = ArchimedesNumber(d);
    const double mu = LiquidViscosity;
    double w;
    if (SettlingDrag == DragLaw::Standard) {
        const double re = StandardCurveReynolds(ar);
        w = re == 0 ? 0.0 : (re * mu) / (LiquidDensity * d);
    } else if (ar < RegimeThreshold) {
        w = (d * d) * DensityDifference() * G / (LawConstant * mu);
    } else {
        const double re = ar / (Correlation * std::sqrt(ar) + LawConstant);
        w = (re * mu) / (LiquidDensity * r * DiameterFactor);
    }
    return static_cast<float>(VelocityScale * w * VelocityConversion);
}

} // namespace kvarnel
