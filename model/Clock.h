// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The UTC time of day the particle generator is seeded from, and the
// conversions every simulated clock needs.
#include <cstdint>

namespace kvarnel {

struct TimeOfDay {
    int Hour;        ///< 0..23
    int Minute;      ///< 0..59
    int Second;      ///< 0..59
    int Millisecond; ///< 0..999
};

namespace utc {

inline constexpr std::int64_t MsPerDay = 86'400'000;

/// The time of day of a millisecond count, wrapped into one day (negative
/// counts too: -1 is 23:59:59.999).
TimeOfDay TimeOfDayFromMs(std::int64_t ms);
/// Milliseconds since midnight; the generator's seed is this count.
std::int64_t MsOfDay(const TimeOfDay& t);
/// (startMs + steps × stepMs) wrapped into one day, without overflow for any
/// non-negative inputs.
std::int64_t AdvanceMs(std::int64_t startMs, std::uint64_t steps, std::uint64_t stepMs);

} // namespace utc
} // namespace kvarnel
