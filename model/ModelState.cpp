// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelState.h"

#include "Settings.h"
#include "SettlingLaw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <numbers>

namespace kvarnel {

float LiquidViscosity = 0.001f;
std::uint16_t LiquidDensity = 1000;
std::int32_t ParticleDensity = 0;
Shared<float> FlowSpeed{0.0f};
std::uint8_t SizeRange = 0;
int PumpFrequency = BaseFrequencyHz;
FlowModel ChamberFlow = FlowModel::Stand;
DragLaw SettlingDrag = DragLaw::Stand;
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
std::int64_t ZoneSizeCubes[ZoneCount + 1] = {};
std::uint32_t SizeCaught[ZoneCount + 1][SizeSlots] = {};
std::uint32_t SizeMade[SizeSlots] = {};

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

// With InletTop 60 the entry band spans Y 60..89. With RunSteps 1500 a run at 50 Hz makes 1501
// passes.
void SetModelParameters()
{
    ApplySettings(StartSettings());
    InletTop = 60;
    RunSteps = 1500;
}

// A frequency that is not positive, or is the base frequency itself, returns the count unchanged.
// This also keeps f out of a division by zero.
unsigned PassesAtFrequency(unsigned passesAtBase, int pumpFrequencyHz)
{
    if (pumpFrequencyHz <= 0 || pumpFrequencyHz == BaseFrequencyHz)
        return passesAtBase;
    // passes × 50 / f, to the nearest whole pass, halves up.
    const auto f = static_cast<std::uint64_t>(pumpFrequencyHz);
    // Doubling both sides and adding f before dividing by 2f rounds to the nearest pass, with
    // halves rounding up. The 64-bit product cannot overflow. For 1501 passes at 10 Hz: (150100 +
    // 10) / 20 = 7505. For 11 passes at 20 Hz: (1100 + 20) / 40 = 28.
    return static_cast<unsigned>((2 * std::uint64_t{passesAtBase} * BaseFrequencyHz + f) / (2 * f));
}

unsigned RunPasses() { return PassesAtFrequency(RunSteps + 1u, PumpFrequency); }

unsigned SpawnPeriod() { return PassesAtFrequency(SpawnInterval + 1u, PumpFrequency); }

unsigned InletBottom() { return InletTop + InletBandHeight - 1u; }

// nearbyint follows the current rounding mode, which by default rounds half to even. Size 3 (1.5)
// goes to class 2, and Size 5 (2.5) also goes to class 2.
int SizeClassOf(unsigned size) { return static_cast<int>(std::nearbyint(static_cast<double>(size) / SizeClassWidth)); }

unsigned SizeClassCount() { return SizeClassCount(SizeRange); }

unsigned SizeClassCount(std::uint8_t sizeRange)
{
    // Uses the same half-to-even rounding: SizeRange 16 gives 8, so 9 classes. Even SizeRange 255
    // yields only 128, so the uint8_t cast holds it.
    return 1u + static_cast<std::uint8_t>(std::lrint(static_cast<double>(sizeRange) / SizeClassWidth));
}

std::string SizeClassLabel(unsigned c)
{
    if (c != 0)
        return std::to_string(c * 2 * SizeClassWidth);
    std::string below = "<";
    below += std::to_string(2 * SizeClassWidth);
    return below;
}

// With 80 µm per Size pixel and SizeClassWidth 2, um is 160, so class 3 reads "480".
std::string SizeClassMicrometres(unsigned c)
{
    const unsigned um = SizeClassWidth * DiameterMicrometresPerSizePixel;
    if (c != 0)
        return std::to_string(c * um);
    std::string below = "<";
    below += std::to_string(um);
    return below;
}

void InitChamberGeometry()
{
    // Only walls and hoppers 1..3 are laid out. Index 0 and the outlet hopper are never touched
    // here.
    for (int k = 1; k <= 3; ++k) {
        Partitions[k] = WallLayout[k];
        Hoppers[k].Left = HopperLayout[k].Left;
        Hoppers[k].Right = HopperLayout[k].Right;
        EmptyHopper(Hoppers[k]);
    }
}

// Size³ times the volume of a sphere one Size pixel across gives m³. Times density in kg/m³ gives
// kg, and times 1e6 gives mg. One Size 8 particle (512 cubes) at 2650 kg/m³: 512 × 2.68e-13 m³ ×
// 2650 ≈ 3.64e-7 kg, so about 0.364 mg.
double MassMg(std::int64_t sizeCubes, std::int32_t particleDensity)
{
    constexpr double MetresPerSizePixel = DiameterMicrometresPerSizePixel * 1e-6;
    constexpr double SizePixelVolume = std::numbers::pi / 6 * MetresPerSizePixel * MetresPerSizePixel *
                                       MetresPerSizePixel; ///< m³ of a sphere of diameter one Size pixel
    constexpr double MgPerKg = 1e6;
    return static_cast<double>(sizeCubes) * SizePixelVolume * particleDensity * MgPerKg;
}

double CaughtMassMg(int k) { return MassMg(ZoneSizeCubes[k], ParticleDensity); }

const ZoneName& ZoneNames(int zone)
{
    static constexpr ZoneName names[ZoneCount] = {
        {"Бункер I", "Hopper I"}, {"Бункер II", "Hopper II"}, {"Бункер III", "Hopper III"}, {"Выход", "Outlet"}};
    // Out-of-range zones are clamped: 0 yields Hopper I's names and 7 yields the outlet's.
    return names[std::clamp(zone, 1, ZoneCount) - 1];
}

void ResetZoneCounters()
{
    for (auto& m : ZoneMass)
        m = 0;
    for (auto& m : ZoneSizeCubes)
        m = 0;
    for (auto& row : SizeHistogram)
        for (auto& c : row)
            c = 0;
    // All-zero bytes are zero for these unsigned counters, so memset clears them like the loops
    // above.
    std::memset(SizeCaught, 0, sizeof SizeCaught);
    std::memset(SizeMade, 0, sizeof SizeMade);
    for (int k = 1; k <= 3; ++k)
        EmptyHopper(Hoppers[k]);
}

TimeOfDay RealUtcTimeOfDay()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Nanoseconds are truncated to whole milliseconds before the time of day is taken.
    return utc::TimeOfDayFromMs(static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

void SetUtcClock(UtcClockFn fn, void* context)
{
    clockFn = fn;
    clockContext = context;
}

void ReseedFromClock()
{
    const TimeOfDay t = clockFn ? clockFn(clockContext) : RealUtcTimeOfDay();
    // The seed becomes the millisecond of the UTC day. Two reseeds that read the same millisecond
    // therefore give the same seed, and so the same draws after it.
    RandomSeed = static_cast<std::uint32_t>(utc::MsOfDay(t));
}

std::uint32_t RandomBelow(std::uint32_t n)
{
    // Each call advances the 32-bit state; the multiply wraps modulo 2^32.
    RandomSeed = RandomSeed * 134775813u + 1u;
    // The high 32 bits of state × n scale the state into 0..n-1: n 30 gives 0..29. With n 0 the
    // result is always 0.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(RandomSeed) * n) >> 32);
}

void InitParticle(Particle* p)
{
    // Each particle is reseeded from the clock before its draws. Y is drawn first, then Size, so
    // their order fixes which value each gets.
    ReseedFromClock();
    p->X = InletX;
    p->Y = static_cast<std::uint16_t>(RandomBelow(InletBandHeight) + InletTop);
    p->XPos = p->X;
    p->YPos = p->Y;
    p->Size = static_cast<std::uint16_t>(RandomBelow(SizeRange));
    p->Color = ParticleColor;
    // Size is below SizeRange (at most 255). The min still keeps the index inside SizeMade.
    ++SizeMade[std::min<unsigned>(p->Size, SizeSlots - 1)];
}

void AddParticle()
{
    // The observer runs before new. If it throws, or new throws, nothing has been linked and
    // ParticleHead/Tail are unchanged.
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
    // ParticleCursor must point at a particle in the list. When head equals tail, that particle is
    // taken to be the only one. After the delete the cursor dangles, so callers read Next first.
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
        // Next must be read before RemoveParticle deletes the node. The loop ends with the cursor
        // at nullptr.
        Particle* next = ParticleCursor->Next;
        RemoveParticle();
        ParticleCursor = next;
    }
}

void SetModelObserver(ModelObserver* o) { observer = o; }
ModelObserver* CurrentModelObserver() { return observer; }

// The default member initializers read the globals when Saved is built. The constructor body
// copies the arrays. Hopper fields are stored as plain numbers, since Top and Height are Shared<>.
struct ModelStateScope::Saved {
    StandSettings settings = CurrentSettings();
    float liquidViscosity = LiquidViscosity;
    std::uint16_t liquidDensity = LiquidDensity;
    std::int32_t particleDensity = ParticleDensity;
    float flowSpeed = FlowSpeed;
    std::uint8_t sizeRange = SizeRange;
    int pumpFrequency = PumpFrequency;
    FlowModel chamberFlow = ChamberFlow;
    DragLaw settlingDrag = SettlingDrag;
    std::uint16_t inletTop = InletTop;
    std::uint16_t runSteps = RunSteps;
    ChamberWall partitions[4];
    struct HopperState {
        std::uint16_t top, left, right, height;
    } hoppers[ZoneCount + 1];
    // The list found is kept as it stands and put back by Restore. The scope's own particles never
    // link into it.
    Particle* head = ParticleHead;
    Particle* tail = ParticleTail;
    Particle* cursor = ParticleCursor;
    std::uint32_t randomSeed = RandomSeed;
    std::int32_t zoneMass[ZoneCount + 1];
    std::int64_t zoneSizeCubes[ZoneCount + 1];
    std::uint16_t sizeHistogram[ZoneCount + 1][SizeClasses];
    std::uint32_t sizeCaught[ZoneCount + 1][SizeSlots];
    std::uint32_t sizeMade[SizeSlots];
    UtcClockFn clock = clockFn;
    void* context = clockContext;
    ModelObserver* watcher = observer;

    Saved()
    {
        std::memcpy(partitions, Partitions, sizeof partitions);
        for (int k = 0; k <= ZoneCount; ++k)
            hoppers[k] = {Hoppers[k].Top, Hoppers[k].Left, Hoppers[k].Right, Hoppers[k].Height};
        std::memcpy(zoneMass, ZoneMass, sizeof zoneMass);
        std::memcpy(zoneSizeCubes, ZoneSizeCubes, sizeof zoneSizeCubes);
        std::memcpy(sizeHistogram, SizeHistogram, sizeof sizeHistogram);
        std::memcpy(sizeCaught, SizeCaught, sizeof sizeCaught);
        std::memcpy(sizeMade, SizeMade, sizeof sizeMade);
    }

    void Restore() const
    {
        // The fields below are assigned after ApplySettings, so their saved values stand whatever
        // ApplySettings writes.
        ApplySettings(settings);
        LiquidViscosity = liquidViscosity;
        LiquidDensity = liquidDensity;
        ParticleDensity = particleDensity;
        FlowSpeed = flowSpeed;
        SizeRange = sizeRange;
        PumpFrequency = pumpFrequency;
        ChamberFlow = chamberFlow;
        SettlingDrag = settlingDrag;
        InletTop = inletTop;
        RunSteps = runSteps;
        std::memcpy(Partitions, partitions, sizeof partitions);
        for (int k = 0; k <= ZoneCount; ++k) {
            Hoppers[k].Top = hoppers[k].top;
            Hoppers[k].Left = hoppers[k].left;
            Hoppers[k].Right = hoppers[k].right;
            Hoppers[k].Height = hoppers[k].height;
        }
        ParticleHead = head;
        ParticleTail = tail;
        ParticleCursor = cursor;
        RandomSeed = randomSeed;
        std::memcpy(ZoneMass, zoneMass, sizeof zoneMass);
        std::memcpy(ZoneSizeCubes, zoneSizeCubes, sizeof zoneSizeCubes);
        std::memcpy(SizeHistogram, sizeHistogram, sizeof sizeHistogram);
        std::memcpy(SizeCaught, sizeCaught, sizeof sizeCaught);
        std::memcpy(SizeMade, sizeMade, sizeof sizeMade);
        SetUtcClock(clock, context);
        SetModelObserver(watcher);
    }
};

// saved_ is initialized before the body runs, so the state is captured before the list pointers
// are cleared. With AsFound, everything else stays as it was.
ModelStateScope::ModelStateScope(ModelStart start) : saved_(std::make_unique<Saved>())
{
    ParticleHead = nullptr;
    ParticleTail = nullptr;
    ParticleCursor = nullptr;
    if (start == ModelStart::StartUp) {
        InitChamberGeometry();
        SetModelParameters();
        ResetZoneCounters();
        // nullptr puts back the real UTC clock for ReseedFromClock.
        SetUtcClock(nullptr);
        SetModelObserver(nullptr);
    }
}

ModelStateScope::~ModelStateScope()
{
    // The scope's own particles are released before Restore puts back the saved list pointers. In
    // the other order, FreeParticles would release the saved list instead.
    FreeParticles();
    saved_->Restore();
}

} // namespace kvarnel
