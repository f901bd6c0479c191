// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run's tallies as JSON under the names `kvarnel-sim run --json` gives
// them, written without Qt from the simulator's own RunResult, so that the
// page, the simulator and the tests read one vocabulary.
#include "Json.h"
#include "SimCore.h"

#include <cstdint>
#include <string>

namespace kvarnel::web {

/// HH:MM:SS.mmm of a millisecond of the day.
std::string FormatTimeOfDay(std::int64_t msOfDay);

/// Writes the members of the object `kvarnel-sim run --json` prints for
/// `run`, started at `startMs` with `passMs` per pass, into an object the
/// caller has opened, which may add members of its own.
void WriteRunResultMembers(JsonWriter& json, const sim::RunResult& run, std::int64_t startMs, std::uint64_t passMs);

} // namespace kvarnel::web
