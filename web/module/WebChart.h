// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result chart's geometry for the page, worked out in the module from
// the counters of the run that has just ended.
#include <string>

namespace kvarnel::web {

/// The demonstration chart (hopper I's size classes) as JSON for the page to
/// paint; "null" where the chart's plain geometry is not built in.
std::string ResultChartJson();

} // namespace kvarnel::web
