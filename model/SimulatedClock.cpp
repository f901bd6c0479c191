// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatedClock.h"

namespace kvarnel {

SimulatedClock::SimulatedClock(std::int64_t startMs, std::uint64_t passMs) : startMs_(startMs), passMs_(passMs) {}

void SimulatedClock::Restart(std::int64_t startMs)
{
    startMs_ = startMs;
    pass_ = 0;
}

void SimulatedClock::Install() { SetUtcClock(&SimulatedClock::Read, this); }

void SimulatedClock::BeginPass(unsigned pass) { pass_ = pass; }

// The model reads the clock only when it makes a particle, one pass in
// eleven, so the time is worked out then rather than on every pass.
TimeOfDay SimulatedClock::Now() const { return utc::TimeOfDayFromMs(utc::AdvanceMs(startMs_, pass_, passMs_)); }

TimeOfDay SimulatedClock::Read(void* self) { return static_cast<const SimulatedClock*>(self)->Now(); }

} // namespace kvarnel
