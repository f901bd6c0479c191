// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stand's settings as one record: the liquid, the particles' density and
// largest diameter, and the pump's frequency. The model's parameters are set
// from it; the start settings give exactly the model's start-up values.
#include "ModelState.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kvarnel {

enum class Liquid : std::uint8_t { Water, Oil, Glycerin };

struct LiquidData {
    Liquid id;
    const char* key;         ///< command-line name: "water", "oil", "glycerin"
    const char* russianName; ///< UTF-8, as painted on the stand's selector; the translations' key
    const char* englishName; ///< "Water", "Oil", "Glycerin": the English journal's
    std::uint16_t density;   ///< kg/m³ at 20 °C
    float viscosity;         ///< Pa·s at 20 °C
};

inline constexpr int LiquidCount = 3;

const LiquidData& LiquidInfo(Liquid liquid);
/// Null when the key names no liquid.
const LiquidData* FindLiquid(std::string_view key);

/// A two-way choice of the laboratory: its command-line name and its name
/// as the stand writes it (UTF-8).
struct ChoiceNames {
    const char* key;
    const char* russianName;
};
/// The two choices as the stand names them (UTF-8).
inline constexpr const char* FlowModelCaption = "Поток";
inline constexpr const char* DragLawCaption = "Сопротивление";
/// "stand" «стенд», "ideal" «идеальный».
const ChoiceNames& FlowModelNames(FlowModel flow);
/// "stand" «стенд», "standard" «стандартное».
const ChoiceNames& DragLawNames(DragLaw drag);
/// Null when the key names none.
const FlowModel* FindFlowModel(std::string_view key);
const DragLaw* FindDragLaw(std::string_view key);

struct StandSettings {
    Liquid liquid = Liquid::Water;
    std::int32_t particleDensity = 1300; ///< kg/m³
    int pumpFrequency = 50;              ///< Hz
    std::uint8_t sizeRange = 15;         ///< pixels; the largest diameter is (sizeRange - 1) × 0.08 mm
    FlowModel flow = FlowModel::Stand;
    DragLaw drag = DragLaw::Stand;
    bool operator==(const StandSettings&) const = default;
};

// ---- Limits ------------------------------------------------------------------
inline constexpr int MinPumpFrequency = 10;              ///< Hz
inline constexpr int MaxPumpFrequency = 50;              ///< Hz
inline constexpr int PumpFrequencyStep = 5;              ///< Hz
inline constexpr std::int32_t MaxParticleDensity = 7850; ///< kg/m³, steel
inline constexpr std::int32_t ParticleDensityStep = 50;  ///< kg/m³
/// Particle densities stand on whole multiples of 50 kg/m³; the lowest is the
/// first of them at least 50 kg/m³ above the liquid.
inline constexpr std::int32_t MinDensityAboveLiquid = 50; ///< kg/m³
inline constexpr std::uint8_t MinSizeRange = 4;           ///< 0.24 mm
inline constexpr std::uint8_t MaxSizeRange = 15;          ///< 1.12 mm

/// Water, 1300 kg/m³, 50 Hz, SizeRange 15 (1.12 mm), the stand's stream and
/// drag law.
StandSettings StartSettings();

/// ±5 Hz within 10..50; false, unchanged, at a limit.
bool StepPumpFrequency(StandSettings& s, int direction);
/// ±50 kg/m³ within MinParticleDensity(liquid)..7850; false, unchanged, at a limit.
bool StepParticleDensity(StandSettings& s, int direction);
/// ±1 within 4..15; false, unchanged, at a limit.
bool StepSizeRange(StandSettings& s, int direction);
/// Switches between the stand's stream and the ideal chamber.
void ToggleFlowModel(StandSettings& s);
/// Switches between the stand's drag law and the standard curve.
void ToggleDragLaw(StandSettings& s);
/// Selects the liquid and raises the particle density to the liquid's minimum
/// when it would otherwise be too low.
void SelectLiquid(StandSettings& s, Liquid liquid);

/// The lowest particle density allowed in the liquid, kg/m³ (water 1050).
std::int32_t MinParticleDensity(Liquid liquid);
/// FlowSpeed between runs at the pump frequency: 6 × f / 50 px/step.
float NominalFlowSpeedAt(int pumpFrequencyHz);
/// The flow meter's reading at the pump frequency: 540 × f / 50 l/h.
int FlowReadingLitresPerHour(int pumpFrequencyHz);
/// Largest particle diameter for the size range, mm: (sizeRange − 1) × 0.08.
double MaxDiameterMm(std::uint8_t sizeRange);
/// The size range whose largest diameter is `mm` (within a micrometre), or 0
/// when no size range in 4..15 has it.
std::uint8_t SizeRangeForDiameterMm(double mm);

/// Empty when `mm` is a largest diameter of some size range, else one line
/// with the allowed diameters, as CheckSettings words it.
std::string CheckMaxDiameterMm(double mm);

/// Empty when every value is within its limits, else one line naming the
/// first value that is not and its allowed range.
std::string CheckSettings(const StandSettings& s);

/// Sets the model's parameters from the settings: ParticleDensity,
/// LiquidDensity, LiquidViscosity, FlowSpeed (nominal), SizeRange,
/// PumpFrequency, ChamberFlow and SettlingDrag; the
/// particle step's tabulated values follow them. Call it only between runs.
/// Refuses settings that CheckSettings rejects: returns false and changes
/// nothing, so a particle is never lighter than the liquid.
bool ApplySettings(const StandSettings& s);

/// The settings last applied (the start settings at start-up).
const StandSettings& CurrentSettings();

} // namespace kvarnel
