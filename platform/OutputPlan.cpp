// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputPlan.h"

#include <algorithm>

namespace kvarnel::platform {

namespace {

// Searches by id in list order and returns the first match; an id of 0 means none, so it returns
// null at once without searching.
template <class T> const T* FindId(const std::vector<T>& list, XId id)
{
    if (id == 0)
        return nullptr;
    const auto it = std::find_if(list.begin(), list.end(), [id](const T& item) { return item.id == id; });
    return it != list.end() ? &*it : nullptr;
}

// Whether the output offers that mode id in its mode list.
bool Lists(const RandrOutput& output, XId mode)
{
    return std::find(output.modes.begin(), output.modes.end(), mode) != output.modes.end();
}

/// The output's CRTC when it shows something; null otherwise.
const RandrCrtc* LitCrtc(const RandrState& state, const RandrOutput& output)
{
    const RandrCrtc* crtc = state.Crtc(output.crtc);
    return crtc != nullptr && crtc->mode != 0 ? crtc : nullptr;
}

/// The mode of that size for the CRTC: its own when it already has that
/// size, else the first of its first output's list that all its outputs
/// offer. 0 when there is none.
XId ModeFor(const RandrState& state, const RandrCrtc& crtc, unsigned width, unsigned height)
{
    auto fits = [&](XId id) {
        const RandrMode* m = state.Mode(id);
        return m != nullptr && m->width == width && m->height == height;
    };
    // A CRTC that already shows that size keeps its current mode, even when another mode of the
    // same size comes earlier in its outputs' lists.
    if (fits(crtc.mode))
        return crtc.mode;
    std::vector<const RandrOutput*> outputs;
    for (XId id : crtc.outputs) {
        if (const RandrOutput* o = state.Output(id))
            outputs.push_back(o);
    }
    // A CRTC with none of its outputs in the state cannot be given a mode.
    if (outputs.empty())
        return 0;
    // The first output's order decides, preferred modes first. For example, if A lists {m3, m5}, B
    // lists {m5}, and both modes are of that size, m3 fails because B does not list it, so m5 is
    // chosen.
    for (XId id : outputs.front()->modes) {
        if (fits(id) &&
            std::all_of(outputs.begin(), outputs.end(), [id](const RandrOutput* o) { return Lists(*o, id); }))
            return id;
    }
    return 0;
}

/// Every lit CRTC that shows the screen from the same origin as the CRTC.
std::vector<const RandrCrtc*> MirroredFrom(const RandrState& state, const RandrCrtc& origin)
{
    std::vector<const RandrCrtc*> mirrored;
    for (const RandrCrtc& c : state.crtcs) {
        // Matches on origin alone, whatever the size, so a lit origin CRTC is in its own list.
        // CRTCs that are off are skipped.
        if (c.mode != 0 && c.x == origin.x && c.y == origin.y)
            mirrored.push_back(&c);
    }
    return mirrored;
}

} // namespace

const RandrMode* RandrState::Mode(XId id) const { return FindId(modes, id); }
const RandrCrtc* RandrState::Crtc(XId id) const { return FindId(crtcs, id); }
const RandrOutput* RandrState::Output(XId id) const { return FindId(outputs, id); }

const RandrOutput* StandOutputOf(const RandrState& state)
{
    // A lit primary wins even when it is reported disconnected.
    if (const RandrOutput* primary = state.Output(state.primary); primary != nullptr && LitCrtc(state, *primary))
        return primary;
    for (const RandrOutput& o : state.outputs) {
        const RandrCrtc* c = o.connected ? LitCrtc(state, o) : nullptr;
        // The CRTC covers the screen point (0,0), so x <= 0 < x + width. For example, x = -100
        // with width 1920 qualifies. The casts to long keep the sum signed rather than unsigned.
        if (c != nullptr && c->x <= 0 && c->y <= 0 && c->x + static_cast<long>(c->width) > 0 &&
            c->y + static_cast<long>(c->height) > 0)
            return &o;
    }
    for (const RandrOutput& o : state.outputs) {
        if (o.connected && LitCrtc(state, o) != nullptr)
            return &o;
    }
    return nullptr;
}

RandrRect StandRect(const RandrState& state)
{
    const RandrOutput* stand = StandOutputOf(state);
    if (stand == nullptr)
        return {};
    // StandOutputOf only returns an output whose CRTC is lit, so this lookup finds it.
    const RandrCrtc& standCrtc = *state.Crtc(stand->crtc);
    RandrRect rect{standCrtc.x, standCrtc.y, standCrtc.width, standCrtc.height};
    // Narrows to the smallest width and height among the mirrors. For example, a 1920x1080 stand
    // with a 1024x768 projector at the same origin gives 1024x768.
    for (const RandrCrtc* c : MirroredFrom(state, standCrtc)) {
        rect.width = std::min(rect.width, c->width);
        rect.height = std::min(rect.height, c->height);
    }
    return rect;
}

OutputPlan PlanSwitch(const RandrState& state, unsigned width, unsigned height)
{
    OutputPlan plan;
    const RandrOutput* stand = StandOutputOf(state);
    if (stand == nullptr)
        return plan;
    const RandrCrtc& standCrtc = *state.Crtc(stand->crtc);
    const RandrRect shown = StandRect(state);
    plan.standOutput = stand->id;
    plan.x = shown.x;
    plan.y = shown.y;
    plan.width = shown.width;
    plan.height = shown.height;
    plan.screenWidth = state.screenWidth;
    plan.screenHeight = state.screenHeight;

    // A projector mirrored from the stand's origin shows the stand's top
    // left whatever its size: it switches with it, or it would show the
    // stand in a corner.
    const std::vector<const RandrCrtc*> concerned = MirroredFrom(state, standCrtc);
    // Rotation and transform are checked over every concerned CRTC before any mode search, so
    // these verdicts win over NoMode.
    for (const RandrCrtc* c : concerned) {
        if (c->rotation != RotationNormal) {
            plan.verdict = PlanVerdict::Rotated;
            return plan;
        }
        if (!c->identityTransform) {
            plan.verdict = PlanVerdict::Transformed;
            return plan;
        }
    }
    bool anyChange = false;
    for (const RandrCrtc* c : concerned) {
        const XId mode = ModeFor(state, *c, width, height);
        if (mode == 0) {
            plan.verdict = PlanVerdict::NoMode;
            plan.changes.clear();
            return plan;
        }
        // Stays false only when every concerned CRTC keeps its current mode, which leads to
        // AlreadySo below.
        anyChange = anyChange || mode != c->mode;
        plan.changes.push_back({c->id, mode});
    }

    // The screen holds every lit CRTC, the switched ones at their new size.
    int screenW = 0, screenH = 0;
    // The new screen size is the furthest right and bottom edge of every lit CRTC. For example, if
    // the stand at 0,0 switches to 800x600 and another 1280-wide CRTC sits at x 1920, screenW is
    // 3200.
    for (const RandrCrtc& c : state.crtcs) {
        if (c.mode == 0)
            continue;
        const bool switched =
            std::any_of(concerned.begin(), concerned.end(), [&c](const RandrCrtc* s) { return s == &c; });
        screenW = std::max(screenW, c.x + static_cast<int>(switched ? width : c.width));
        screenH = std::max(screenH, c.y + static_cast<int>(switched ? height : c.height));
    }
    // The screen never shrinks below the server's minimum, even if the outputs would fit in less.
    screenW = std::max(screenW, state.minWidth);
    screenH = std::max(screenH, state.minHeight);
    if (screenW > state.maxWidth || screenH > state.maxHeight) {
        plan.verdict = PlanVerdict::TooLarge;
        plan.changes.clear();
        return plan;
    }
    // Both Switch and AlreadySo report the requested size, at the stand's unchanged origin.
    plan.width = width;
    plan.height = height;
    if (!anyChange) {
        plan.verdict = PlanVerdict::AlreadySo;
        plan.changes.clear();
        return plan;
    }
    plan.verdict = PlanVerdict::Switch;
    // Only a real switch reports the new screen size; the other verdicts keep the current one.
    plan.screenWidth = screenW;
    plan.screenHeight = screenH;
    return plan;
}

} // namespace kvarnel::platform
