// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the simulator computes, free of any output format: full runs on a
// simulated clock, every particle's fate, per-Size grade efficiency over many
// runs and the ideal horizontal chamber it is compared with.
#include "ModelState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvarnel::sim {

inline constexpr std::int64_t MsPerDay = 86'400'000;
/// Passes of one run that is not stopped.
inline constexpr unsigned PassesPerRun = 1501;
inline constexpr unsigned SizeCount = 15; ///< Sizes 0..14
/// Chart classes 0..8 of the result chart.
inline constexpr int ChartClasses = 9;

/// Millisecond of the day (0 .. MsPerDay-1) as the model's clock reads it.
TimeOfDay TimeOfDayFromMs(std::int64_t msOfDay);
std::int64_t MsOfDay(const TimeOfDay& t);
/// (startMs + steps × stepMs) wrapped at 24:00, without overflow for any
/// non-negative inputs.
std::int64_t AdvanceMs(std::int64_t startMs, std::uint64_t steps, std::uint64_t stepMs);

/// Puts the model's parameters and geometry at their start-up values.
void InitModel();

struct ZoneResult {
    int Caught = 0;
    std::int32_t Mass = 0;
    std::uint16_t Top = 0;
    std::uint16_t Height = 0;
    std::array<int, ChartClasses> Classes{};
};

struct RunResult {
    unsigned Passes = 0;
    unsigned Made = 0;
    std::array<ZoneResult, ZoneCount> Zones{}; ///< zones 1..4 at index 0..3
    int InFlight() const;
};

/// One particle of a run, in the order made.
struct ParticleRecord {
    unsigned PassMade = 0; ///< 0 for the opening pair
    unsigned Size = 0;
    unsigned EntryY = 0;
    int Zone = 0;              ///< 1..4, or 0 while still in flight at the end
    unsigned PassCaught = 0;   ///< valid when Zone != 0
    std::uint16_t TestedX = 0; ///< position the capturing step tested
    std::uint16_t TestedY = 0;
};

/// One full run (no pause, no frames) whose opening pair is made at startMs
/// and whose particle added at the end of pass i is made at startMs + i ×
/// passMs. Fills `particles` when given. The real clock and the previous
/// observer are back in place on return, also when the run throws.
RunResult SimulateRun(std::int64_t startMs, std::uint64_t passMs, std::vector<ParticleRecord>* particles = nullptr);

struct SizeTally {
    std::uint64_t Made = 0;
    std::array<std::uint64_t, ZoneCount> Caught{}; ///< zones 1..4 at index 0..3
    std::uint64_t InFlight() const;
};

/// Runs first .. first+count-1 of a series, run k starting at startMs + k ×
/// 1501 × passMs; adds the particles they make and catch, by Size, to
/// `tally`. The sums do not depend on how a series is cut into calls.
void SimulateRuns(std::int64_t startMs, std::uint64_t passMs, std::uint64_t first, std::uint64_t count,
                  std::array<SizeTally, SizeCount>& tally);

// ---- Physical description of one Size ------------------------------------------------
struct SizePhysics {
    double DiameterUm;  ///< Size × 2 × 4e-5 m, in µm: 80 µm per pixel of Size
    double W;           ///< settling velocity, m/s: DescentStep(Size) / 12.5
    double Ar;          ///< ArchimedesNumber(d)
    double Re;          ///< W · ρl · d / μ
    bool Stokes;        ///< Ar below the regime threshold
};
SizePhysics PhysicsOf(unsigned size);

// ---- Ideal horizontal chamber, hopper I --------------------------------------------
// Plug flow carries the particle 1.5 px per step from X 8; it settles at
// DescentStep(Size) px per step from x > 40 on, as the model's free motion
// does, for the (280 − 40) / 1.5 = 160 steps until it reaches partition 1 at
// x 280. Entry Y is uniform over the 30 whole values InletTop ..
// InletTop + 29. Everything that passes under the top of partition 1 (y 155)
// is stopped by the wall and ends in hopper I, so the height that counts is
// the fall from the entry to the wall's top, not to the floor 286 (which
// plain settling never reaches in hopper I's length). An entry Y counts as
// caught in hopper I when
//     Y + DescentStep(Size) × 160 ≥ 155,
// the same test on the particle's upper edge that the model's partition
// capture makes.
inline constexpr unsigned EntryX = 8; ///< X of every new particle, pixels
inline constexpr double IdealSettleFromX = 40;
inline constexpr double IdealPartitionX = 280;
inline constexpr double IdealBarrierY = 155; ///< top of partition 1, pixels
inline constexpr double IdealFlowSpeed = 1.5;
inline constexpr int InletBand = 30;

/// Settling steps available between x 40 and partition 1.
double IdealStepsAvailable();
/// Entry positions (of 30) the ideal chamber catches in hopper I: those
/// whose upper edge falls to `barrierY` before partition 1.
int IdealCaughtEntries(unsigned size, double barrierY = IdealBarrierY);
/// Share (0..1) of entry positions caught in hopper I.
double IdealShare(unsigned size);
/// Smallest Size caught completely by the ideal chamber, if any.
std::optional<unsigned> IdealCutSize();

} // namespace kvarnel::sim
