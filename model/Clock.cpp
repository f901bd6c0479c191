// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clock.h"

namespace kvarnel::utc {

TimeOfDay TimeOfDayFromMs(std::int64_t ms)
{
    ms %= MsPerDay;
    // C++'s % keeps the dividend's sign, so -1 stays -1 here; adding one day gives 86'399'999,
    // which is 23:59:59.999.
    if (ms < 0)
        ms += MsPerDay;
    return {static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60),
            static_cast<int>(ms % 1000)};
}

std::int64_t MsOfDay(const TimeOfDay& t)
{
    // For in-range fields this inverts TimeOfDayFromMs; for example, 12:00:00.000 gives
    // 43'200'000.
    return ((std::int64_t{t.Hour} * 60 + t.Minute) * 60 + t.Second) * 1000 + t.Millisecond;
}

std::int64_t AdvanceMs(std::int64_t startMs, std::uint64_t steps, std::uint64_t stepMs)
{
    // Both factors are reduced first, so the product stays below 2^63.
    const auto day = static_cast<std::uint64_t>(MsPerDay);
    const std::uint64_t offset = (steps % day) * (stepMs % day) % day;
    // Both addends are below a day, so their sum cannot overflow; the final % wraps it, so 23:00
    // plus two hours gives 01:00.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(startMs) % day + offset) % day);
}

} // namespace kvarnel::utc
