// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One model run, written once for every caller: the window's worker adds its
// pause, frame and stop check through RunHooks; the headless simulator adds
// its simulated clock.
#include <cstdint>
#include <exception>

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
    /// Once, when the last particle has been fed and a drain begins.
    virtual void DrainStarted() {}
    /// Last step of the always-run end, after the particles are released and
    /// FlowSpeed is restored.
    virtual void RunEnded() {}

    /// Set by the caller: a run that is not stopped goes on without feeding
    /// until every particle has been caught or has left by the outlet.
    bool DrainChamber = false;

    unsigned PassesMade = 0;      ///< feeding passes completed in the last run
    unsigned DrainPassesMade = 0; ///< passes made while draining, after those
    unsigned ParticlesMade = 0;   ///< particles added in the last run
};

/// The most passes a drain may make: as many as the run fed, RunPasses().
/// No setting reaches it. Every pass moves a particle the run's flow speed
/// u px to the right (1.5 at 50 Hz, 0.3 at 10 Hz) or, inside a wall's flow
/// region, u px down until it leaves the region below, so a particle fed on
/// the last pass is caught or out by the outlet (x 790) within
/// (790 + 300) / u passes: 727 at 50 Hz, 3,634 at 10 Hz, against a limit of
/// 1501 and 7505. The limit only guards against a flow that stands still.
unsigned DrainPassLimit();

/// The whole body of a run: divide FlowSpeed, reset the counters, add the
/// opening pair, make at most RunPasses() passes (step every particle head to
/// tail, spawn every SpawnPeriod() passes, pause, frame, stop check), with
/// DrainChamber go on with the same passes but no spawn while any particle is
/// left (at most DrainPassLimit()), then always free the particles, restore FlowSpeed and call RunEnded. An error
/// in the guarded section is rethrown after RunEnded; one from RunEnded
/// itself propagates as is.
void ExecuteRun(RunHooks& hooks);

/// The same run, one pass at a time, for a host that cannot block in a loop
/// of its own: Begin, then Pass while it returns true, then End, which must
/// always be called. ExecuteRun is exactly this loop.
class RunStepper {
public:
    explicit RunStepper(RunHooks& hooks) : hooks_(hooks) {}
    /// Divides FlowSpeed, resets the counters, adds the opening pair.
    void Begin();
    /// One feeding or draining pass; false once the run is over (its last
    /// pass made, stopped, drained, or failed).
    bool Pass();
    /// Frees the particles, restores FlowSpeed, calls RunEnded, and raises
    /// again an error that ended the passes.
    void End();

private:
    /// The pass itself; Pass guards it.
    bool PassUnguarded();

    RunHooks& hooks_;
    std::uint16_t passesLeft_ = 0;
    std::uint8_t spawnCounter_ = 0;
    std::uint8_t spawnLast_ = 0;
    bool draining_ = false;
    bool over_ = false;
    std::exception_ptr failure_;
};

/// Steps every particle in the list once, head to tail.
void StepAllParticles();

} // namespace kvarnel
