// SPDX-License-Identifier: GPL-3.0-or-later
#include "IdealChamber.h"

#include "ParticleStep.h"
#include "SettlingLaw.h"

#include <cmath>

namespace kvarnel {

namespace {
/// Far more steps than any flow speed of the stand needs to pass wall 1.
constexpr unsigned MaxWalkSteps = 100000;
} // namespace

unsigned IdealSettlingSteps(unsigned size)
{
    // The particle's X as the model's free motion moves it, in 32-bit
    // floats: wall 1 tests the whole-pixel position a step starts from, and
    // the particle settles in every step that ends past SettlingStartX.
    const float flow = RunFlowSpeed(FlowSpeed);
    const ChamberWall& wall = Partitions[1];
    const int s = static_cast<int>(size);
    const int carry = FlowCarry(flow);
    float x = InletX;
    unsigned settling = 0, beforeLastTest = 0;
    bool reached = false; // the window is wider than a step, so it is never jumped
    for (unsigned step = 0; step < MaxWalkSteps && flow > 0; ++step) {
        const int tested = static_cast<int>(std::lrint(static_cast<double>(x)));
        const bool within = InPartitionWindow(wall, tested, wall.Top, s, carry);
        if (reached && !within)
            break;
        reached = reached || within;
        beforeLastTest = settling;
        x = static_cast<float>(static_cast<double>(x) + flow);
        if (x > SettlingStartX)
            ++settling;
    }
    return beforeLastTest;
}

double IdealStepsAvailable(unsigned size) { return IdealSettlingSteps(size); }

int IdealCaughtEntries(unsigned size) { return IdealCaughtEntries(size, Partitions[1].Top); }

int IdealCaughtEntries(unsigned size, double barrierY)
{
    const double fall = static_cast<double>(DescentStep(size)) * IdealSettlingSteps(size);
    int caught = 0;
    for (unsigned i = 0; i < InletBandHeight; ++i) {
        const double y = InletTop + i;
        // The wall reads the upper edge rounded to the nearest pixel.
        if (y + fall >= barrierY - 0.5)
            ++caught;
    }
    return caught;
}

double IdealShare(unsigned size) { return static_cast<double>(IdealCaughtEntries(size)) / InletBandHeight; }

std::optional<unsigned> IdealCutSize()
{
    for (unsigned s = 0; s < SizeRange; ++s)
        if (IdealCaughtEntries(s) == InletBandHeight)
            return s;
    return std::nullopt;
}

std::optional<double> IdealCutDiameterUm()
{
    const double fall = Partitions[1].Top - 0.5 - InletTop;
    const auto settlesInTime = [fall](double um) {
        // The steps the flow leaves depend on the Size through the wall's
        // reach, by half a pixel: take the nearest whole Size's.
        const auto size = static_cast<unsigned>(std::lround(um / DiameterMicrometresPerSizePixel));
        const double r = um * 1e-6 / 2;
        return static_cast<double>(SettlingStep(r)) * IdealSettlingSteps(size) >= fall;
    };
    if (!settlesInTime(MaxCutDiameterUm))
        return std::nullopt;
    // The settling step grows with the diameter under both drag laws.
    double low = 0, high = MaxCutDiameterUm;
    while (high - low > 0.01)
        (settlesInTime((low + high) / 2) ? high : low) = (low + high) / 2;
    return std::round(high);
}

std::optional<double> RunCutDiameterUm(const std::uint32_t (&caught)[SizeSlots],
                                       const std::uint32_t (&counted)[SizeSlots])
{
    double lastUm = 0, lastShare = 0;
    bool haveLast = false;
    for (int size = 1; size < SizeSlots; ++size) {
        if (counted[size] == 0)
            continue;
        const double um = size * static_cast<double>(DiameterMicrometresPerSizePixel);
        const double share = static_cast<double>(caught[size]) / counted[size];
        if (share >= 0.5) {
            if (!haveLast)
                return um;
            return lastUm + (um - lastUm) * (0.5 - lastShare) / (share - lastShare);
        }
        lastUm = um;
        lastShare = share;
        haveLast = true;
    }
    return std::nullopt;
}

} // namespace kvarnel
