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

/// Steps one particle of `size` entering at x 8, y `y`, with the run's flow
/// speed and every hopper empty, until it is caught or `maxSteps` have been
/// made. `onStep` sees every step that catches nothing. The model's counters
/// and FlowSpeed are left as they were found; the list must be empty.
std::optional<TraceCapture> TraceLoneParticle(unsigned size, unsigned y, unsigned maxSteps,
                                              const std::function<void(const TraceStep&)>& onStep = {});

} // namespace kvarnel
