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
} // namespace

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
    if (ar < RegimeThreshold) {
        w = (d * d) * DensityDifference() * G / (LawConstant * mu);
    } else {
        const double re = ar / (Correlation * std::sqrt(ar) + LawConstant);
        w = (re * mu) / (LiquidDensity * r * DiameterFactor);
    }
    return static_cast<float>(VelocityScale * w * VelocityConversion);
}

} // namespace kvarnel
