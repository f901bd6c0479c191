// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimCore.h"

#include "ModelRun.h"
#include "ParticleStep.h"
#include "RunDigest.h"
#include "SettlingLaw.h"
#include "SimulatedClock.h"

namespace kvarnel::sim {

int RunResult::InFlight() const
{
    int caught = 0;
    for (const auto& z : Zones)
        caught += z.Caught;
    return static_cast<int>(Made) - caught;
}

int ZoneResult::Counted() const
{
    int counted = 0;
    for (int c : ByDiameter)
        counted += c;
    return counted;
}

int RunResult::Counted() const
{
    int counted = 0;
    for (const auto& z : Zones)
        counted += z.Counted();
    return counted;
}

std::optional<double> RunResult::SharePct(int zone) const
{
    const int counted = Counted();
    if (counted == 0)
        return std::nullopt;
    return 100.0 * Zones[static_cast<std::size_t>(zone - 1)].Counted() / counted;
}

std::optional<double> RunResult::MassSharePct(int zone) const
{
    // A particle of zero diameter weighs nothing: the mass caught is the
    // counted particles' mass.
    double total = 0;
    for (const auto& z : Zones)
        total += z.MassMg;
    if (Counted() == 0 || total <= 0)
        return std::nullopt;
    return 100.0 * Zones[static_cast<std::size_t>(zone - 1)].MassMg / total;
}

std::uint64_t SizeTally::InFlight() const
{
    std::uint64_t caught = 0;
    for (auto c : Caught)
        caught += c;
    return Made - caught;
}

namespace {

// The model's state is global: a simulated run keeps it for as long as it
// lives, with the simulated clock and its observer installed, and puts back
// everything it found, whatever happens.
class ModelSession {
public:
    ModelSession(SimulatedClock& clock, ModelObserver* observer) : scope_(ModelStart::AsFound)
    {
        clock.Install();
        SetModelObserver(observer);
    }

private:
    ModelStateScope scope_;
};

struct ParticleRecorder : ModelObserver {
    const SimulatedClock* clock = nullptr;
    std::vector<ParticleRecord>* records = nullptr;
    // Particles in flight and their record; a released particle's address
    // may be reused, so it leaves this list when it is caught.
    std::vector<std::pair<const Particle*, std::size_t>> inFlight;

    void ParticleAdded(const Particle& p) override
    {
        records->push_back({clock->Pass(), p.Size, p.Y, 0, 0, 0, 0});
        inFlight.emplace_back(&p, records->size() - 1);
    }
    void ParticleCaught(int zone, const Particle& p) override
    {
        for (auto it = inFlight.begin(); it != inFlight.end(); ++it) {
            if (it->first != &p)
                continue;
            ParticleRecord& r = (*records)[it->second];
            r.Zone = zone;
            r.PassCaught = clock->Pass();
            // The step has not rounded the new position yet: these are the
            // X and Y that the capture tests read.
            r.TestedX = p.X;
            r.TestedY = p.Y;
            inFlight.erase(it);
            return;
        }
    }
};

// Where the window composes a frame, the list is as the frame shows it.
struct DigestingClock : SimulatedClock {
    using SimulatedClock::SimulatedClock;
    std::vector<std::uint64_t>* digests = nullptr;
    void Frame() override
    {
        if (digests)
            digests->push_back(ParticleListDigest());
    }
};

struct SizeCounter : ModelObserver {
    SizeTallies* tally = nullptr;
    void ParticleAdded(const Particle& p) override { ++(*tally)[p.Size].Made; }
    void ParticleCaught(int zone, const Particle& p) override { ++(*tally)[p.Size].Caught[zone - 1]; }
};

} // namespace

void EmptyOutletRecord()
{
    Hoppers[4].Top = HopperFloor;
    Hoppers[4].Height = 0;
}

RunResult SimulateRun(std::int64_t startMs, std::uint64_t passMs, std::vector<ParticleRecord>* particles, bool drain,
                      std::vector<std::uint64_t>* passDigests)
{
    DigestingClock clock(startMs, passMs);
    clock.DrainChamber = drain;
    clock.digests = passDigests;
    if (passDigests)
        passDigests->clear();
    ParticleRecorder recorder;
    recorder.clock = &clock;
    recorder.records = particles;
    if (particles)
        particles->clear();

    const ModelSession session(clock, particles ? &recorder : nullptr);
    EmptyOutletRecord();
    ExecuteRun(clock);
    return ReadRunResult(clock, drain);
}

RunResult ReadRunResult(const RunHooks& hooks, bool drain)
{
    RunResult result;
    result.Passes = hooks.PassesMade;
    result.DrainPasses = hooks.DrainPassesMade;
    result.Drained = drain;
    result.Made = hooks.ParticlesMade;
    result.MadeBySize.assign(SizeMade, SizeMade + SizeRange);
    const unsigned chartClasses = SizeClassCount();
    std::uint32_t counted[SizeSlots] = {};
    for (int k = 1; k <= ZoneCount; ++k) {
        ZoneResult z;
        for (int c = 0; c < SizeClasses; ++c)
            z.Caught += SizeHistogram[k][c];
        z.Classes.assign(SizeHistogram[k], SizeHistogram[k] + chartClasses);
        z.ByDiameter.assign(SizeCaught[k] + 1, SizeCaught[k] + SizeRange);
        for (int s = 1; s < SizeSlots; ++s)
            counted[s] += SizeCaught[k][s];
        z.Mass = ZoneMass[k];
        z.MassMg = CaughtMassMg(k);
        z.Top = Hoppers[k].Top;
        z.Height = Hoppers[k].Height;
        result.Zones.push_back(std::move(z));
    }
    result.IdealCutUm = IdealCutDiameterUm();
    result.RunCutUm = RunCutDiameterUm(SizeCaught[1], counted);
    return result;
}

void SimulateRuns(std::int64_t startMs, std::uint64_t passMs, std::uint64_t first, std::uint64_t count,
                  SizeTallies& tally, bool drain)
{
    if (tally.size() < SizeRange)
        tally.resize(SizeRange);
    SimulatedClock clock(startMs, passMs);
    clock.DrainChamber = drain;
    SizeCounter counter;
    counter.tally = &tally;
    const ModelSession session(clock, &counter);
    const std::uint64_t runMs = std::uint64_t{RunPasses()} * (passMs % utc::MsPerDay);
    for (std::uint64_t k = first; k < first + count; ++k) {
        clock.Restart(utc::AdvanceMs(startMs, k, runMs));
        ExecuteRun(clock);
    }
}

SizePhysics PhysicsOf(unsigned size)
{
    // The half-diameter is formed as the model forms it for the descent, so
    // Ar and the regime are exactly those the model's law used.
    const double d = HalfDiameterMetres(size) * 2;
    SizePhysics s{};
    s.DiameterUm = static_cast<double>(size * DiameterMicrometresPerSizePixel);
    s.W = static_cast<double>(DescentStep(size)) / PixelsPerStepPerMetrePerSecond;
    s.Ar = ArchimedesNumber(d);
    s.Re = s.W * LiquidDensity * d / static_cast<double>(LiquidViscosity);
    s.Stokes = s.Ar < RegimeThreshold;
    return s;
}

} // namespace kvarnel::sim
