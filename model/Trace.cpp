#include "Trace.h"

#include "ModelState.h"
#include "ParticleStep.h"

#include <cstring>

namespace kvarnel {

namespace {
struct CounterSnapshot {
    std::int32_t mass[ZoneCount + 1];
    std::uint16_t histogram[ZoneCount + 1][SizeClasses];
    std::uint16_t top[ZoneCount + 1];
    std::uint16_t height[ZoneCount + 1];

    CounterSnapshot()
    {
        std::memcpy(mass, ZoneMass, sizeof mass);
        std::memcpy(histogram, SizeHistogram, sizeof histogram);
        for (int k = 1; k <= ZoneCount; ++k) {
            top[k] = Hoppers[k].Top;
            height[k] = Hoppers[k].Height;
        }
    }
    void Restore() const
    {
        std::memcpy(ZoneMass, mass, sizeof mass);
        std::memcpy(SizeHistogram, histogram, sizeof histogram);
        for (int k = 1; k <= ZoneCount; ++k) {
            Hoppers[k].Top = top[k];
            Hoppers[k].Height = height[k];
        }
    }
};
} // namespace

std::optional<TraceCapture> TraceLoneParticle(unsigned size, unsigned y, unsigned maxSteps,
                                              const std::function<void(const TraceStep&)>& onStep)
{
    const CounterSnapshot saved;
    const float savedFlow = FlowSpeed;
    FlowSpeed = 6.0f / SpeedDivisor;
    ResetZoneCounters();

    AddParticle();
    Particle* p = ParticleCursor;
    p->Size = static_cast<std::uint16_t>(size);
    p->Y = static_cast<std::uint16_t>(y);
    p->YPos = static_cast<float>(y);

    std::optional<TraceCapture> capture;
    for (unsigned step = 1; step <= maxSteps; ++step) {
        const std::uint16_t x0 = p->X, y0 = p->Y;
        ParticleCursor = p;
        StepParticle(p);
        if (ParticleHead == nullptr) {
            // The counters were empty, so the one row that counts is the zone.
            int zone = 0;
            for (int k = 1; k <= ZoneCount; ++k)
                for (auto c : SizeHistogram[k])
                    if (c != 0)
                        zone = k;
            capture = TraceCapture{zone, step, x0, y0};
            break;
        }
        if (onStep)
            onStep({step, p->X, p->Y, p->XPos, p->YPos});
    }
    FreeParticles();
    FlowSpeed = savedFlow;
    saved.Restore();
    return capture;
}

} // namespace kvarnel
