// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The worker of one run: the model's pass loop with a pause and a frame in
// every pass, and the end-of-run step handed to the window's thread.
#include "Thread.h"

#include <functional>

namespace kvarnel {

/// How the last run went, for the lab journal.
struct RunSummary {
    unsigned Passes = 0;      ///< feeding passes completed
    bool Stopped = false;     ///< the stop check ended the passes
    unsigned Made = 0;        ///< particles made
    unsigned DrainPasses = 0; ///< passes made while the chamber drained
};

class TModelThread : public platform::TThread {
public:
    /// A run that drains the chamber after feeding (the laboratory's) tells
    /// the window when the drain begins.
    explicit TModelThread(bool drainChamber = false) : DrainChamber(drainChamber) {}
    const bool DrainChamber;
    /// Filled by the worker before it hands over the end-of-run step.
    RunSummary Summary;
    /// Runs on the window's thread while the worker waits for it.
    void ShowResults();
    /// Composes and presents a frame with particles (worker).
    void RenderFrame();

protected:
    void Execute() override;
};

/// Fault injection for tests: when set, called in the end-of-run step right
/// after the run stops being in progress, and may raise. Empty in the program.
extern std::function<void()> ShowResultsFault;

} // namespace kvarnel
