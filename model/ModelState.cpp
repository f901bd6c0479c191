#include "ModelState.h"

#include <ctime>
#include <new>

namespace kvarnel {

std::int32_t ParticleDensity = 0;
Shared<float> FlowSpeed{0.0f};
std::uint8_t SizeRange = 0;
std::uint16_t InletTop = 0;
std::uint16_t RunSteps = 0;

ChamberWall Partitions[4] = {};
Hopper Hoppers[ZoneCount + 1];

Particle* ParticleHead = nullptr;
Particle* ParticleTail = nullptr;
Particle* ParticleCursor = nullptr;
std::uint32_t RandomSeed = 0;

std::int32_t ZoneMass[ZoneCount + 1] = {};
std::uint16_t SizeHistogram[ZoneCount + 1][SizeClasses] = {};

namespace {
UtcClockFn clockFn = nullptr;
void* clockContext = nullptr;
ModelObserver* observer = nullptr;

void EmptyHopper(Hopper& h)
{
    h.Top = HopperFloor;
    h.Height = 0;
}
} // namespace

void SetModelParameters()
{
    ParticleDensity = 1300;
    FlowSpeed = 6.0f;
    SizeRange = 15;
    InletTop = 60;
    RunSteps = 1500;
}

void InitChamberGeometry()
{
    Partitions[1] = {155, 280};
    Partitions[2] = {168, 540};
    Partitions[3] = {183, 780};
    const std::uint16_t edges[3][2] = {{42, 282}, {294, 540}, {552, 786}};
    for (int k = 1; k <= 3; ++k) {
        Hoppers[k].Left = edges[k - 1][0];
        Hoppers[k].Right = edges[k - 1][1];
        EmptyHopper(Hoppers[k]);
    }
}

void ResetZoneCounters()
{
    for (auto& m : ZoneMass)
        m = 0;
    for (auto& row : SizeHistogram)
        for (auto& c : row)
            c = 0;
    for (int k = 1; k <= 3; ++k)
        EmptyHopper(Hoppers[k]);
}

TimeOfDay RealUtcTimeOfDay()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const long long msOfDay = (static_cast<long long>(ts.tv_sec) % 86400) * 1000 + ts.tv_nsec / 1000000;
    const int ms = static_cast<int>(msOfDay);
    return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

void SetUtcClock(UtcClockFn fn, void* context)
{
    clockFn = fn;
    clockContext = context;
}

void ReseedFromClock()
{
    const TimeOfDay t = clockFn ? clockFn(clockContext) : RealUtcTimeOfDay();
    RandomSeed = static_cast<std::uint32_t>(((t.Hour * 60 + t.Minute) * 60 + t.Second) * 1000 + t.Millisecond);
}

std::uint32_t RandomBelow(std::uint32_t n)
{
    RandomSeed = RandomSeed * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(RandomSeed) * n) >> 32);
}

void InitParticle(Particle* p)
{
    ReseedFromClock();
    p->X = 8;
    p->Y = static_cast<std::uint16_t>(RandomBelow(30) + InletTop);
    p->XPos = p->X;
    p->YPos = p->Y;
    p->Size = static_cast<std::uint16_t>(RandomBelow(SizeRange));
    p->Color = ParticleColor;
}

void AddParticle()
{
    if (observer)
        observer->BeforeAllocate();
    auto* p = new Particle{};
    ParticleCursor = p;
    p->Next = nullptr;
    p->Prev = ParticleTail;
    if (ParticleTail == nullptr)
        ParticleHead = p;
    else
        ParticleTail->Next = p;
    ParticleTail = p;
    InitParticle(p);
    if (observer)
        observer->ParticleAdded(*p);
}

void RemoveParticle()
{
    Particle* c = ParticleCursor;
    if (ParticleHead == ParticleTail) {
        ParticleHead = nullptr;
        ParticleTail = nullptr;
    } else if (c == ParticleTail) {
        ParticleTail = c->Prev;
        ParticleTail->Next = nullptr;
    } else if (c == ParticleHead) {
        ParticleHead = c->Next;
        ParticleHead->Prev = nullptr;
    } else {
        c->Next->Prev = c->Prev;
        c->Prev->Next = c->Next;
    }
    delete c;
}

void FreeParticles()
{
    ParticleCursor = ParticleHead;
    while (ParticleCursor != nullptr) {
        Particle* next = ParticleCursor->Next;
        RemoveParticle();
        ParticleCursor = next;
    }
}

void SetModelObserver(ModelObserver* o) { observer = o; }
ModelObserver* CurrentModelObserver() { return observer; }

} // namespace kvarnel
