// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include "ModelState.h"
#include "SettlingLaw.h"

#include <cmath>
#include <cstdio>

namespace kvarnel {

namespace {

// Water keeps the model's own values. Glycerin: CRC Handbook of Chemistry and
// Physics (density of glycerol 1.2613 g/cm³, viscosity 1412 mPa·s, both at
// 20 °C). Oil: SAE 30 engine oil, F. M. White, Fluid Mechanics, table
// "Properties of common liquids at 1 atm and 20 °C" (891 kg/m³, 0.29 kg/(m·s)).
constexpr LiquidData Liquids[LiquidCount] = {
    {Liquid::Water, "water", "Вода", "Water", 1000, 0.001f},
    {Liquid::Oil, "oil", "Масло", "Oil", 891, 0.29f},
    {Liquid::Glycerin, "glycerin", "Глицерин", "Glycerin", 1261, 1.412f},
};

// Each names array runs parallel to its Ids array. A key matched at index i in a Find function
// returns the entry at index i of the Ids array. The Names functions pick index 1 for the second
// choice and 0 for anything else.
constexpr ChoiceNames FlowModels[] = {{"stand", "стенд"}, {"ideal", "идеальный"}};
constexpr ChoiceNames DragLaws[] = {{"stand", "стенд"}, {"standard", "стандартное"}};
constexpr FlowModel FlowModelIds[] = {FlowModel::Stand, FlowModel::Ideal};
constexpr DragLaw DragLawIds[] = {DragLaw::Stand, DragLaw::Standard};
constexpr int BaseFlowReadingLitresPerHour = 540;
// 0.08 mm per pixel of Size.
constexpr double MmPerSizePixel = DiameterMicrometresPerSizePixel / 1000.0;

// Holds the settings last accepted by ApplySettings. It starts equal to StartSettings(), since
// both are default-constructed.
StandSettings current{};

bool KnownLiquid(Liquid liquid) { return static_cast<unsigned>(liquid) < LiquidCount; }

// Works out the neighbour first and writes it only when direction is nonzero and the neighbour
// stays within low..high, so at a limit the value is left unchanged. For example, 50 Hz stepped up
// gives 55, which is above 50, so the call returns false.
template <class T> bool StepWithin(T& value, int direction, int step, int low, int high)
{
    const int next = static_cast<int>(value) + (direction > 0 ? step : -step);
    if (direction == 0 || next < low || next > high)
        return false;
    value = static_cast<T>(next);
    return true;
}

std::string Line(const char* format, double value, double low, double high)
{
    char text[160];
    std::snprintf(text, sizeof text, format, value, low, high);
    return text;
}

std::string DiameterLine(double mm)
{
    return Line("largest diameter %.2f mm is not one of %.2f..%.2f mm in steps of 0.08", mm,
                MaxDiameterMm(MinSizeRange), MaxDiameterMm(MaxSizeRange));
}

} // namespace

// An out-of-range enum value falls back to water, at index 0, so a row is always returned.
const LiquidData& LiquidInfo(Liquid liquid) { return Liquids[KnownLiquid(liquid) ? static_cast<int>(liquid) : 0]; }

const LiquidData* FindLiquid(std::string_view key)
{
    for (const LiquidData& l : Liquids)
        if (key == l.key)
            return &l;
    return nullptr;
}

const ChoiceNames& FlowModelNames(FlowModel flow) { return FlowModels[flow == FlowModel::Ideal ? 1 : 0]; }

const ChoiceNames& DragLawNames(DragLaw drag) { return DragLaws[drag == DragLaw::Standard ? 1 : 0]; }

const FlowModel* FindFlowModel(std::string_view key)
{
    for (int i = 0; i < 2; ++i)
        if (key == FlowModels[i].key)
            return &FlowModelIds[i];
    return nullptr;
}

const DragLaw* FindDragLaw(std::string_view key)
{
    for (int i = 0; i < 2; ++i)
        if (key == DragLaws[i].key)
            return &DragLawIds[i];
    return nullptr;
}

StandSettings StartSettings() { return StandSettings{}; }

void ToggleFlowModel(StandSettings& s) { s.flow = s.flow == FlowModel::Stand ? FlowModel::Ideal : FlowModel::Stand; }

void ToggleDragLaw(StandSettings& s) { s.drag = s.drag == DragLaw::Stand ? DragLaw::Standard : DragLaw::Stand; }

bool StepPumpFrequency(StandSettings& s, int direction)
{
    return StepWithin(s.pumpFrequency, direction, PumpFrequencyStep, MinPumpFrequency, MaxPumpFrequency);
}

bool StepParticleDensity(StandSettings& s, int direction)
{
    return StepWithin(s.particleDensity, direction, ParticleDensityStep, MinParticleDensity(s.liquid),
                      MaxParticleDensity);
}

bool StepSizeRange(StandSettings& s, int direction)
{
    return StepWithin(s.sizeRange, direction, 1, MinSizeRange, MaxSizeRange);
}

void SelectLiquid(StandSettings& s, Liquid liquid)
{
    if (!KnownLiquid(liquid))
        return;
    s.liquid = liquid;
    // Only raises the density. When switching to oil, 1300 is kept because it is above oil's
    // minimum of 950; for glycerin, 1300 becomes 1350.
    if (s.particleDensity < MinParticleDensity(liquid))
        s.particleDensity = MinParticleDensity(liquid);
}

std::int32_t MinParticleDensity(Liquid liquid)
{
    const std::int32_t lowest = LiquidInfo(liquid).density + MinDensityAboveLiquid;
    // Rounds up to a multiple of 50. For oil, 891 + 50 = 941, then (941 + 49) / 50 = 19, and 19 ×
    // 50 = 950. For glycerin, 1311 rounds up to 1350.
    return (lowest + ParticleDensityStep - 1) / ParticleDensityStep * ParticleDensityStep;
}

float NominalFlowSpeedAt(int pumpFrequencyHz)
{
    return static_cast<float>(static_cast<double>(NominalFlowSpeed) * pumpFrequencyHz / BaseFrequencyHz);
}

int FlowReadingLitresPerHour(int pumpFrequencyHz)
{
    // Integer division truncates: 35 Hz reads 540 × 35 / 50 = 378 l/h.
    return BaseFlowReadingLitresPerHour * pumpFrequencyHz / BaseFrequencyHz;
}

double MaxDiameterMm(std::uint8_t sizeRange) { return (sizeRange - 1) * MmPerSizePixel; }

std::uint8_t SizeRangeForDiameterMm(double mm)
{
    for (int r = MinSizeRange; r <= MaxSizeRange; ++r)
        if (std::fabs(mm - MaxDiameterMm(static_cast<std::uint8_t>(r))) < 1e-3)
            return static_cast<std::uint8_t>(r);
    // 0 lies outside 4..15, so it can stand for no match.
    return 0;
}

std::string CheckSettings(const StandSettings& s)
{
    // The liquid is checked first because the density limits below depend on it.
    if (!KnownLiquid(s.liquid))
        return "liquid: unknown (water, oil or glycerin)";
    const std::int32_t low = MinParticleDensity(s.liquid);
    if (s.particleDensity < low || s.particleDensity > MaxParticleDensity ||
        s.particleDensity % ParticleDensityStep != 0)
        return Line("particle density %.0f kg/m³ is not one of %.0f..%.0f kg/m³ in steps of 50", s.particleDensity, low,
                    MaxParticleDensity) +
               " for " + LiquidInfo(s.liquid).key;
    if (s.pumpFrequency < MinPumpFrequency || s.pumpFrequency > MaxPumpFrequency ||
        s.pumpFrequency % PumpFrequencyStep != 0)
        return Line("pump frequency %.0f Hz is not one of %.0f..%.0f Hz in steps of 5", s.pumpFrequency,
                    MinPumpFrequency, MaxPumpFrequency);
    // An out-of-range size is reported by its diameter, so a sizeRange of 16 shows as 1.20 mm.
    if (s.sizeRange < MinSizeRange || s.sizeRange > MaxSizeRange)
        return DiameterLine(MaxDiameterMm(s.sizeRange));
    if (s.flow != FlowModel::Stand && s.flow != FlowModel::Ideal)
        return "flow: unknown (stand or ideal)";
    if (s.drag != DragLaw::Stand && s.drag != DragLaw::Standard)
        return "drag: unknown (stand or standard)";
    return {};
}

std::string CheckMaxDiameterMm(double mm) { return SizeRangeForDiameterMm(mm) != 0 ? std::string() : DiameterLine(mm); }

bool ApplySettings(const StandSettings& s)
{
    // Validation comes before any write, so a rejected record leaves every model parameter and
    // current untouched.
    if (!CheckSettings(s).empty())
        return false;
    const LiquidData& liquid = LiquidInfo(s.liquid);
    // The densities, viscosity and drag law written here are the inputs the particle step's size
    // table compares against. The table's next look-up therefore rebuilds it.
    ParticleDensity = s.particleDensity;
    LiquidDensity = liquid.density;
    LiquidViscosity = liquid.viscosity;
    FlowSpeed = NominalFlowSpeedAt(s.pumpFrequency);
    SizeRange = s.sizeRange;
    PumpFrequency = s.pumpFrequency;
    ChamberFlow = s.flow;
    SettlingDrag = s.drag;
    // Recorded last, only once every parameter has been applied.
    current = s;
    return true;
}

const StandSettings& CurrentSettings() { return current; }

} // namespace kvarnel
