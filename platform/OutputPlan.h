// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which outputs a display switch changes, decided over a plain record of the
// server's RandR state, so that every layout (mirrors, rotations, transforms
// that a test server cannot make) can be checked without a server.
#include <cstdint>
#include <vector>

namespace kvarnel::platform {

/// An X resource id (output, CRTC or mode); 0 is none.
using XId = std::uint64_t;

/// RandR's rotation value of an output shown the normal way up, unreflected.
inline constexpr unsigned RotationNormal = 1;

struct RandrMode {
    XId id = 0;
    unsigned width = 0, height = 0;
};

struct RandrCrtc {
    XId id = 0;
    int x = 0, y = 0;
    /// The rectangle it shows on the screen (after rotation and transform).
    unsigned width = 0, height = 0;
    XId mode = 0; ///< 0 when the CRTC is off
    unsigned rotation = RotationNormal;
    bool identityTransform = true;
    std::vector<XId> outputs;
};

struct RandrOutput {
    XId id = 0;
    bool connected = false;
    XId crtc = 0;
    std::vector<XId> modes; ///< in the server's order, preferred ones first
};

struct RandrState {
    std::vector<RandrMode> modes;
    std::vector<RandrCrtc> crtcs;
    std::vector<RandrOutput> outputs;
    XId primary = 0;
    int screenWidth = 0, screenHeight = 0;
    int minWidth = 0, minHeight = 0, maxWidth = 32767, maxHeight = 32767;

    const RandrMode* Mode(XId id) const;
    const RandrCrtc* Crtc(XId id) const;
    const RandrOutput* Output(XId id) const;
};

/// The output the stand is shown on: the primary output when it shows
/// something (a server may call a lit output disconnected), else the connected
/// output whose CRTC holds the screen's origin, else the first connected
/// output with a CRTC. Null when no connected output is lit.
const RandrOutput* StandOutputOf(const RandrState& state);

/// A rectangle of the screen, in pixels.
struct RandrRect {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
    bool operator==(const RandrRect&) const = default;
};

/// What the stand's output and every lit output mirrored from its origin
/// all show, whatever their sizes: where the stand belongs, so that each of
/// them shows it whole. Empty when no connected output is lit.
RandrRect StandRect(const RandrState& state);

enum class PlanVerdict {
    Switch,      ///< the changes below make it so
    AlreadySo,   ///< every output concerned already shows that size: nothing to do
    NoOutput,    ///< no connected output is lit
    NoMode,      ///< an output that must switch has no mode of that size
    Rotated,     ///< an output that must switch is rotated or reflected
    Transformed, ///< an output that must switch is scaled or otherwise transformed
    TooLarge,    ///< the screen could not hold the outputs afterwards
};

struct CrtcChange {
    XId crtc = 0;
    XId mode = 0;
    bool operator==(const CrtcChange&) const = default;
};

struct OutputPlan {
    PlanVerdict verdict = PlanVerdict::NoOutput;
    XId standOutput = 0;
    /// Where the stand lies afterwards: StandRect as it is, unless Switch or AlreadySo.
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
    std::vector<CrtcChange> changes;
    int screenWidth = 0, screenHeight = 0; ///< the screen's size afterwards
};

/// The switch of the stand's output to width x height together with every
/// output mirrored from its origin (a clone, or a projector of another
/// size), all or nothing: one output without such a mode, rotated or
/// transformed, and nothing is switched. A CRTC already in a mode of that
/// size keeps it.
OutputPlan PlanSwitch(const RandrState& state, unsigned width, unsigned height);

} // namespace kvarnel::platform
