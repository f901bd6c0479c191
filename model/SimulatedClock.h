// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A UTC clock that follows a run's passes instead of the wall, for runs that
// must come out the same every time (the simulator, the tests, the
// benchmarks, the picture generator's preview): the opening pair reads the
// start, pass i reads start + i × passMs wrapped into one day, so the
// particle added at the end of pass i is made then.
#include "Clock.h"
#include "ModelRun.h"
#include "ModelState.h"

#include <cstdint>

namespace kvarnel {

class SimulatedClock : public RunHooks {
public:
    /// By default a pass lasts what the worker pauses after it at the base
    /// frequency.
    explicit SimulatedClock(std::int64_t startMs = 0, std::uint64_t passMs = PassPauseMs);

    /// Back to the opening pair, at another start.
    void Restart(std::int64_t startMs);
    /// Makes this the model's UTC clock (SetUtcClock); whoever installs it
    /// puts the previous clock back, as ModelStateScope does.
    void Install();

    /// A subclass that overrides it calls it first.
    void BeginPass(unsigned pass) override;

    /// The pass the clock stands at; 0 for the opening pair.
    unsigned Pass() const { return pass_; }
    TimeOfDay Now() const;

private:
    static TimeOfDay Read(void* self);

    std::int64_t startMs_;
    std::uint64_t passMs_;
    unsigned pass_ = 0;
};

} // namespace kvarnel
