// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The laboratory's monitor in the module: what a run leaves behind for it
// (the catches by zone and diameter and the facts its notes tell), and the
// chart of one zone with the notes written around it, as the desktop's
// laboratory shows them. The texts' templates come from the page, in the
// stand's language, as the desktop's code words them.
#include "Json.h"
#include "SimCore.h"

#include <string>

namespace kvarnel::web {

/// Keeps the run that has just ended (after its end, before anything
/// changes the model's counters).
void KeepLabRun(const sim::RunResult& run, bool stopped);

/// What the page's monitor needs of the kept run: {"sizeRange", "flowSpeedMps",
/// "idealCutUm", "runCutUm", "made", "inFlight", "stopped"}; "null" before any run.
std::string LabRunJson();

/// Zone 1..4's chart of the kept run as ChartGeometryJson, with the notes,
/// axis titles and footer filled from `texts` (their keys as facts.json
/// names the laboratory's texts, and "decimalMark"). Empty before any run,
/// or when a text is missing. With a "footerOnly" text: the chart with that
/// line alone under it, and no notes (the idle chart before any run).
std::string LabZoneChartJson(int zone, const FlatObject& texts);

} // namespace kvarnel::web
