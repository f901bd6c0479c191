// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A full run through the real worker, and how promptly the window's thread
// answers during one.
#include "Report.h"

namespace kvarnel::bench {

/// `runs` full runs started by a click on the start key of a window made as
/// program main makes it: wall and CPU time, repaints and the worker's
/// pauses; then one more run with probes on the window's thread. False when
/// the window shows no frame or a run does not end in full.
bool MeasureRun(Report& report, int runs);

} // namespace kvarnel::bench
