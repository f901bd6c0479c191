// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The efficiency command's table, one row per Size, written as text, CSV or
// JSON from one list of columns.
#include "SimCore.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kvarnel::sim {

struct EfficiencyRow {
    unsigned Size;
    SizePhysics Physics;
    SizeTally Tally;
    double IdealPct;
    /// Share (%) of this Size's particles caught in zone index 0..3, none if
    /// no particle of this Size was made.
    std::optional<double> Pct(int zoneIndex) const;
    std::optional<double> InFlightPct() const;
    /// Share (%) of this Size's finished particles (caught in any zone)
    /// caught in zone index 0..3, none if none finished.
    std::optional<double> FinishedPct(int zoneIndex) const;
};

struct EfficiencyReport {
    std::uint64_t Runs = 0;
    std::int64_t StartMs = 0;
    std::uint64_t PassMs = 0;
    std::vector<EfficiencyRow> Rows;
    std::optional<unsigned> CutSize;
    bool Drained = false; ///< every run drained the chamber: none in flight
};

/// Rows for Sizes 0..14 from the tally of a series of runs.
EfficiencyReport MakeEfficiencyReport(std::uint64_t runs, std::int64_t startMs, std::uint64_t passMs,
                                      const SizeTallies& tally);

QString EfficiencyText(const EfficiencyReport& report);
QString EfficiencyCsv(const EfficiencyReport& report);
QString EfficiencyJson(const EfficiencyReport& report);
QJsonObject EfficiencyJsonObject(const EfficiencyReport& report);

/// How the ideal chamber's share and cut size are worked out, in words.
QString IdealCriterionText();

} // namespace kvarnel::sim
