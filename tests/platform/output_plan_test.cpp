// SPDX-License-Identifier: GPL-3.0-or-later
// Which outputs a switch to 800x600 changes, over recorded RandR states:
// layouts a test server cannot make (rotations, transforms, clones on one
// CRTC) as well as the usual ones.
#include "OutputPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kvarnel::platform;

namespace {

// Modes: 1 = 1024x768, 2 = 800x600 at 60 Hz, 3 = 1920x1080, 4 = 800x600 at 75 Hz, 5 = 1920x1080 at 50 Hz.
const std::vector<RandrMode> Modes{{1, 1024, 768}, {2, 800, 600}, {3, 1920, 1080}, {4, 800, 600}, {5, 1920, 1080}};

// One lit output: its id, the mode and geometry of its CRTC, the mode ids it lists, and its CRTC's
// rotation. identity set to false marks a transformed CRTC, such as the scaled one below.
struct Lit {
    XId output;
    XId mode;
    int x, y;
    unsigned w, h;
    std::vector<XId> modes;
    unsigned rotation = RotationNormal;
    bool identity = true;
};

/// A state where output n is driven by CRTC 100 + n (or by the CRTC of an
/// earlier output at the same place when `shared`), outputs listed in order.
RandrState Layout(const std::vector<Lit>& lit, XId primary, bool shared = false)
{
    RandrState s;
    s.modes = Modes;
    s.primary = primary;
    for (const Lit& l : lit) {
        // The output's CRTC id is 100 plus the output id, so output 2 gets CRTC 102.
        RandrOutput o{l.output, true, 100 + l.output, l.modes};
        RandrCrtc* same = nullptr;
        // When shared, a CRTC already at the same x,y takes this output as well. The last such
        // CRTC found wins, it keeps its own mode and size, and no new CRTC is added.
        for (RandrCrtc& c : s.crtcs)
            if (shared && c.x == l.x && c.y == l.y)
                same = &c;
        if (same != nullptr) {
            same->outputs.push_back(l.output);
            o.crtc = same->id;
        } else {
            s.crtcs.push_back({100 + l.output, l.x, l.y, l.w, l.h, l.mode, l.rotation, l.identity, {l.output}});
        }
        s.outputs.push_back(o);
        // The screen reaches the furthest corner: 1024x768 at 0,0 next to 1920x1080 at 1024,0
        // gives 2944x1080.
        s.screenWidth = std::max(s.screenWidth, l.x + static_cast<int>(l.w));
        s.screenHeight = std::max(s.screenHeight, l.y + static_cast<int>(l.h));
    }
    // Every layout ends with disconnected output 99, which has no CRTC, so each plan must skip
    // outputs that are not connected.
    s.outputs.push_back({99, false, 0, {1, 2}}); // a disconnected one
    return s;
}

struct Case {
    std::string name;
    RandrState state;
    PlanVerdict verdict;
    // Changes are listed by CRTC id and are compared as a whole, so their order matters.
    std::vector<CrtcChange> changes; ///< by CRTC, in CRTC order
    RandrRect stand;                 ///< where the stand lies afterwards
    int screenWidth = 0, screenHeight = 0;
};

/// The state once the plan's changes are made.
RandrState Applied(RandrState state, const OutputPlan& plan)
{
    // Each change sets its CRTC's mode and takes the width and height from the mode table, keeping
    // the CRTC's position. Only a Switch resizes the screen; every other verdict keeps the
    // recorded size.
    for (const CrtcChange& change : plan.changes) {
        for (RandrCrtc& c : state.crtcs) {
            if (c.id != change.crtc)
                continue;
            const RandrMode* mode = state.Mode(change.mode);
            c.mode = change.mode;
            c.width = mode->width;
            c.height = mode->height;
        }
    }
    if (plan.verdict == PlanVerdict::Switch) {
        state.screenWidth = plan.screenWidth;
        state.screenHeight = plan.screenHeight;
    }
    return state;
}

// For example, in "side by side, primary right", CRTC 102 at 1024,0 goes to mode 2. The screen
// then becomes 1024+800=1824 wide and max(768,600)=768 high, while output 1 keeps 1024x768. A
// custom 50 Hz mode switches to mode 2, the first 800x600 in the table, not mode 4. A CRTC already
// on mode 4 counts as AlreadySo. Clones on one CRTC take mode 4 because output 2 lists only modes
// 1 and 4.
TEST(OutputPlan, EveryLayout)
{
    const std::vector<XId> all{1, 2, 3, 4, 5};
    const std::vector<Case> cases{
        {"one output",
         Layout({{1, 1, 0, 0, 1024, 768, all}}, 1),
         PlanVerdict::Switch,
         {{101, 2}},
         {0, 0, 800, 600},
         800,
         600},
        {"side by side, primary left",
         Layout({{1, 1, 0, 0, 1024, 768, all}, {2, 3, 1024, 0, 1920, 1080, all}}, 1),
         PlanVerdict::Switch,
         {{101, 2}},
         {0, 0, 800, 600},
         2944,
         1080},
        {"side by side, primary right",
         Layout({{1, 1, 0, 0, 1024, 768, all}, {2, 3, 1024, 0, 1920, 1080, all}}, 2),
         PlanVerdict::Switch,
         {{102, 2}},
         {1024, 0, 800, 600},
         1824,
         768},
        {"no primary: the output at the origin",
         Layout({{1, 3, 1024, 0, 1920, 1080, all}, {2, 1, 0, 0, 1024, 768, all}}, 0),
         PlanVerdict::Switch,
         {{102, 2}},
         {0, 0, 800, 600},
         2944,
         1080},
        {"no primary, nothing at the origin: the first lit output",
         Layout({{1, 1, 10, 0, 1024, 768, all}, {2, 3, 1034, 0, 1920, 1080, all}}, 0),
         PlanVerdict::Switch,
         {{101, 2}},
         {10, 0, 800, 600},
         2954,
         1080},
        {"mirrored projector switches with the laptop",
         Layout({{1, 1, 0, 0, 1024, 768, all}, {2, 1, 0, 0, 1024, 768, all}}, 1),
         PlanVerdict::Switch,
         {{101, 2}, {102, 2}},
         {0, 0, 800, 600},
         800,
         600},
        {"mirror without 800x600: nothing switches",
         Layout({{1, 1, 0, 0, 1024, 768, all}, {2, 1, 0, 0, 1024, 768, {1, 3}}}, 1),
         PlanVerdict::NoMode,
         {},
         {0, 0, 1024, 768},
         1024,
         768},
        {"smaller projector mirrored from the laptop's origin switches with it",
         Layout({{1, 3, 0, 0, 1920, 1080, all}, {2, 1, 0, 0, 1024, 768, all}}, 1),
         PlanVerdict::Switch,
         {{101, 2}, {102, 2}},
         {0, 0, 800, 600},
         800,
         600},
        {"larger projector mirrored from the laptop's origin switches with it",
         Layout({{1, 1, 0, 0, 1024, 768, all}, {2, 3, 0, 0, 1920, 1080, all}}, 1),
         PlanVerdict::Switch,
         {{101, 2}, {102, 2}},
         {0, 0, 800, 600},
         800,
         600},
        {"a projector takes its own 800x600 mode",
         Layout({{1, 3, 0, 0, 1920, 1080, all}, {2, 1, 0, 0, 1024, 768, {1, 4}}}, 1),
         PlanVerdict::Switch,
         {{101, 2}, {102, 4}},
         {0, 0, 800, 600},
         800,
         600},
        {"a projector already at 800x600 keeps its mode, the laptop switches",
         Layout({{1, 3, 0, 0, 1920, 1080, all}, {2, 4, 0, 0, 800, 600, all}}, 1),
         PlanVerdict::Switch,
         {{101, 2}, {102, 4}},
         {0, 0, 800, 600},
         800,
         600},
        {"the laptop already at 800x600, its larger projector switches",
         Layout({{1, 2, 0, 0, 800, 600, all}, {2, 1, 0, 0, 1024, 768, all}}, 1),
         PlanVerdict::Switch,
         {{101, 2}, {102, 2}},
         {0, 0, 800, 600},
         800,
         600},
        {"smaller projector without 800x600: nothing switches, the stand goes where both show",
         Layout({{1, 3, 0, 0, 1920, 1080, all}, {2, 1, 0, 0, 1024, 768, {1}}}, 1),
         PlanVerdict::NoMode,
         {},
         {0, 0, 1024, 768},
         1920,
         1080},
        {"a rotated projector of another size: the part both show",
         Layout({{1, 3, 0, 0, 1920, 1080, all}, {2, 1, 0, 0, 768, 1024, all, 2}}, 1),
         PlanVerdict::Rotated,
         {},
         {0, 0, 768, 1024},
         1920,
         1080},
        {"projector mirrored from a primary on the right switches with it, the left one stays",
         Layout({{1, 1, 0, 0, 1024, 768, all}, {2, 3, 1024, 0, 1920, 1080, all}, {3, 1, 1024, 0, 1024, 768, all}}, 2),
         PlanVerdict::Switch,
         {{102, 2}, {103, 2}},
         {1024, 0, 800, 600},
         1824,
         768},
        {"clones on one CRTC take a mode both list",
         Layout({{1, 1, 0, 0, 1024, 768, all}, {2, 1, 0, 0, 1024, 768, {1, 4}}}, 1, true),
         PlanVerdict::Switch,
         {{101, 4}},
         {0, 0, 800, 600},
         800,
         600},
        {"rotated stand output",
         Layout({{1, 1, 0, 0, 768, 1024, all, 2}}, 1),
         PlanVerdict::Rotated,
         {},
         {0, 0, 768, 1024},
         768,
         1024},
        {"rotated mirror",
         Layout({{1, 1, 0, 0, 1024, 768, all}, {2, 1, 0, 0, 1024, 768, all, 8}}, 1),
         PlanVerdict::Rotated,
         {},
         {0, 0, 1024, 768},
         1024,
         768},
        {"scaled output",
         Layout({{1, 1, 0, 0, 1536, 1152, all, RotationNormal, false}}, 1),
         PlanVerdict::Transformed,
         {},
         {0, 0, 1536, 1152},
         1536,
         1152},
        {"a transformed output elsewhere does not matter",
         Layout({{1, 1, 0, 0, 1024, 768, all}, {2, 3, 1024, 0, 2880, 1620, all, RotationNormal, false}}, 1),
         PlanVerdict::Switch,
         {{101, 2}},
         {0, 0, 800, 600},
         3904,
         1620},
        {"already 800x600 at its own rate",
         Layout({{1, 4, 0, 0, 800, 600, all}}, 1),
         PlanVerdict::AlreadySo,
         {},
         {0, 0, 800, 600},
         800,
         600},
        {"custom 50 Hz mode switches to the first 800x600",
         Layout({{1, 5, 0, 0, 1920, 1080, all}}, 1),
         PlanVerdict::Switch,
         {{101, 2}},
         {0, 0, 800, 600},
         800,
         600},
        {"no lit output", Layout({}, 0), PlanVerdict::NoOutput, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputPlan plan = PlanSwitch(c.state, 800, 600);
        EXPECT_EQ(plan.verdict, c.verdict);
        EXPECT_EQ(plan.changes, c.changes);
        // Every output at the stand's origin shows all of it afterwards.
        EXPECT_EQ(StandRect(Applied(c.state, plan)), c.stand);
        // With no lit output, the plan's rectangle and screen size are not compared.
        if (c.verdict == PlanVerdict::NoOutput)
            continue;
        EXPECT_EQ((RandrRect{plan.x, plan.y, plan.width, plan.height}), c.stand);
        EXPECT_EQ(plan.screenWidth, c.screenWidth);
        EXPECT_EQ(plan.screenHeight, c.screenHeight);
    }
}

TEST(OutputPlan, TheScreenMustHoldTheResult)
{
    // A least size of 1024x768 keeps the screen at 1024 wide although the output shrinks to
    // 800x600. A greatest width of 700 cannot hold an 800-wide output, which gives TooLarge.
    RandrState s = Layout({{1, 1, 0, 0, 1024, 768, {1, 2}}}, 1);
    s.minWidth = 1024;
    s.minHeight = 768;
    const OutputPlan kept = PlanSwitch(s, 800, 600);
    EXPECT_EQ(kept.verdict, PlanVerdict::Switch);
    EXPECT_EQ(kept.screenWidth, 1024); // never below the server's least size
    s.maxWidth = 700;
    EXPECT_EQ(PlanSwitch(s, 800, 600).verdict, PlanVerdict::TooLarge);
}

TEST(OutputPlan, TheStandOutputIsThePrimaryOnlyWhenLit)
{
    // Lit primary 2 is chosen. When the primary is disconnected output 99, the output at the
    // origin, output 1, is chosen. With CRTC 101 (s.crtcs[0], since CRTCs are added in output
    // order) switched off by mode 0, only output 2 remains lit.
    RandrState s = Layout({{1, 1, 0, 0, 1024, 768, {1, 2}}, {2, 3, 1024, 0, 1920, 1080, {2, 3}}}, 2);
    EXPECT_EQ(StandOutputOf(s)->id, 2u);
    s.primary = 99; // disconnected
    EXPECT_EQ(StandOutputOf(s)->id, 1u);
    s.crtcs[0].mode = 0; // the origin's output switched off
    EXPECT_EQ(StandOutputOf(s)->id, 2u);
}

} // namespace
