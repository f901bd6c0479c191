// SPDX-License-Identifier: GPL-3.0-or-later
#include "Trace.h"

#include "ModelState.h"
#include "ParticleStep.h"
#include "Settings.h"

namespace kvarnel {

namespace {
// Notes the zone of the capture and passes every call on to the observer
// that was installed before.
class CaptureWatch : public ModelObserver {
public:
    // next may be null. Every override forwards to it, so the observer that was already installed
    // still sees each event.
    explicit CaptureWatch(ModelObserver* next) : next_(next) {}
    void BeforeAllocate() override
    {
        if (next_)
            next_->BeforeAllocate();
    }
    void ParticleAdded(const Particle& p) override
    {
        if (next_)
            next_->ParticleAdded(p);
    }
    void ParticleCaught(int zone, const Particle& p) override
    {
        // Zone stays 0 until a capture, because zones are numbered 1..4.
        Zone = zone;
        if (next_)
            next_->ParticleCaught(zone, p);
    }
    int Zone = 0;

private:
    ModelObserver* next_;
};
} // namespace

std::optional<TraceCapture> TraceLoneParticle(unsigned size, unsigned y, unsigned maxSteps,
                                              const std::function<void(const TraceStep&)>& onStep)
{
    const ModelStateScope saved(ModelStart::AsFound);
    CaptureWatch watch(CurrentModelObserver());
    SetModelObserver(&watch);
    // Takes the run's flow speed at the applied pump frequency, rather than whatever FlowSpeed
    // held before the trace.
    FlowSpeed = RunFlowSpeed(NominalFlowSpeedAt(CurrentSettings().pumpFrequency));
    ResetZoneCounters();

    AddParticle();
    // Only Size, Y and YPos are set on the new particle; X stays as AddParticle made it.
    Particle* p = ParticleCursor;
    p->Size = static_cast<std::uint16_t>(size);
    p->Y = static_cast<std::uint16_t>(y);
    p->YPos = static_cast<float>(y);

    for (unsigned step = 1; step <= maxSteps; ++step) {
        // The start position is kept before the step because a caught particle is released inside
        // StepParticle, so p must not be read after a capture. The capture is reported from where
        // that step began.
        const std::uint16_t x0 = p->X, y0 = p->Y;
        // StepParticle requires ParticleCursor to designate p.
        ParticleCursor = p;
        StepParticle(p);
        if (watch.Zone != 0)
            return TraceCapture{watch.Zone, step, x0, y0};
        if (onStep)
            onStep({step, p->X, p->Y, p->XPos, p->YPos});
    }
    return std::nullopt;
}

} // namespace kvarnel
