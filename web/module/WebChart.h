// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result chart's geometry for the page, worked out in the module from
// the counters of the run that has just ended, by the desktop's own layout
// (ChartGeometry.h). The layout needs texts measured as the desktop's font
// measures them: the module carries that measure (ChartFaces.inc), and the
// page may hand another.
#include "ChartGeometry.h"
#include "Json.h"

#include <string>

namespace kvarnel::web {

/// The demonstration chart (hopper I's size classes) as ChartGeometryJson;
/// without points, the empty chart the monitor shows before any run.
std::string ResultChartJson(bool withPoints = true);

/// Any chart laid out at the chart's size in the chart's measure (the size
/// given in `input` is replaced), as ChartGeometryJson.
std::string ChartJson(ChartInput input);

/// Replaces the chart's size and the measure of its faces: "width" and
/// "height" in pixels, and per face (label, note, caption) "<face>.height",
/// "<face>.ascent" in pixels and "<face>.<code point>" a character's advance
/// in 1/64 pixel. Keys left out keep their values. False, with nothing
/// changed, for any other key or a value out of range.
bool SetChartMeasure(const FlatObject& measure);

} // namespace kvarnel::web
