// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data the settling model works on: parameters, chamber geometry, the
// particle list with its generator, and the per-zone counters of one run.
//
// Threads: the particle list, ParticleCursor and RandomSeed belong to the
// worker of a run. Hopper Top/Height and FlowSpeed are written by the worker
// and read by the window's thread while it redraws, hence Shared<>. ZoneMass
// and SizeHistogram are read by the window's thread only while the worker is
// blocked in the end-of-run hand-off.
#include "Clock.h"
#include "Shared.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kvarnel {

// ---- Fixed parameters -------------------------------------------------------
inline constexpr std::uint16_t VelocityScale = 25;         ///< (pixels/step) per 2 m/s
inline constexpr std::uint8_t SpeedDivisor = 4;            ///< FlowSpeed divisor during a run
inline constexpr std::uint8_t SizeClassWidth = 2;          ///< pixels per histogram class
inline constexpr std::uint8_t SpawnInterval = 10;          ///< a particle every SpawnInterval+1 passes
inline constexpr std::uint32_t ParticleColor = 0x000505A0; ///< 0x00BBGGRR

/// FlowSpeed between runs, pixels per step.
inline constexpr float NominalFlowSpeed = 6.0f;
/// x of every new particle's left edge, pixels.
inline constexpr std::uint16_t InletX = 8;
/// A new particle's Y is one of the InletBandHeight whole values from
/// InletTop on, pixels.
inline constexpr std::uint16_t InletBandHeight = 30;

// ---- Variable parameters ----------------------------------------------------
/// How the liquid moves through the chamber. The stand's stream bends around
/// the partition walls in six flow regions; the ideal chamber is plug flow,
/// in which a particle only drifts with the flow and settles.
enum class FlowModel : std::uint8_t { Stand, Ideal };
/// How the settling velocity follows from the Archimedes number: the stand's
/// Stokes / Ar–Re correlation, or the standard drag curve of a sphere.
enum class DragLaw : std::uint8_t { Stand, Standard };

/// The pump frequency a run is made for, Hz. A run moves the same volume of
/// liquid at every frequency: its passes and the passes between new
/// particles are those at BaseFrequencyHz, scaled by BaseFrequencyHz / f.
inline constexpr int BaseFrequencyHz = 50;
/// The worker's pause after every pass at BaseFrequencyHz, ms: the time it
/// leaves the window's thread, and so a run's pace (a slower pump makes
/// more, shorter pauses: PassPauseMs × f / BaseFrequencyHz each). A
/// simulated clock advances this much per pass unless told otherwise.
inline constexpr int PassPauseMs = 5;

// The first eight follow the stand's settings (Settings.h) and change only
// between runs; they hold water's values and the start settings from load.
extern float LiquidViscosity;        ///< Pa·s
extern std::uint16_t LiquidDensity;  ///< kg/m³
extern std::int32_t ParticleDensity; ///< kg/m³
extern Shared<float> FlowSpeed;      ///< pixels per step (6.0 idle, 1.5 in a run)
extern std::uint8_t SizeRange;       ///< sizes are 0 .. SizeRange-1 pixels
extern int PumpFrequency;            ///< Hz; scales the run's passes and spawn period
extern FlowModel ChamberFlow;        ///< the stand's stream or plug flow
extern DragLaw SettlingDrag;         ///< the stand's correlation or the standard curve
extern std::uint16_t InletTop;       ///< y of the top of the entry band, pixels
extern std::uint16_t RunSteps;       ///< a run makes at most RunSteps+1 passes

/// Gives the variable parameters their start-up values: the start settings,
/// the inlet band and the run's length.
void SetModelParameters();

// ---- Rules derived from the parameters ---------------------------------------
// Functions rather than constants: they follow the parameters when these are
// set to other values.

/// FlowSpeed during a run for the given speed between runs, pixels per step
/// (1.5 at the start-up values). The run divides FlowSpeed in place with the
/// same arithmetic.
constexpr float RunFlowSpeed(float nominal = NominalFlowSpeed) { return nominal / SpeedDivisor; }

/// Passes of a run that is not stopped: RunSteps + 1 (1501 at start-up)
/// scaled by BaseFrequencyHz / PumpFrequency and rounded to the nearest
/// whole pass, halves up: 1501 at 50 Hz, 3753 at 20 Hz, 7505 at 10 Hz.
unsigned RunPasses();
/// A new particle is made every this many passes: SpawnInterval + 1 (11)
/// scaled like RunPasses and rounded the same way: 11 at 50 Hz, 28 at
/// 20 Hz, 55 at 10 Hz. So a run makes about as many particles at every
/// frequency (138 at 50 and 10 Hz, 136 at 20 Hz).
unsigned SpawnPeriod();
/// The same scaling for any count of passes at BaseFrequencyHz.
unsigned PassesAtFrequency(unsigned passesAtBase, int pumpFrequencyHz);

/// Last entry Y of the band, pixels (89 at start-up).
unsigned InletBottom();

/// Histogram class of a particle of the given Size: Size / SizeClassWidth,
/// rounded half to even.
int SizeClassOf(unsigned size);

/// Classes the result chart shows: class 0 and one per SizeClassWidth of
/// SizeRange, rounded half to even (9 at start-up, classes 0..8).
unsigned SizeClassCount();
/// The same for a run made with another SizeRange.
unsigned SizeClassCount(std::uint8_t sizeRange);

/// The result chart's label of class c: "<" and 2 × SizeClassWidth for class
/// 0, then c × 2 × SizeClassWidth: "<4", "4", "8", … "32".
std::string SizeClassLabel(unsigned c);
/// The same class by the particles' diameter in µm, as the laboratory
/// names it: "<160", "160", "320", … "1280" (class c holds the sizes that
/// round to 2c, diameters about 2c × 80 µm).
std::string SizeClassMicrometres(unsigned c);

// ---- Chamber geometry --------------------------------------------------------
inline constexpr int ZoneCount = 4;               ///< zones 1..3 are hoppers I..III, 4 the outlet
inline constexpr int SizeClasses = 101;           ///< histogram classes 0..100
inline constexpr std::uint16_t HopperFloor = 286; ///< y of every hopper floor, pixels

/// The window and the stand pictures show the Russian name through Qt's
/// translation, which looks it up by this very text (resources/translations).
struct ZoneName {
    const char* russianName; ///< UTF-8, as the stand writes it
    const char* englishName; ///< the simulator's and the English journal's
};
/// The names of zone 1..4 (clamped into that range): "Бункер I" / "Hopper I",
/// "Бункер II", "Бункер III", "Выход" / "Outlet".
const ZoneName& ZoneNames(int zone);

struct ChamberWall {
    std::uint16_t Top; ///< y of the wall's upper end, pixels
    std::uint16_t X;   ///< x of the wall, pixels
};

/// The chamber as InitChamberGeometry lays it out: walls 1..3 (index 0
/// unused) and the left and right edges of hoppers 1..3, pixels.
inline constexpr ChamberWall WallLayout[4] = {{0, 0}, {155, 280}, {168, 540}, {183, 780}};
struct HopperEdges {
    std::uint16_t Left;  ///< pixels
    std::uint16_t Right; ///< pixels
};
inline constexpr HopperEdges HopperLayout[4] = {{0, 0}, {42, 282}, {294, 540}, {552, 786}};

struct Hopper {
    Shared<std::uint16_t> Top;    ///< y of the sediment surface, pixels
    std::uint16_t Left = 0;       ///< left edge x, pixels
    std::uint16_t Right = 0;      ///< right edge x, pixels
    Shared<std::uint16_t> Height; ///< drawn sediment height, pixels
};

/// Walls 1..3; index 0 is unused so that the code reads like the model.
extern ChamberWall Partitions[4];
/// Zones 1..4; index 0 is unused.
extern Hopper Hoppers[ZoneCount + 1];

/// Lays out the walls and hopper edges and empties hoppers 1..3.
void InitChamberGeometry();

// ---- Particles ---------------------------------------------------------------
struct Particle {
    std::uint16_t Y;    ///< integer y (upper edge), pixels
    std::uint16_t X;    ///< integer x (left edge), pixels
    std::uint16_t Size; ///< diameter, pixels
    float XPos;         ///< exact x, pixels
    float YPos;         ///< exact y, pixels
    Particle* Next;
    Particle* Prev;
    std::uint32_t Color; ///< 0x00BBGGRR
};

extern Particle* ParticleHead;
extern Particle* ParticleTail;
extern Particle* ParticleCursor;

/// State of the linear congruential generator of particle start values.
extern std::uint32_t RandomSeed;

void InitParticle(Particle* p);
/// Appends a new particle and leaves the cursor on it. Throws std::bad_alloc
/// before changing anything when the particle cannot be allocated.
void AddParticle();
/// Unlinks and releases the particle at ParticleCursor.
void RemoveParticle();
/// Releases every particle; the list and the cursor end up empty.
void FreeParticles();
void ReseedFromClock();
std::uint32_t RandomBelow(std::uint32_t n);

// ---- Zone counters -----------------------------------------------------------
/// Sum of the Size of every particle caught per zone; index 0 unused.
extern std::int32_t ZoneMass[ZoneCount + 1];
/// Caught particles per zone and size class; row 0 unused.
extern std::uint16_t SizeHistogram[ZoneCount + 1][SizeClasses];

/// Sum of Size³ of every particle caught per zone, pixels³; index 0 unused.
/// With the particle density it gives the real mass caught.
extern std::int64_t ZoneSizeCubes[ZoneCount + 1];

/// Sizes a run can make have a slot each: SizeRange is at most 255.
inline constexpr int SizeSlots = 256;
/// Caught particles per zone and Size (diameter in pixels); row 0 unused.
/// The laboratory's classes by diameter read it.
extern std::uint32_t SizeCaught[ZoneCount + 1][SizeSlots];
/// Particles made per Size in the run.
extern std::uint32_t SizeMade[SizeSlots];

/// The mass of the particles caught in zone k (1..4) in mg: Σ ρp·π·d³/6
/// with d = Size × 80 µm and ρp =
/// ParticleDensity.
double CaughtMassMg(int k);
/// The same for a sum of Size³ and a particle density, kg/m³.
double MassMg(std::int64_t sizeCubes, std::int32_t particleDensity);

/// Zeroes the counters and empties hoppers 1..3 (the outlet is left alone).
void ResetZoneCounters();

// ---- Seams -------------------------------------------------------------------

using UtcClockFn = TimeOfDay (*)(void* context);
/// Replaces the UTC clock that ReseedFromClock reads; nullptr restores the
/// real one. Not thread-safe: set it while no run is in progress.
void SetUtcClock(UtcClockFn fn, void* context = nullptr);
TimeOfDay RealUtcTimeOfDay();

/// Watches the list and the captures. Used by the simulator to record every
/// particle's fate and by tests to inject allocation failures.
class ModelObserver {
public:
    virtual ~ModelObserver() = default;
    /// Called before a particle is allocated; may throw to simulate failure.
    virtual void BeforeAllocate() {}
    /// Called once the new particle has its start values.
    virtual void ParticleAdded(const Particle&) {}
    /// Called when p is booked into zone (1..4), before it is released.
    virtual void ParticleCaught(int /*zone*/, const Particle&) {}
};
/// Installs an observer (nullptr removes it). Set it while no run is in
/// progress; it is called on the thread that runs the model.
void SetModelObserver(ModelObserver* observer);
ModelObserver* CurrentModelObserver();

// ---- Saving the state --------------------------------------------------------
enum class ModelStart {
    AsFound, ///< keep the state as it is
    StartUp, ///< geometry, parameters and counters at their start-up values,
             ///< the real clock and no observer
};

/// Saves the model's whole global state (parameters, geometry, counters and
/// sediment of every zone, the generator's seed, the particle list, the clock
/// and the observer) and puts it back when it ends, for tools, tests and
/// benchmarks that borrow the model. The list found is set aside, so the
/// scope starts with an empty list; particles left in it at the end are
/// released. Not thread-safe: no run may be in progress while it begins or
/// ends. Results that outlive the scope must be read before it ends.
class ModelStateScope {
public:
    explicit ModelStateScope(ModelStart start = ModelStart::StartUp);
    ~ModelStateScope();
    ModelStateScope(const ModelStateScope&) = delete;
    ModelStateScope& operator=(const ModelStateScope&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace kvarnel
