// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One model step of one particle: flow regions, capture tests, free motion.
#include "ModelState.h"

#include <cstdint>

namespace kvarnel {

/// Settling per step (pixels) for a particle of the given Size.
float DescentStep(unsigned size);
/// Extra reach (pixels) of the hopper sediment test for the given Size.
std::uint8_t CaptureMargin(unsigned size);

/// In free motion a particle settles only once its XPos is past this, pixels.
inline constexpr float SettlingStartX = 40.0f;

// ---- Flow regions ---------------------------------------------------------------
// Where the flow bends around the walls a particle is carried diagonally
// (along and down by FlowSpeed, plus its settling) or straight down by
// FlowSpeed. Region r holds a particle of Size s at (x, y) when
//     x > Partitions[XWall].X + XOffset + s    (XWall 0: from x 0)
//     y < Partitions[YWall].Top + YOffset + YSizeFactor × s,
// and the first region that holds it decides; outside all six it moves freely.
enum class FlowMotion { Free, Diagonal, Down };

struct FlowRegion {
    int XWall;       ///< wall whose X the left bound counts from; 0: x 0
    int XOffset;     ///< pixels
    int YWall;       ///< wall whose Top the lower bound counts from
    int YOffset;     ///< pixels; negative is above the wall's top
    int YSizeFactor; ///< Sizes added to the lower bound
    FlowMotion Motion;
};

inline constexpr FlowRegion FlowRegions[6] = {
    {0, 46, 1, -80, 0, FlowMotion::Diagonal}, {0, 70, 1, -56, 0, FlowMotion::Down},
    {1, 6, 2, -45, 1, FlowMotion::Diagonal},  {1, 17, 2, -18, 1, FlowMotion::Down},
    {2, 15, 3, -35, 1, FlowMotion::Diagonal}, {2, 17, 3, -18, 2, FlowMotion::Down},
};

/// The motion the flow regions give a particle of Size s at (x, y).
FlowMotion FlowMotionAt(int x, int y, int s);

// ---- Capture tests ----------------------------------------------------------------
/// The flow's reach in whole pixels that the capture tests allow for:
/// flowSpeed rounded half to even (2 at the run's 1.5 px/step).
int FlowCarry(float flowSpeed);

/// True when a particle of Size s whose step starts at (x, y) is stopped by
/// wall w: at or below its top, from w.X − s − carry + 5 to w.X + 17 + s/2
/// (the half counted, so Size 13 reaches x 303 at wall 280 but not 304).
bool InPartitionWindow(const ChamberWall& w, int x, int y, int s, int carry);

/// A particle more than this past the last wall leaves by the outlet, pixels.
inline constexpr int OutletPastLastWall = 10;

/// Advances p by one step or catches it. ParticleCursor must designate p;
/// take p->Next before the call, since a caught particle is released.
void StepParticle(Particle* p);

/// Caught mass (sum of Size) per pixel of sediment height.
inline constexpr std::int32_t MassPerSedimentPixel = 100;

/// Books p into zone k (1..4): mass, sediment and size class.
void CaptureParticle(int k, const Particle* p);

} // namespace kvarnel
