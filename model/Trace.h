// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The history of one particle alone in the chamber, for the simulator's
// trace and for checking the step against worked examples.
#include <cstdint>
#include <functional>
#include <optional>

namespace kvarnel {

struct TraceStep {
    unsigned Step;   ///< 1-based step number
    std::uint16_t X; ///< integer position after the step, pixels
    std::uint16_t Y;
    float XPos; ///< exact position after the step, pixels
    float YPos;
};

struct TraceCapture {
    int Zone;        ///< 1..4
    unsigned Step;   ///< the capturing step
    std::uint16_t X; ///< position the capturing step tested, pixels
    std::uint16_t Y;
};

/// Steps one particle of `size` entering at InletX, y `y`, at the run's flow
/// speed for the current settings' pump frequency and with every hopper
/// empty, until it is caught or `maxSteps` have been made.
/// `onStep` sees every step that catches nothing. The model's state, the
/// particle list included, is left as it was found; an installed observer
/// sees the particle as in a run.
std::optional<TraceCapture> TraceLoneParticle(unsigned size, unsigned y, unsigned maxSteps,
                                              const std::function<void(const TraceStep&)>& onStep = {});

} // namespace kvarnel
