// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pauses as the worker actually sleeps them.
//
// platform::Sleep pauses with clock_nanosleep on an absolute CLOCK_MONOTONIC
// deadline. This program defines clock_nanosleep itself (Pauses.cpp), so that
// call lands there first: while a run is being measured, every absolute pause
// of another thread is timed from the moment it was asked for (the deadline
// less the pause length) to its return. Nothing else of the program changes.
#include "ModelState.h"
#include "Report.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace kvarnel::bench {

struct PauseLog {
    std::mutex mutex;
    std::vector<double> sleptMs; ///< from the pause's start to its return
    std::vector<double> lateUs;  ///< return past the deadline
};
PauseLog& Pauses();
/// While set, the worker's pauses are logged.
extern std::atomic<bool> RecordingPauses;
/// Set on the bench's own threads, whose pauses are never logged.
extern thread_local bool PauseExempt;

/// A bare pause of a pass (PassPauseMs) on a thread of its own, 200 times.
void MeasureBareSleep(Report& report);

} // namespace kvarnel::bench
