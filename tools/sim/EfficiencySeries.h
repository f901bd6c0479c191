// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A series of efficiency runs at the model's current settings, and the same
// series once for each value of a varied setting.
#include "EfficiencyTable.h"
#include "GradePlot.h"
#include "Progress.h"
#include "SettingsOptions.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kvarnel::sim {

struct Series {
    std::uint64_t Runs = 0;
    std::int64_t StartMs = 0; ///< ms of the UTC day
    std::uint64_t PassMs = 0;
    unsigned Jobs = 1;
    bool Drain = false; ///< every run drains the chamber
};

/// Runs the series at the settings the model has now, with progress on a
/// terminal's stderr.
EfficiencyReport RunSeries(const Series& series, const ProgressJob* job = nullptr);

enum class TableFormat { Text, Csv, Json };

struct VaryOutput {
    QString Tables; ///< for stdout
    VaryPlotData Plot;
};

/// The series once per value: one table each (in CSV the tables stacked
/// under one header, a first column naming the value; in JSON one object
/// each), and the hopper I curves for the figure. Leaves the model at the
/// last value's settings.
VaryOutput VaryEfficiency(const Variation& vary, const Series& series, TableFormat format);

} // namespace kvarnel::sim
