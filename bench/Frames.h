// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cost of one chamber frame, on the window program's own drawing code.
#include "Report.h"

namespace kvarnel::bench {

/// Frames composed and presented on this thread (`frames` of each particle
/// count) and, when `paced` > 0, as many after a 5 ms pause on a thread of
/// their own; each drawing step of a frame alone; and the scaled copy
/// against Qt's smooth scaling. False, with a line on stderr, when the scene
/// picture cannot be read.
bool MeasureFrames(Report& report, int frames, int paced);

} // namespace kvarnel::bench
