// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the simulator computes, free of any output format: full runs on a
// simulated clock, every particle's fate, per-Size grade efficiency over many
// runs and the ideal horizontal chamber it is compared with. Every number of
// the model comes from the model; these functions only drive it.
#include "IdealChamber.h"
#include "ModelRun.h"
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
    /// Caught per diameter, Size 1 .. SizeRange-1 at index 0..: the
    /// laboratory's classes, which leave out particles of zero diameter.
    std::vector<int> ByDiameter;
    int Counted() const; ///< caught here with a diameter above zero
};

struct RunResult {
    unsigned Passes = 0;      ///< feeding passes
    unsigned DrainPasses = 0; ///< passes made after feeding, while draining
    bool Drained = false;     ///< the run was asked to drain the chamber
    unsigned Made = 0;
    std::vector<unsigned> MadeBySize; ///< Size 0 .. SizeRange-1
    std::vector<ZoneResult> Zones;    ///< zones 1..ZoneCount at index 0..
    std::optional<double> IdealCutUm; ///< IdealCutDiameterUm() at the run's settings
    std::optional<double> RunCutUm;   ///< RunCutDiameterUm of hopper I among the counted particles
    int InFlight() const;
    /// Particles of nonzero diameter caught anywhere: what the shares count.
    int Counted() const;
    /// Zone 1..4's share (%) of the counted particles by number and by mass;
    /// none when nothing was counted.
    std::optional<double> SharePct(int zone) const;
    std::optional<double> MassSharePct(int zone) const;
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
/// passMs; with `drain` it goes on without feeding until the chamber is
/// empty (RunHooks::DrainChamber). Fills `particles` when given, and
/// `passDigests` with ParticleListDigest() after each pass's steps and spawn
/// (where a frame is composed), pass 1 at index 0. The model's state, its
/// clock and observer are as they were found on return, also when the run
/// throws.
RunResult SimulateRun(std::int64_t startMs, std::uint64_t passMs, std::vector<ParticleRecord>* particles = nullptr,
                      bool drain = false, std::vector<std::uint64_t>* passDigests = nullptr);

/// The model never resets the outlet's record between runs; a run whose
/// report shows that run alone empties it before it begins.
void EmptyOutletRecord();

/// The result of the run `hooks` has just made, read from the model's
/// counters, hoppers and settings: what SimulateRun returns. A host that
/// drives the run itself (RunStepper) reads it the same way, after End and
/// before the counters change.
RunResult ReadRunResult(const RunHooks& hooks, bool drain);

struct SizeTally {
    std::uint64_t Made = 0;
    std::uint64_t Caught[ZoneCount] = {}; ///< zones 1..4 at index 0..3
    std::uint64_t InFlight() const;
};
/// One tally per Size the generator makes (SizeRange of them).
using SizeTallies = std::vector<SizeTally>;

/// Runs first .. first+count-1 of a series, run k starting at startMs + k ×
/// RunPasses() × passMs, drained or not (a drain does not move the next
/// run's start, so both make the same particles); adds the particles they
/// make and catch, by Size, to `tally` (made SizeRange long if shorter). The
/// sums do not depend on how a series is cut into calls.
void SimulateRuns(std::int64_t startMs, std::uint64_t passMs, std::uint64_t first, std::uint64_t count,
                  SizeTallies& tally, bool drain = false);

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
using kvarnel::IdealCutDiameterUm;
using kvarnel::IdealCutSize;
using kvarnel::IdealSettlingSteps;
using kvarnel::IdealShare;
using kvarnel::IdealStepsAvailable;
using kvarnel::RunCutDiameterUm;

} // namespace kvarnel::sim
