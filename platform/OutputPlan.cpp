// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputPlan.h"

#include <algorithm>

namespace kvarnel::platform {

namespace {

template <class T> const T* FindId(const std::vector<T>& list, XId id)
{
    if (id == 0)
        return nullptr;
    const auto it = std::find_if(list.begin(), list.end(), [id](const T& item) { return item.id == id; });
    return it != list.end() ? &*it : nullptr;
}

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
    if (fits(crtc.mode))
        return crtc.mode;
    std::vector<const RandrOutput*> outputs;
    for (XId id : crtc.outputs) {
        if (const RandrOutput* o = state.Output(id))
            outputs.push_back(o);
    }
    if (outputs.empty())
        return 0;
    for (XId id : outputs.front()->modes) {
        if (fits(id) &&
            std::all_of(outputs.begin(), outputs.end(), [id](const RandrOutput* o) { return Lists(*o, id); }))
            return id;
    }
    return 0;
}

} // namespace

const RandrMode* RandrState::Mode(XId id) const { return FindId(modes, id); }
const RandrCrtc* RandrState::Crtc(XId id) const { return FindId(crtcs, id); }
const RandrOutput* RandrState::Output(XId id) const { return FindId(outputs, id); }

const RandrOutput* StandOutputOf(const RandrState& state)
{
    if (const RandrOutput* primary = state.Output(state.primary); primary != nullptr && LitCrtc(state, *primary))
        return primary;
    for (const RandrOutput& o : state.outputs) {
        const RandrCrtc* c = o.connected ? LitCrtc(state, o) : nullptr;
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

OutputPlan PlanSwitch(const RandrState& state, unsigned width, unsigned height)
{
    OutputPlan plan;
    const RandrOutput* stand = StandOutputOf(state);
    if (stand == nullptr)
        return plan;
    const RandrCrtc& standCrtc = *state.Crtc(stand->crtc);
    plan.standOutput = stand->id;
    plan.x = standCrtc.x;
    plan.y = standCrtc.y;
    plan.width = standCrtc.width;
    plan.height = standCrtc.height;
    plan.screenWidth = state.screenWidth;
    plan.screenHeight = state.screenHeight;

    // Every lit CRTC that shows the stand's rectangle switches with it.
    std::vector<const RandrCrtc*> concerned;
    for (const RandrCrtc& c : state.crtcs) {
        if (c.mode != 0 && c.x == standCrtc.x && c.y == standCrtc.y && c.width == standCrtc.width &&
            c.height == standCrtc.height)
            concerned.push_back(&c);
    }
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
        anyChange = anyChange || mode != c->mode;
        plan.changes.push_back({c->id, mode});
    }

    // The screen holds every lit CRTC, the switched ones at their new size.
    int screenW = 0, screenH = 0;
    for (const RandrCrtc& c : state.crtcs) {
        if (c.mode == 0)
            continue;
        const bool switched =
            std::any_of(concerned.begin(), concerned.end(), [&c](const RandrCrtc* s) { return s == &c; });
        screenW = std::max(screenW, c.x + static_cast<int>(switched ? width : c.width));
        screenH = std::max(screenH, c.y + static_cast<int>(switched ? height : c.height));
    }
    screenW = std::max(screenW, state.minWidth);
    screenH = std::max(screenH, state.minHeight);
    if (screenW > state.maxWidth || screenH > state.maxHeight) {
        plan.verdict = PlanVerdict::TooLarge;
        plan.changes.clear();
        return plan;
    }
    plan.width = width;
    plan.height = height;
    if (!anyChange) {
        plan.verdict = PlanVerdict::AlreadySo;
        plan.changes.clear();
        return plan;
    }
    plan.verdict = PlanVerdict::Switch;
    plan.screenWidth = screenW;
    plan.screenHeight = screenH;
    return plan;
}

} // namespace kvarnel::platform
