// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebChart.h"

namespace kvarnel::web {

std::string ResultChartJson() { return "null"; }

} // namespace kvarnel::web
