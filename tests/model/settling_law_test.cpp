// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelState.h"
#include "ParticleStep.h"
#include "SettlingLaw.h"

#include <gtest/gtest.h>

#include <bit>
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
