// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelState.h"
#include "ParticleStep.h"
#include "SettlingLaw.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

using namespace kvarnel;

namespace {

class SettlingLaw : public ::testing::Test {
    ModelStateScope model_;
};

constexpr unsigned D = HalfDiameterUnitsPerSizePixel;
constexpr unsigned M = MarginHalfDiameterUnitsPerSizePixel;

struct StepCase {
    unsigned units; // D for the descent, M for the capture margin
    unsigned size;
    float expected;
};

TEST_F(SettlingLaw, StepsMatchWorkedExamplesToTheBit)
{
    const StepCase cases[] = {
        {D, 0, 0.0f},        {D, 1, 0.013066666f}, {D, 2, 0.047050912f}, {D, 14, 0.83885968f},
        {M, 1, 0.22713789f}, {M, 2, 0.58349520f},  {M, 14, 2.6729441f},  {D, 5, 0.22713789f},
    };
    for (const auto& c : cases) {
        const float got = SettlingStep(HalfDiameterMetres(c.size, c.units));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.expected))
            << "size " << c.size << " units " << c.units << " got " << got;
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(DescentStep(14)), std::bit_cast<std::uint32_t>(0.83885968f));
}

TEST_F(SettlingLaw, RegimeSwitchesAtArchimedesThreshold)
{
    EXPECT_NEAR(ArchimedesNumber(2 * 4e-5), 1.50528, 1e-4);
    EXPECT_NEAR(ArchimedesNumber(2 * 8e-5), 12.0422, 1e-3);
    EXPECT_NEAR(ArchimedesNumber(2 * 2e-4), 188.160, 1e-2);
    EXPECT_NEAR(ArchimedesNumber(2 * 5.6e-4), 4130.49, 1e-1);
    EXPECT_NEAR(ArchimedesNumber(2 * 2.8e-3), 516311.0, 1.0);

    // Just below the threshold Stokes applies; at and above it the slower
    // correlation: the regimes are not blended.
    const double rAt = 5.349e-5;
    const float below = SettlingStep(rAt * 0.999);
    const float above = SettlingStep(rAt * 1.001);
    EXPECT_LT(ArchimedesNumber(2 * rAt * 0.999), RegimeThreshold);
    EXPECT_GE(ArchimedesNumber(2 * rAt * 1.001), RegimeThreshold);
    EXPECT_GT(below, above);
}

TEST_F(SettlingLaw, CaptureMarginBySize)
{
    const std::uint8_t expected[15] = {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3};
    for (unsigned s = 0; s < 15; ++s)
        EXPECT_EQ(CaptureMargin(s), expected[s]) << "size " << s;
}

TEST_F(SettlingLaw, StepsFollowTheParticleDensity)
{
    const float atStart = DescentStep(14);
    ParticleDensity = 2650;
    EXPECT_EQ(DescentStep(14), SettlingStep(HalfDiameterMetres(14)));
    EXPECT_GT(DescentStep(14), atStart);
    EXPECT_EQ(CaptureMargin(14), 6);
    SetModelParameters();
    EXPECT_EQ(DescentStep(14), atStart);
}

} // namespace

namespace {

// The standard drag curve worked out here on its own: the force balance on a
// sphere, Cd(Re)·ρl·w²/2·πd²/4 = (ρp − ρl)·g·πd³/6, solved for w by
// bisection on w itself (not on Re).
double StandardCd(double re) { return re <= 1000 ? 24 / re * (1 + 0.15 * std::pow(re, 0.687)) : 0.44; }

double TerminalVelocity(double d, double rhoP, double rhoL, double mu)
{
    // Both sides divided by πd²: Cd·ρl·w²/8 = (ρp − ρl)·g·d/6.
    const double weight = (rhoP - rhoL) * 9.8 * d / 6;
    auto excess = [&](double w) { return StandardCd(rhoL * w * d / mu) * rhoL * w * w / 8 - weight; };
    double low = 1e-12, high = 10;
    for (int i = 0; i < 300; ++i) {
        const double mid = std::sqrt(low * high);
        (excess(mid) < 0 ? low : high) = mid;
    }
    return std::sqrt(low * high);
}

TEST_F(SettlingLaw, StandardCurveAgainstTheForceBalance)
{
    // Textbook points of the curve itself first.
    EXPECT_NEAR(StandardCd(1), 27.6, 0.01);
    EXPECT_NEAR(StandardCd(50), 1.538, 0.001);
    EXPECT_NEAR(StandardCd(1000), 0.4385, 0.001);

    const struct {
        float mu;
        std::uint16_t rhoL;
        std::int32_t rhoP;
        unsigned size;
        unsigned units;
    } cases[] = {
        {0.001f, 1000, 1300, 1, D},  // Stokes range
        {0.001f, 1000, 1300, 5, D},  // Re about 10
        {0.001f, 1000, 1300, 14, D}, // Re about 80
        {0.001f, 1000, 7850, 14, D}, // steel: Re about 470
        {0.001f, 1000, 7850, 14, M}, // 5.6 mm of steel: Re above 1000, Cd 0.44
        {0.29f, 891, 7850, 14, D},   // oil
        {1.412f, 1261, 2650, 14, D}, // glycerin: creeping flow
    };
    for (const auto& c : cases) {
        LiquidViscosity = c.mu;
        LiquidDensity = c.rhoL;
        ParticleDensity = c.rhoP;
        SettlingDrag = DragLaw::Standard;
        const double r = HalfDiameterMetres(c.size, c.units);
        const double w = SettlingStep(r) / PixelsPerStepPerMetrePerSecond;
        const double expected = TerminalVelocity(2 * r, c.rhoP, c.rhoL, c.mu);
        EXPECT_NEAR(w, expected, expected * 1e-3) << "size " << c.size << " units " << c.units << " ρp " << c.rhoP;
        SettlingDrag = DragLaw::Stand;
    }
}

TEST_F(SettlingLaw, StandardCurveRunsSlowerThanTheStandsNearReFifty)
{
    // The stand's correlation is faster in the intermediate range; in the
    // Stokes range both give Ar/18.
    const double r = HalfDiameterMetres(14);
    const float stand = SettlingStep(r);
    SettlingDrag = DragLaw::Standard;
    EXPECT_LT(SettlingStep(r), stand * 0.95f);
    EXPECT_NEAR(SettlingStep(HalfDiameterMetres(1)), 0.013066666f, 0.013066666f * 0.05);
    EXPECT_NE(DescentStep(14), stand) << "the tabulated steps follow the drag law";
    SettlingDrag = DragLaw::Stand;
    EXPECT_EQ(DescentStep(14), stand);
}

} // namespace
