// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelRun.h"

#include "ModelState.h"
#include "ParticleStep.h"

#include <exception>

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
    hooks.PassesMade = 0;
    hooks.DrainPassesMade = 0;
    hooks.ParticlesMade = 0;
    FlowSpeed = RunFlowSpeed(FlowSpeed);
    ResetZoneCounters();
    std::uint8_t spawnCounter = 0;
    const auto spawnLast = static_cast<std::uint8_t>(SpawnPeriod() - 1);

    std::exception_ptr failure;
    try {
        hooks.GuardedStart();
        AddParticle();
        ++hooks.ParticlesMade;
        AddParticle();
        ++hooks.ParticlesMade;
        auto passesLeft = static_cast<std::uint16_t>(RunPasses());
        bool stopped = false;
        while (passesLeft > 0) {
            hooks.BeginPass(hooks.PassesMade + 1);
            StepAllParticles();
            if (spawnCounter == spawnLast) {
                AddParticle();
                ++hooks.ParticlesMade;
                spawnCounter = 0;
            } else {
                ++spawnCounter;
            }
            hooks.Pause();
            hooks.Frame();
            ++hooks.PassesMade;
            --passesLeft;
            if (hooks.Terminated()) {
                stopped = true;
                break;
            }
        }
        if (hooks.DrainChamber && !stopped && ParticleHead != nullptr) {
            hooks.DrainStarted();
            const unsigned limit = DrainPassLimit();
            while (ParticleHead != nullptr && hooks.DrainPassesMade < limit) {
                hooks.BeginPass(hooks.PassesMade + hooks.DrainPassesMade + 1);
                StepAllParticles();
                hooks.Pause();
                hooks.Frame();
                ++hooks.DrainPassesMade;
                if (hooks.Terminated())
                    break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    FreeParticles();
    FlowSpeed = static_cast<float>(SpeedDivisor * FlowSpeed);
    hooks.RunEnded();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kvarnel
