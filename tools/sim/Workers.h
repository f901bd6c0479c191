// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A series of efficiency runs spread over worker processes. The model keeps
// its state in globals, so two runs cannot share a process at the same time;
// each worker is a fork of this process that takes runs in small batches and
// sends its tally back through a pipe. Tallies are whole counts, so the sum
// is the same however the runs fall to the workers.
#include "SimCore.h"

#include <cstdint>
#include <functional>

namespace kvarnel::sim {

/// Processors this process may run on.
unsigned AvailableCores();

/// Runs 0 .. runs-1 (as SimulateRuns numbers them, each drained with
/// `drain`) in `jobs` workers, or in this process when jobs is 1. `progress`
/// is called now and then on this process's thread with the number of runs
/// done. Throws std::runtime_error when a worker fails.
SizeTallies TallyRuns(std::int64_t startMs, std::uint64_t passMs, std::uint64_t runs, unsigned jobs, bool drain = false,
                      const std::function<void(std::uint64_t done)>& progress = {});

} // namespace kvarnel::sim
