// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The theory of an ideal horizontal settling chamber for hopper I, worked
// out from the model's own numbers: what the simulator prints beside its
// tallies and the laboratory shows on the monitor.
#include "ModelState.h"

#include <optional>

namespace kvarnel {

// ---- Ideal horizontal chamber, hopper I --------------------------------------------
// Plug flow carries the particle RunFlowSpeed() px per step from InletX; it
// settles at DescentStep(Size) px per step once past SettlingStartX, as the
// model's free motion does. Entry Y is uniform over the InletBandHeight
// whole values from InletTop. Partition 1 stops everything whose upper edge
// has come down to its top while the particle is still within the wall's
// reach, which ends where its left edge passes Partitions[1].X + 17 + Size/2
// (the far side of the wall's capture window); what it stops ends in
// hopper I. Plain settling never reaches the floor in hopper I's length, so
// the height that counts is the fall from the entry to the wall's top. An
// entry Y counts as caught in hopper I when
//     Y + DescentStep(Size) × settling steps ≥ top of partition 1 − ½,
// the half for the whole pixel to which the wall rounds the upper edge.

/// Settling steps a particle of this Size makes before the last step at
/// which partition 1 can still stop it (174 for Size 8 at 50 Hz).
unsigned IdealSettlingSteps(unsigned size);
double IdealStepsAvailable(unsigned size);
/// Entry positions the ideal chamber catches in hopper I: those whose upper
/// edge falls to `barrierY` (the top of partition 1 when not given) while
/// partition 1 can still stop them.
int IdealCaughtEntries(unsigned size);
int IdealCaughtEntries(unsigned size, double barrierY);
/// Share (0..1) of entry positions caught in hopper I.
double IdealShare(unsigned size);
/// Smallest Size caught completely by the ideal chamber, if any.
std::optional<unsigned> IdealCutSize();

/// The ideal chamber's cut size on a continuous scale, µm, rounded to 1 µm:
/// the diameter whose settling step brings a particle that enters at the
/// band's top down to the top of partition 1, less the half pixel, in the
/// settling steps the flow leaves it (h = w·L/u of the textbook chamber,
/// with the drag law chosen). Empty when not even a sphere of
/// MaxCutDiameterUm settles in time.
std::optional<double> IdealCutDiameterUm();
inline constexpr double MaxCutDiameterUm = 10000;

/// The run's own 50 % cut size of a zone, µm: where the share of the
/// counted particles of each diameter (80 µm steps, Size 1 up) caught in
/// the zone first reaches one half, interpolated linearly between the two
/// diameters on either side. `caught` is SizeCaught's row for the zone and
/// `counted` the particles of each Size caught anywhere. Empty when no
/// diameter reaches a half; the smallest counted diameter when it already
/// does.
std::optional<double> RunCutDiameterUm(const std::uint32_t (&caught)[SizeSlots],
                                       const std::uint32_t (&counted)[SizeSlots]);

} // namespace kvarnel
