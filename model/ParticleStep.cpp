// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParticleStep.h"

#include "SettlingLaw.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kvarnel {

namespace {

float DescentFor(unsigned size) { return SettlingStep(HalfDiameterMetres(size)); }

std::uint8_t MarginFor(unsigned size)
{
    const float v = SettlingStep(HalfDiameterMetres(size, MarginHalfDiameterUnitsPerSizePixel));
    return static_cast<std::uint8_t>(std::lrint(static_cast<double>(v)));
}

// Both depend only on Size and the law's parameters, and every step needs
// them: tabulate the sizes the generator can produce, for the densities and
// the viscosity the table was made with. Parameters change only between
// runs, on the thread that runs the model.
constexpr unsigned TabulatedSizes = 64;

struct LawInputs {
    std::int32_t particleDensity;
    std::uint16_t liquidDensity;
    float liquidViscosity;
    DragLaw drag;
    bool operator==(const LawInputs&) const = default;
};

LawInputs CurrentLawInputs() { return {ParticleDensity, LiquidDensity, LiquidViscosity, SettlingDrag}; }

struct SizeTable {
    LawInputs inputs{-1, 0, 0.0f, DragLaw::Stand}; ///< no density is negative: the first use fills the table
    std::array<float, TabulatedSizes> descent{};
    std::array<std::uint8_t, TabulatedSizes> margin{};
};

// Constant-initialised, so the look-up needs no guard of a function-local
// static and is inlined into every step.
SizeTable sizeTable;

// Kept out of line: inlined, the rebuild would keep the look-up itself from
// being inlined into every step.
[[gnu::noinline]] void RebuildTable(const LawInputs& inputs)
{
    for (unsigned s = 0; s < TabulatedSizes; ++s) {
        sizeTable.descent[s] = DescentFor(s);
        sizeTable.margin[s] = MarginFor(s);
    }
    sizeTable.inputs = inputs;
}

const SizeTable& Table()
{
    const LawInputs inputs = CurrentLawInputs();
    if (!(sizeTable.inputs == inputs)) [[unlikely]]
        RebuildTable(inputs);
    return sizeTable;
}

} // namespace

float DescentStep(unsigned size) { return size < TabulatedSizes ? Table().descent[size] : DescentFor(size); }

std::uint8_t CaptureMargin(unsigned size) { return size < TabulatedSizes ? Table().margin[size] : MarginFor(size); }

void CaptureParticle(int k, const Particle* p)
{
    if (ModelObserver* o = CurrentModelObserver())
        o->ParticleCaught(k, *p);
    ZoneMass[k] += p->Size;
    ZoneSizeCubes[k] += std::int64_t{p->Size} * p->Size * p->Size;
    const auto height = static_cast<std::uint16_t>(ZoneMass[k] / MassPerSedimentPixel);
    Hoppers[k].Top = static_cast<std::uint16_t>(HopperFloor - height);
    Hoppers[k].Height = height;
    ++SizeHistogram[k][SizeClassOf(p->Size)];
    ++SizeCaught[k][std::min<unsigned>(p->Size, SizeSlots - 1)];
}

FlowMotion FlowMotionAt(int x, int y, int s)
{
    for (const FlowRegion& r : FlowRegions) {
        const int left = (r.XWall == 0 ? 0 : Partitions[r.XWall].X) + r.XOffset + s;
        const int below = Partitions[r.YWall].Top + r.YOffset + r.YSizeFactor * s;
        if (x > left && y < below)
            return r.Motion;
    }
    return FlowMotion::Free;
}

int FlowCarry(float flowSpeed) { return static_cast<std::uint8_t>(std::lrint(static_cast<double>(flowSpeed))); }

bool InPartitionWindow(const ChamberWall& w, int x, int y, int s, int carry)
{
    // X <= wall + 17 + s/2 with the half counted: compare doubled values.
    return y >= w.Top && x >= w.X - s - carry + 5 && 2 * x <= 2 * (w.X + 17) + s;
}

void StepParticle(Particle* p)
{
    const int s = p->Size;
    const int x = p->X;
    const int y = p->Y;
    const int margin = CaptureMargin(static_cast<unsigned>(s));
    const float flow = FlowSpeed;
    const int carry = FlowCarry(flow);
    // Plug flow has no regions: every particle drifts and settles freely.
    const FlowMotion motion = ChamberFlow == FlowModel::Ideal ? FlowMotion::Free : FlowMotionAt(x, y, s);

    if (motion == FlowMotion::Diagonal) {
        p->XPos = static_cast<float>(static_cast<double>(p->XPos) + flow);
        p->YPos = static_cast<float>(static_cast<double>(DescentStep(static_cast<unsigned>(s))) +
                                     (static_cast<double>(p->YPos) + flow));
    } else if (motion == FlowMotion::Down) {
        p->YPos = static_cast<float>(static_cast<double>(p->YPos) + flow);
    }

    for (int k = 1; k <= 3; ++k) {
        if (InPartitionWindow(Partitions[k], x, y, s, carry)) {
            CaptureParticle(k, p);
            RemoveParticle();
            return;
        }
    }
    for (int k = 1; k <= 3; ++k) {
        const Hopper& h = Hoppers[k];
        if (y > h.Top - s - margin && x < h.Right - s - carry && x > h.Left + s + carry) {
            CaptureParticle(k, p);
            RemoveParticle();
            return;
        }
    }
    if (x > Partitions[3].X + OutletPastLastWall) {
        CaptureParticle(4, p);
        RemoveParticle();
        return;
    }

    if (motion == FlowMotion::Free) {
        p->XPos = static_cast<float>(static_cast<double>(p->XPos) + flow);
        if (p->XPos > SettlingStartX)
            p->YPos = static_cast<float>(static_cast<double>(p->YPos) + DescentStep(static_cast<unsigned>(s)));
    }
    p->X = static_cast<std::uint16_t>(std::lrint(static_cast<double>(p->XPos)));
    p->Y = static_cast<std::uint16_t>(std::lrint(static_cast<double>(p->YPos)));
}

} // namespace kvarnel
