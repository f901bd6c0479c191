// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimCore.h"

#include "ModelRun.h"
#include "ParticleStep.h"
#include "SettlingLaw.h"

#include <cmath>

namespace kvarnel::sim {

TimeOfDay TimeOfDayFromMs(std::int64_t ms)
{
    ms %= MsPerDay;
    return {static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60),
            static_cast<int>(ms % 1000)};
}

std::int64_t MsOfDay(const TimeOfDay& t)
{
    return ((std::int64_t{t.Hour} * 60 + t.Minute) * 60 + t.Second) * 1000 + t.Millisecond;
}

std::int64_t AdvanceMs(std::int64_t startMs, std::uint64_t steps, std::uint64_t stepMs)
{
    // Both factors are reduced first, so the product stays below 2^63.
    const auto day = static_cast<std::uint64_t>(MsPerDay);
    const std::uint64_t offset = (steps % day) * (stepMs % day) % day;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(startMs) % day + offset) % day);
}

void InitModel()
{
    InitChamberGeometry();
    SetModelParameters();
}

int RunResult::InFlight() const
{
    int caught = 0;
    for (const auto& z : Zones)
        caught += z.Caught;
    return static_cast<int>(Made) - caught;
}

std::uint64_t SizeTally::InFlight() const
{
    std::uint64_t caught = 0;
    for (auto c : Caught)
        caught += c;
    return Made - caught;
}

namespace {

// The run's clock: the opening pair reads the start, pass i reads
// start + i × passMs, so the particle added at the end of pass i is made then.
// The model reads it only when it makes a particle, one pass in eleven, so
// the time is worked out then rather than on every pass.
struct SimulatedClock : RunHooks {
    std::int64_t startMs = 0;
    std::uint64_t passMs = 0;
    unsigned pass = 0;

    void Restart(std::int64_t start)
    {
        startMs = start;
        pass = 0;
    }
    void BeginPass(unsigned p) override { pass = p; }
    static TimeOfDay Read(void* self)
    {
        const auto* clock = static_cast<SimulatedClock*>(self);
        return TimeOfDayFromMs(AdvanceMs(clock->startMs, clock->pass, clock->passMs));
    }
};

// Installs the simulated clock and an observer for as long as it lives; the
// model's state is global, so whatever happens the real clock and the
// observer found before are put back.
class ModelSession {
public:
    ModelSession(SimulatedClock& clock, ModelObserver* observer) : previous_(CurrentModelObserver())
    {
        SetUtcClock(&SimulatedClock::Read, &clock);
        SetModelObserver(observer);
    }
    ~ModelSession()
    {
        SetUtcClock(nullptr);
        SetModelObserver(previous_);
    }
    ModelSession(const ModelSession&) = delete;
    ModelSession& operator=(const ModelSession&) = delete;

private:
    ModelObserver* previous_;
};

// The model never resets the outlet's record between runs; empty it so that
// a run's report shows that run alone.
void EmptyOutletRecord()
{
    Hoppers[4].Top = HopperFloor;
    Hoppers[4].Height = 0;
}

struct ParticleRecorder : ModelObserver {
    const SimulatedClock* clock = nullptr;
    std::vector<ParticleRecord>* records = nullptr;
    // Particles in flight and their record; a released particle's address
    // may be reused, so it leaves this list when it is caught.
    std::vector<std::pair<const Particle*, std::size_t>> inFlight;

    void ParticleAdded(const Particle& p) override
    {
        records->push_back({clock->pass, p.Size, p.Y, 0, 0, 0, 0});
        inFlight.emplace_back(&p, records->size() - 1);
    }
    void ParticleCaught(int zone, const Particle& p) override
    {
        for (auto it = inFlight.begin(); it != inFlight.end(); ++it) {
            if (it->first != &p)
                continue;
            ParticleRecord& r = (*records)[it->second];
            r.Zone = zone;
            r.PassCaught = clock->pass;
            // The step has not rounded the new position yet: these are the
            // X and Y that the capture tests read.
            r.TestedX = p.X;
            r.TestedY = p.Y;
            inFlight.erase(it);
            return;
        }
    }
};

struct SizeCounter : ModelObserver {
    std::array<SizeTally, SizeCount>* tally = nullptr;
    void ParticleAdded(const Particle& p) override { ++(*tally)[p.Size].Made; }
    void ParticleCaught(int zone, const Particle& p) override { ++(*tally)[p.Size].Caught[zone - 1]; }
};

} // namespace

RunResult SimulateRun(std::int64_t startMs, std::uint64_t passMs, std::vector<ParticleRecord>* particles)
{
    SimulatedClock clock;
    clock.passMs = passMs;
    clock.Restart(startMs);
    ParticleRecorder recorder;
    recorder.clock = &clock;
    recorder.records = particles;
    if (particles)
        particles->clear();

    {
        ModelSession session(clock, particles ? &recorder : nullptr);
        EmptyOutletRecord();
        ExecuteRun(clock);
    }

    RunResult result;
    result.Passes = clock.PassesMade;
    result.Made = clock.ParticlesMade;
    for (int k = 1; k <= ZoneCount; ++k) {
        ZoneResult& z = result.Zones[k - 1];
        for (int c = 0; c < SizeClasses; ++c) {
            z.Caught += SizeHistogram[k][c];
            if (c < ChartClasses)
                z.Classes[c] = SizeHistogram[k][c];
        }
        z.Mass = ZoneMass[k];
        z.Top = Hoppers[k].Top;
        z.Height = Hoppers[k].Height;
    }
    return result;
}

void SimulateRuns(std::int64_t startMs, std::uint64_t passMs, std::uint64_t first, std::uint64_t count,
                  std::array<SizeTally, SizeCount>& tally)
{
    SimulatedClock clock;
    clock.passMs = passMs;
    SizeCounter counter;
    counter.tally = &tally;
    ModelSession session(clock, &counter);
    const std::uint64_t runMs = std::uint64_t{PassesPerRun} * (passMs % MsPerDay);
    for (std::uint64_t k = first; k < first + count; ++k) {
        clock.Restart(AdvanceMs(startMs, k, runMs));
        ExecuteRun(clock);
    }
    EmptyOutletRecord();
}

SizePhysics PhysicsOf(unsigned size)
{
    // The half-diameter is formed as the model forms it for the descent, so
    // Ar and the regime are exactly those the model's law used.
    const double r = static_cast<double>(size * 4) * 1e-5;
    const double d = r * 2;
    SizePhysics s{};
    s.DiameterUm = size * 80.0;
    s.W = static_cast<double>(DescentStep(size)) / (VelocityScale * 0.5);
    s.Ar = ArchimedesNumber(d);
    s.Re = s.W * LiquidDensity * d / static_cast<double>(LiquidViscosity);
    s.Stokes = s.Ar < RegimeThreshold;
    return s;
}

double IdealStepsAvailable() { return (IdealPartitionX - IdealSettleFromX) / IdealFlowSpeed; }

int IdealCaughtEntries(unsigned size, double barrierY)
{
    const double fall = static_cast<double>(DescentStep(size)) * IdealStepsAvailable();
    int caught = 0;
    for (int i = 0; i < InletBand; ++i) {
        const double y = InletTop + i;
        if (y + fall >= barrierY)
            ++caught;
    }
    return caught;
}

double IdealShare(unsigned size) { return static_cast<double>(IdealCaughtEntries(size)) / InletBand; }

std::optional<unsigned> IdealCutSize()
{
    for (unsigned s = 0; s < SizeCount; ++s)
        if (IdealCaughtEntries(s) == InletBand)
            return s;
    return std::nullopt;
}

} // namespace kvarnel::sim
