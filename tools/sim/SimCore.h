// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the simulator computes, free of any output format: full runs on a
// simulated clock, every particle's fate, per-Size grade efficiency over many
// runs and the ideal horizontal chamber it is compared with. Every number of
// the model comes from the model; these functions only drive it.
#include "ModelState.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kvarnel::sim {

struct ZoneResult {
    int Caught = 0;
    std::int32_t Mass = 0;
    std::uint16_t Top = 0;
    std::uint16_t Height = 0;
    std::vector<int> Classes; ///< caught per chart class, SizeClassCount() of them
};

struct RunResult {
    unsigned Passes = 0;
    unsigned Made = 0;
    std::vector<ZoneResult> Zones; ///< zones 1..ZoneCount at index 0..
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
/// passMs. Fills `particles` when given. The model's state, its clock and
/// observer are as they were found on return, also when the run throws.
RunResult SimulateRun(std::int64_t startMs, std::uint64_t passMs, std::vector<ParticleRecord>* particles = nullptr);

struct SizeTally {
    std::uint64_t Made = 0;
    std::uint64_t Caught[ZoneCount] = {}; ///< zones 1..4 at index 0..3
    std::uint64_t InFlight() const;
};
/// One tally per Size the generator makes (SizeRange of them).
using SizeTallies = std::vector<SizeTally>;

/// Runs first .. first+count-1 of a series, run k starting at startMs + k ×
/// RunPasses() × passMs; adds the particles they make and catch, by Size, to
/// `tally` (made SizeRange long if shorter). The sums do not depend on how a
/// series is cut into calls.
void SimulateRuns(std::int64_t startMs, std::uint64_t passMs, std::uint64_t first, std::uint64_t count,
                  SizeTallies& tally);

// ---- Physical description of one Size ------------------------------------------------
struct SizePhysics {
    double DiameterUm; ///< µm, DiameterMicrometresPerSizePixel per pixel of Size
    double W;          ///< settling velocity, m/s: DescentStep(Size) / PixelsPerStepPerMetrePerSecond
    double Ar;         ///< ArchimedesNumber(d)
    double Re;         ///< W · ρl · d / μ
    bool Stokes;       ///< Ar below the regime threshold
};
SizePhysics PhysicsOf(unsigned size);

// ---- Ideal horizontal chamber, hopper I --------------------------------------------
// Plug flow carries the particle RunFlowSpeed() px per step from InletX; it
// settles at DescentStep(Size) px per step once past SettlingStartX, as the
// model's free motion does, for the steps it takes to reach partition 1.
// Entry Y is uniform over the InletBandHeight whole values from InletTop.
// Everything that passes under the top of partition 1 is stopped by the wall
// and ends in hopper I, so the height that counts is the fall from the entry
// to the wall's top, not to the floor (which plain settling never reaches in
// hopper I's length). An entry Y counts as caught in hopper I when
//     Y + DescentStep(Size) × steps ≥ top of partition 1,
// the same test on the particle's upper edge that the model's partition
// capture makes.

/// Settling steps available between SettlingStartX and partition 1.
double IdealStepsAvailable();
/// Entry positions the ideal chamber catches in hopper I: those whose upper
/// edge falls to `barrierY` (the top of partition 1 when not given) before
/// partition 1.
int IdealCaughtEntries(unsigned size);
int IdealCaughtEntries(unsigned size, double barrierY);
/// Share (0..1) of entry positions caught in hopper I.
double IdealShare(unsigned size);
/// Smallest Size caught completely by the ideal chamber, if any.
std::optional<unsigned> IdealCutSize();

} // namespace kvarnel::sim
