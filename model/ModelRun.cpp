// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelRun.h"

#include "ModelState.h"
#include "ParticleStep.h"

#include <exception>
#include <utility>

namespace kvarnel {

void StepAllParticles()
{
    ParticleCursor = ParticleHead;
    while (ParticleCursor != nullptr) {
        Particle* next = ParticleCursor->Next;
        StepParticle(ParticleCursor);
        ParticleCursor = next;
    }
}

unsigned DrainPassLimit() { return RunPasses(); }

void ExecuteRun(RunHooks& hooks)
{
    RunStepper run(hooks);
    run.Begin();
    while (run.Pass()) {
    }
    run.End();
}

void RunStepper::Begin()
{
    hooks_.PassesMade = 0;
    hooks_.DrainPassesMade = 0;
    hooks_.ParticlesMade = 0;
    FlowSpeed = RunFlowSpeed(FlowSpeed);
    ResetZoneCounters();
    spawnCounter_ = 0;
    spawnLast_ = static_cast<std::uint8_t>(SpawnPeriod() - 1);
    draining_ = false;
    over_ = false;
    failure_ = nullptr;
    try {
        hooks_.GuardedStart();
        AddParticle();
        ++hooks_.ParticlesMade;
        AddParticle();
        ++hooks_.ParticlesMade;
        passesLeft_ = static_cast<std::uint16_t>(RunPasses());
    } catch (...) {
        failure_ = std::current_exception();
        over_ = true;
    }
}

bool RunStepper::Pass()
{
    if (over_)
        return false;
    try {
        return PassUnguarded();
    } catch (...) {
        failure_ = std::current_exception();
        over_ = true;
        return false;
    }
}

// Out of line, so that only its one call lies inside Pass's try block: a
// build whose exceptions are caught by its host (the browser's) pays for
// every call made inside one, and a pass makes one per particle.
[[gnu::noinline]] bool RunStepper::PassUnguarded()
{
    if (!draining_ && passesLeft_ > 0) {
        hooks_.BeginPass(hooks_.PassesMade + 1);
        StepAllParticles();
        if (spawnCounter_ == spawnLast_) {
            AddParticle();
            ++hooks_.ParticlesMade;
            spawnCounter_ = 0;
        } else {
            ++spawnCounter_;
        }
        hooks_.Pause();
        hooks_.Frame();
        ++hooks_.PassesMade;
        --passesLeft_;
        if (hooks_.Terminated()) {
            over_ = true;
            return false;
        }
        if (passesLeft_ > 0)
            return true;
        // Fed to the end: a run that drains goes on while any particle is left.
        if (!hooks_.DrainChamber || ParticleHead == nullptr) {
            over_ = true;
            return false;
        }
        hooks_.DrainStarted();
        draining_ = true;
        return true;
    }
    if (ParticleHead == nullptr || hooks_.DrainPassesMade >= DrainPassLimit()) {
        over_ = true;
        return false;
    }
    hooks_.BeginPass(hooks_.PassesMade + hooks_.DrainPassesMade + 1);
    StepAllParticles();
    hooks_.Pause();
    hooks_.Frame();
    ++hooks_.DrainPassesMade;
    if (hooks_.Terminated())
        over_ = true;
    return !over_;
}

void RunStepper::End()
{
    over_ = true;
    FreeParticles();
    FlowSpeed = static_cast<float>(SpeedDivisor * FlowSpeed);
    hooks_.RunEnded();
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

} // namespace kvarnel
