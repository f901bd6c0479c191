// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One model run, written once for every caller: the window's worker adds its
// pause, frame and stop check through RunHooks; the headless simulator adds
// its simulated clock.
#include <cstdint>

namespace kvarnel {

class RunHooks {
public:
    virtual ~RunHooks() = default;
    /// First thing of the guarded section.
    virtual void GuardedStart() {}
    /// Before the step of pass number `pass` (1-based).
    virtual void BeginPass(unsigned /*pass*/) {}
    /// After the spawn of every pass.
    virtual void Pause() {}
    /// After the pause of every pass.
    virtual void Frame() {}
    /// Read once per pass, last; true leaves the loop.
    virtual bool Terminated() { return false; }
    /// Last step of the always-run end, after the particles are released and
    /// FlowSpeed is restored.
    virtual void RunEnded() {}

    unsigned PassesMade = 0;    ///< passes completed in the last run
    unsigned ParticlesMade = 0; ///< particles added in the last run
};

/// The whole body of a run: divide FlowSpeed, reset the counters, add the
/// opening pair, make at most RunPasses() passes (step every particle head to
/// tail, spawn every SpawnPeriod() passes, pause, frame, stop check), then
/// always free the particles, restore FlowSpeed and call RunEnded. An error
/// in the guarded section is rethrown after RunEnded; one from RunEnded
/// itself propagates as is.
void ExecuteRun(RunHooks& hooks);

/// Steps every particle in the list once, head to tail.
void StepAllParticles();

} // namespace kvarnel
