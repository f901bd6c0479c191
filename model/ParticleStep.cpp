#include "ParticleStep.h"

#include "SettlingLaw.h"

#include <array>
#include <cmath>

namespace kvarnel {

namespace {

float DescentFor(unsigned size) { return SettlingStep(static_cast<double>(size * 4) * 1e-5); }

std::uint8_t MarginFor(unsigned size)
{
    const float v = SettlingStep(static_cast<double>(size * 20) * 1e-5);
    return static_cast<std::uint8_t>(std::lrint(static_cast<double>(v)));
}

// Both depend only on Size and the fixed parameters, and every step needs
// them: tabulate the sizes the generator can produce.
constexpr unsigned TabulatedSizes = 64;

struct SizeTable {
    std::array<float, TabulatedSizes> descent{};
    std::array<std::uint8_t, TabulatedSizes> margin{};
    SizeTable()
    {
        for (unsigned s = 0; s < TabulatedSizes; ++s) {
            descent[s] = DescentFor(s);
            margin[s] = MarginFor(s);
        }
    }
};

const SizeTable& Table()
{
    static const SizeTable table;
    return table;
}

} // namespace

float DescentStep(unsigned size) { return size < TabulatedSizes ? Table().descent[size] : DescentFor(size); }

std::uint8_t CaptureMargin(unsigned size) { return size < TabulatedSizes ? Table().margin[size] : MarginFor(size); }

void CaptureParticle(int k, const Particle* p)
{
    if (ModelObserver* o = CurrentModelObserver())
        o->ParticleCaught(k, *p);
    ZoneMass[k] += p->Size;
    const auto height = static_cast<std::uint16_t>(ZoneMass[k] / 100);
    Hoppers[k].Top = static_cast<std::uint16_t>(HopperFloor - height);
    Hoppers[k].Height = height;
    const auto c = static_cast<int>(std::nearbyint(static_cast<double>(p->Size) / SizeClassWidth));
    ++SizeHistogram[k][c];
}

void StepParticle(Particle* p)
{
    const int s = p->Size;
    const int x = p->X;
    const int y = p->Y;
    const int margin = CaptureMargin(static_cast<unsigned>(s));
    const float flow = FlowSpeed;
    const int carry = static_cast<std::uint8_t>(std::lrint(static_cast<double>(flow)));
    bool freeMotion = true;

    enum class Motion { None, Diagonal, Down };
    Motion motion = Motion::None;
    const int p1x = Partitions[1].X, p2x = Partitions[2].X, p3x = Partitions[3].X;
    const int p1t = Partitions[1].Top, p2t = Partitions[2].Top, p3t = Partitions[3].Top;
    if (x > s + 46 && y < p1t - 80)
        motion = Motion::Diagonal;
    else if (x > s + 70 && y < p1t - 56)
        motion = Motion::Down;
    else if (x > p1x + 6 + s && y < p2t - 45 + s)
        motion = Motion::Diagonal;
    else if (x > p1x + 17 + s && y < p2t - 18 + s)
        motion = Motion::Down;
    else if (x > p2x + 15 + s && y < p3t - 35 + s)
        motion = Motion::Diagonal;
    else if (x > p2x + 17 + s && y < p3t - 18 + 2 * s)
        motion = Motion::Down;

    if (motion == Motion::Diagonal) {
        freeMotion = false;
        p->XPos = static_cast<float>(static_cast<double>(p->XPos) + flow);
        p->YPos = static_cast<float>(static_cast<double>(DescentStep(static_cast<unsigned>(s))) +
                                     (static_cast<double>(p->YPos) + flow));
    } else if (motion == Motion::Down) {
        freeMotion = false;
        p->YPos = static_cast<float>(static_cast<double>(p->YPos) + flow);
    }

    for (int k = 1; k <= 3; ++k) {
        const ChamberWall& w = Partitions[k];
        // X <= wall + 17 + s/2 with the half counted: compare doubled values.
        if (y >= w.Top && x >= w.X - s - carry + 5 && 2 * x <= 2 * (w.X + 17) + s) {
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
    if (x > p3x + 10) {
        CaptureParticle(4, p);
        RemoveParticle();
        return;
    }

    if (freeMotion) {
        p->XPos = static_cast<float>(static_cast<double>(p->XPos) + flow);
        if (p->XPos > 40.0f)
            p->YPos = static_cast<float>(static_cast<double>(p->YPos) + DescentStep(static_cast<unsigned>(s)));
    }
    p->X = static_cast<std::uint16_t>(std::lrint(static_cast<double>(p->XPos)));
    p->Y = static_cast<std::uint16_t>(std::lrint(static_cast<double>(p->YPos)));
}

} // namespace kvarnel
