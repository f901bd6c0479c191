// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the simulator computes, free of any output format: full runs on a
// simulated clock, every particle's fate, per-Size grade efficiency over many
// runs and the ideal horizontal chamber it is compared with. Every number of
// the model comes from the model; these functions only drive it.
#include "IdealChamber.h"
#include "ModelState.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kvarnel::sim {

struct ZoneResult {
    int Caught = 0;
    std::int32_t Mass = 0; ///< sum of Size, pixels: sets the sediment's height
    double MassMg = 0;     ///< real mass of the particles caught, mg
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
// The model's theory of it (IdealChamber.h), under the simulator's names.
using kvarnel::IdealCaughtEntries;
using kvarnel::IdealCutSize;
using kvarnel::IdealSettlingSteps;
using kvarnel::IdealShare;
using kvarnel::IdealStepsAvailable;

} // namespace kvarnel::sim
