// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelState.h"
#include "ParticleStep.h"
#include "Settings.h"
#include "SettlingLaw.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

using namespace kvarnel;

namespace {

// Each test runs inside a ModelStateScope. As StateScopeGivesTheSettingsBack shows, ending a scope
// puts the settings it found back.
class Settings : public ::testing::Test {
    ModelStateScope model_;
};

// The start settings are water, particle density 1300, 50 Hz and size range 15 (1.12 mm). They
// must pass CheckSettings and match the model's live globals.
TEST_F(Settings, StartSettingsAreTheModelsStartUpValues)
{
    const StandSettings s = StartSettings();
    EXPECT_EQ(s, CurrentSettings());
    EXPECT_EQ(s.liquid, Liquid::Water);
    EXPECT_EQ(s.particleDensity, 1300);
    EXPECT_EQ(s.pumpFrequency, 50);
    EXPECT_EQ(s.sizeRange, 15);
    EXPECT_DOUBLE_EQ(MaxDiameterMm(s.sizeRange), 1.12);
    EXPECT_EQ(CheckSettings(s), "");
    EXPECT_EQ(LiquidDensity, 1000);
    // Comparing bit patterns asks for the exact float, so even a sign or NaN difference would fail
    // the check.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(LiquidViscosity), std::bit_cast<std::uint32_t>(0.001f));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(NominalFlowSpeedAt(50)), std::bit_cast<std::uint32_t>(NominalFlowSpeed));
}

// Liquids are found by lowercase key only: "Water" and "" give null. Each liquid's minimum
// particle density is at least 50 above its own density. Water's 1000 gives 1050, for example.
TEST_F(Settings, LiquidsByKeyWithTheirMinimumParticleDensity)
{
    const struct {
        const char* key;
        Liquid id;
        std::int32_t minDensity;
    } cases[] = {{"water", Liquid::Water, 1050}, {"oil", Liquid::Oil, 950}, {"glycerin", Liquid::Glycerin, 1350}};
    for (const auto& c : cases) {
        const LiquidData* l = FindLiquid(c.key);
        ASSERT_NE(l, nullptr) << c.key;
        EXPECT_EQ(l->id, c.id);
        EXPECT_EQ(&LiquidInfo(c.id), l);
        EXPECT_EQ(MinParticleDensity(c.id), c.minDensity) << c.key;
        EXPECT_GE(MinParticleDensity(c.id), l->density + 50) << c.key;
    }
    EXPECT_EQ(FindLiquid("Water"), nullptr);
    EXPECT_EQ(FindLiquid(""), nullptr);
    // The Russian display name is stored as UTF-8 and compared as a std::string.
    EXPECT_EQ(std::string(LiquidInfo(Liquid::Glycerin).russianName), "Глицерин");
}

TEST_F(Settings, StepsStopAtTheirLimits)
{
    enum Key { Frequency, Density, Size };
    // Cases written as {} start from a default StandSettings, which the first rows show to hold 50
    // Hz, density 1300 and size range 15.
    const struct {
        Key key;
        StandSettings from;
        int direction;
        bool moves;
        int to;
    } cases[] = {
        {Frequency, {}, +1, false, 50},
        {Frequency, {}, -1, true, 45},
        {Frequency, {Liquid::Water, 1300, 10, 15}, -1, false, 10},
        {Frequency, {Liquid::Water, 1300, 10, 15}, +1, true, 15},
        {Density, {}, +1, true, 1350},
        {Density, {}, -1, true, 1250},
        {Density, {Liquid::Water, 1050, 50, 15}, -1, false, 1050},
        {Density, {Liquid::Glycerin, 1350, 50, 15}, -1, false, 1350},
        {Density, {Liquid::Oil, 950, 50, 15}, -1, false, 950},
        {Density, {Liquid::Water, 2650, 50, 15}, +1, true, 2700},
        {Density, {Liquid::Water, 7850, 50, 15}, +1, false, 7850},
        {Size, {}, +1, false, 15},
        {Size, {}, -1, true, 14},
        {Size, {Liquid::Water, 1300, 50, 4}, -1, false, 4},
        {Size, {Liquid::Water, 1300, 50, 4}, 0, false, 4},
    };
    // Frequency moves in steps of 5 within 10..50, and density in steps of 50 between the liquid's
    // minimum and 7850. Size range moves by 1 within 4..15. A step at a limit, or with direction
    // 0, returns false and leaves the value as it was.
    for (const auto& c : cases) {
        StandSettings s = c.from;
        bool moved = false;
        int value = 0;
        switch (c.key) {
        case Frequency:
            moved = StepPumpFrequency(s, c.direction);
            value = s.pumpFrequency;
            break;
        case Density:
            moved = StepParticleDensity(s, c.direction);
            value = s.particleDensity;
            break;
        case Size:
            moved = StepSizeRange(s, c.direction);
            value = s.sizeRange;
            break;
        }
        EXPECT_EQ(moved, c.moves) << "key " << c.key << " to " << c.to;
        EXPECT_EQ(value, c.to) << "key " << c.key;
        // Whether or not a step moved, the result must still pass CheckSettings.
        EXPECT_EQ(CheckSettings(s), "") << "key " << c.key << " to " << c.to;
    }
}

// SelectLiquid raises the particle density to the new liquid's minimum only when it is below that
// minimum. Choosing water after glycerin keeps 1350, and 2000 survives every change.
TEST_F(Settings, LiquidChangeRaisesTheDensityOnlyWhenTooLow)
{
    StandSettings s = StartSettings();
    SelectLiquid(s, Liquid::Glycerin);
    EXPECT_EQ(s.particleDensity, 1350);
    SelectLiquid(s, Liquid::Water);
    EXPECT_EQ(s.particleDensity, 1350) << "going back keeps the raised value";
    s.particleDensity = 2000;
    SelectLiquid(s, Liquid::Glycerin);
    EXPECT_EQ(s.particleDensity, 2000);
    SelectLiquid(s, Liquid::Oil);
    EXPECT_EQ(s.liquid, Liquid::Oil);
    EXPECT_EQ(s.particleDensity, 2000);
}

// The nominal speed is 0.12 per Hz (50 Hz gives 6.0, 10 Hz gives 1.2), and the reading is 10.8 L/h
// per Hz. ApplySettings copies the speed into FlowSpeed.
TEST_F(Settings, FrequencySetsFlowSpeedAndReading)
{
    const struct {
        int hz;
        float speed;
        int litresPerHour;
    } cases[] = {{50, 6.0f, 540}, {45, 5.4f, 486}, {25, 3.0f, 270}, {10, 1.2f, 108}};
    for (const auto& c : cases) {
        EXPECT_EQ(NominalFlowSpeedAt(c.hz), c.speed) << c.hz;
        EXPECT_EQ(FlowReadingLitresPerHour(c.hz), c.litresPerHour) << c.hz;
        StandSettings s = StartSettings();
        s.pumpFrequency = c.hz;
        ASSERT_TRUE(ApplySettings(s));
        EXPECT_EQ(FlowSpeed, c.speed) << c.hz;
    }
}

// Diameter is 0.08 mm × (range − 1): 1.12 mm is range 15 and 0.24 mm is range 4. 0.6 is off the
// grid, 0.16 is range 3 and 1.2 is range 16. All three give 0 and a non-empty reason.
TEST_F(Settings, SizeRangeAndDiameter)
{
    const std::pair<double, std::uint8_t> cases[] = {{1.12, 15}, {0.24, 4}, {0.56, 8}, {0.6, 0}, {0.16, 0}, {1.2, 0}};
    for (const auto& [mm, range] : cases) {
        EXPECT_EQ(SizeRangeForDiameterMm(mm), range) << mm;
        EXPECT_EQ(CheckMaxDiameterMm(mm).empty(), range != 0) << CheckMaxDiameterMm(mm);
    }
    EXPECT_EQ(CheckMaxDiameterMm(0.6), "largest diameter 0.60 mm is not one of 0.24..1.12 mm in steps of 0.08");
    StandSettings s = StartSettings();
    s.sizeRange = 8;
    ASSERT_TRUE(ApplySettings(s));
    EXPECT_EQ(SizeRange, 8);
    EXPECT_EQ(SizeClassCount(), 5u);
}

// Each case must give a one-line reason naming the bad field. ApplySettings must then refuse it
// and leave the settings and every model global as they were.
TEST_F(Settings, OutOfLimitsIsRefusedAndNamed)
{
    const struct {
        StandSettings s;
        const char* names;
    } cases[] = {
        {{Liquid::Water, 1000, 50, 15}, "particle density 1000 kg/m³ is not one of 1050..7850"},
        {{Liquid::Glycerin, 1300, 50, 15}, "particle density 1300 kg/m³ is not one of 1350..7850"},
        {{Liquid::Water, 7900, 50, 15}, "particle density 7900"},
        {{Liquid::Water, 1320, 50, 15}, "steps of 50"},
        {{Liquid::Water, 1300, 5, 15}, "pump frequency 5 Hz is not one of 10..50 Hz"},
        {{Liquid::Water, 1300, 55, 15}, "pump frequency 55"},
        {{Liquid::Water, 1300, 42, 15}, "steps of 5"},
        {{Liquid::Water, 1300, 50, 3}, "largest diameter 0.16 mm is not one of 0.24..1.12 mm"},
        {{Liquid::Water, 1300, 50, 16}, "largest diameter 1.20 mm"},
        {{static_cast<Liquid>(7), 1300, 50, 15}, "liquid"},
        {{Liquid::Water, 1300, 50, 15, static_cast<FlowModel>(5)}, "flow"},
        {{Liquid::Water, 1300, 50, 15, FlowModel::Stand, static_cast<DragLaw>(5)}, "drag"},
    };
    // Taken once, so every refused case is compared with the same starting state.
    const StandSettings before = CurrentSettings();
    for (const auto& c : cases) {
        const std::string why = CheckSettings(c.s);
        EXPECT_NE(why.find(c.names), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        EXPECT_FALSE(ApplySettings(c.s)) << why;
        EXPECT_EQ(CurrentSettings(), before);
        EXPECT_EQ(ParticleDensity, 1300);
        EXPECT_EQ(LiquidDensity, 1000);
        EXPECT_EQ(SizeRange, 15);
        EXPECT_EQ(FlowSpeed, 6.0f);
    }
}

// Oil and glycerin give a slower but still positive size-14 descent step, and no larger capture
// margin. Both equal the settling law's result for the current liquid. Applying the start settings
// brings back water's values exactly.
TEST_F(Settings, TabulatedStepsFollowTheLiquid)
{
    const float water = DescentStep(14);
    const std::uint8_t waterMargin = CaptureMargin(14);
    for (const Liquid l : {Liquid::Oil, Liquid::Glycerin}) {
        StandSettings s = StartSettings();
        SelectLiquid(s, l);
        ASSERT_TRUE(ApplySettings(s));
        EXPECT_EQ(LiquidDensity, LiquidInfo(l).density);
        EXPECT_EQ(LiquidViscosity, LiquidInfo(l).viscosity);
        EXPECT_EQ(DescentStep(14), SettlingStep(HalfDiameterMetres(14))) << LiquidInfo(l).key;
        EXPECT_LT(DescentStep(14), water) << LiquidInfo(l).key;
        EXPECT_GT(DescentStep(14), 0.0f) << "particles still sink in " << LiquidInfo(l).key;
        EXPECT_LE(CaptureMargin(14), waterMargin);
    }
    ASSERT_TRUE(ApplySettings(StartSettings()));
    EXPECT_EQ(DescentStep(14), water);
    EXPECT_EQ(CaptureMargin(14), waterMargin);
}

// A new ModelStateScope starts from the start settings (water, 1000). When it ends, the oil and 20
// Hz settings applied before it are back, with oil's density 891.
TEST_F(Settings, StateScopeGivesTheSettingsBack)
{
    StandSettings s = StartSettings();
    SelectLiquid(s, Liquid::Oil);
    s.pumpFrequency = 20;
    ASSERT_TRUE(ApplySettings(s));
    {
        const ModelStateScope scope;
        EXPECT_EQ(CurrentSettings(), StartSettings());
        EXPECT_EQ(LiquidDensity, 1000);
        // Glycerin applied inside the scope must not survive the end of the scope. The result of
        // ApplySettings is not checked.
        ApplySettings({Liquid::Glycerin, 2000, 30, 6});
    }
    EXPECT_EQ(CurrentSettings(), s);
    EXPECT_EQ(LiquidDensity, 891);
    EXPECT_EQ(FlowSpeed, NominalFlowSpeedAt(20));
    EXPECT_EQ(SizeRange, 15);
}

} // namespace
