// SPDX-License-Identifier: GPL-3.0-or-later
// The cut sizes the laboratory shows, against the textbook's settling
// chamber worked out here from the stand's dimensions and the drag laws as
// published, not from the model's functions.
#include "ModelFixture.h"

#include "IdealChamber.h"
#include "Settings.h"

#include <cmath>

using namespace kvarnel;
using kvarnel::testing::ModelFixture;

namespace {

constexpr double G = 9.8;

struct Fluid {
    double rho, mu; // kg/m³, Pa·s
};

/// Settling velocity, m/s, of a sphere of diameter d (m): the stand's Stokes
/// law below Ar 3.6 and Re = Ar / (18 + 0.575·√Ar) above, or the standard
/// curve Cd = 24/Re·(1 + 0.15·Re^0.687).
double Velocity(double d, double rhoP, Fluid f, bool standard)
{
    const double ar = d * d * d * G * (rhoP - f.rho) * f.rho / (f.mu * f.mu);
    double re;
    if (standard) {
        double lo = 0, hi = 1000;
        for (int i = 0; i < 200; ++i) {
            const double mid = (lo + hi) / 2;
            (24 * mid * (1 + 0.15 * std::pow(mid, 0.687)) < 4.0 / 3.0 * ar ? lo : hi) = mid;
        }
        re = lo;
    } else if (ar < 3.6) {
        return d * d * (rhoP - f.rho) * G / (18 * f.mu);
    } else {
        re = ar / (18 + 0.575 * std::sqrt(ar));
    }
    return re * f.mu / (f.rho * d);
}

/// The chamber: particles enter from y 60 down, start settling once past
/// x 40, and wall 1 (top 155, at x 280) stops what reaches its top while
/// its left edge is within 17 px and half the particle's diameter of the
/// wall; the flow carries u = 1.5 px per step at 50 Hz, a pixel is 80 µm of
/// diameter, and 1 m/s of settling is 12.5 px per step. The cut diameter,
/// µm, settles the 94.5 px from the band's top in the steps it has.
double TextbookCutUm(double rhoP, Fluid f, int hz, bool standard)
{
    const double u = 1.5 * hz / 50;
    double lo = 1e-6, hi = 1e-2;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        const double steps = (297 + mid / 80e-6 / 2 - 40) / u;
        (Velocity(mid, rhoP, f, standard) * 12.5 * steps < 94.5 ? lo : hi) = mid;
    }
    return hi * 1e6;
}

using IdealChamber = ModelFixture;

TEST_F(IdealChamber, CutDiameterFollowsTheTextbookChamber)
{
    const struct {
        Liquid liquid;
        Fluid fluid;
        std::int32_t density;
        int hz;
        DragLaw drag;
    } cases[] = {
        {Liquid::Water, {1000, 0.001}, 1300, 50, DragLaw::Stand},
        {Liquid::Water, {1000, 0.001}, 1300, 10, DragLaw::Stand},
        {Liquid::Water, {1000, 0.001}, 1300, 50, DragLaw::Standard},
        {Liquid::Water, {1000, 0.001}, 7850, 30, DragLaw::Standard},
        {Liquid::Glycerin, {1261, 1.41}, 7850, 10, DragLaw::Stand},
        {Liquid::Oil, {890, 0.29}, 7850, 10, DragLaw::Stand},
    };
    for (const auto& c : cases) {
        const LiquidData& liquid = LiquidInfo(c.liquid);
        const Fluid fluid{static_cast<double>(liquid.density), static_cast<double>(liquid.viscosity)};
        // The model's liquids are the published ones.
        ASSERT_NEAR(fluid.rho, c.fluid.rho, 20);
        ASSERT_NEAR(fluid.mu, c.fluid.mu, c.fluid.mu * 0.05);
        StandSettings s = StartSettings();
        SelectLiquid(s, c.liquid);
        s.particleDensity = c.density;
        s.pumpFrequency = c.hz;
        s.drag = c.drag;
        ASSERT_TRUE(ApplySettings(s));
        const double expected = TextbookCutUm(c.density, fluid, c.hz, c.drag == DragLaw::Standard);
        const std::optional<double> cut = IdealCutDiameterUm();
        ASSERT_TRUE(cut.has_value());
        // The model counts whole steps: within 0.5 % of the textbook's
        // figure, to 1 µm.
        EXPECT_NEAR(*cut, expected, expected * 0.005) << c.hz << " Hz, " << c.density << " kg/m³";
        EXPECT_EQ(*cut, std::round(*cut));
    }
}

TEST_F(IdealChamber, TheStandsWaterAtTenHertzCutsFinerThanItsGrid)
{
    StandSettings s = StartSettings();
    s.pumpFrequency = 10;
    ASSERT_TRUE(ApplySettings(s));
    const std::optional<double> cut = IdealCutDiameterUm();
    ASSERT_TRUE(cut.has_value());
    EXPECT_NEAR(*cut, 256, 3);
}

TEST_F(IdealChamber, RunCutSizeInterpolatesTheHalfWayShare)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::pair<unsigned, unsigned>>> sizes; // Size → caught, counted
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"between 480 and 560 µm", {{4, {0, 10}}, {6, {4, 10}}, {7, {6, 10}}, {8, {10, 10}}}, 480 + 80 * 0.5},
        {"at a class that is exactly half", {{3, {1, 10}}, {5, {5, 10}}}, 400},
        {"a missing class is skipped", {{3, {0, 4}}, {6, {8, 8}}}, 240 + 240 * 0.5},
        {"the smallest already caught", {{2, {9, 10}}, {3, {10, 10}}}, 160},
        {"never half", {{2, {0, 10}}, {14, {4, 10}}}, std::nullopt},
        {"zero diameter counts for nothing", {{0, {50, 50}}, {1, {0, 10}}, {2, {10, 10}}}, 120},
    };
    for (const Case& c : cases) {
        std::uint32_t caught[SizeSlots] = {}, counted[SizeSlots] = {};
        for (const auto& [size, numbers] : c.sizes) {
            caught[size] = numbers.first;
            counted[size] = numbers.second;
        }
        const std::optional<double> cut = RunCutDiameterUm(caught, counted);
        ASSERT_EQ(cut.has_value(), c.expected.has_value()) << c.what;
        if (cut) {
            EXPECT_DOUBLE_EQ(*cut, *c.expected) << c.what;
        }
    }
}

} // namespace
