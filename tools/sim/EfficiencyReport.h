// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The efficiency table without Qt: one row per Size from a series' tallies,
// the one list of its columns, and the CSV made from them. The simulator
// writes its text and JSON from the same columns; the web page's analysis
// writes the same CSV, so that both give the same bytes.
#include "SimCore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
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

/// Rows for Sizes 0..SizeRange-1 from the tally of a series of runs.
EfficiencyReport MakeEfficiencyReport(std::uint64_t runs, std::int64_t startMs, std::uint64_t passMs,
                                      const SizeTallies& tally);

/// A count, a real number, a share that may be missing, or a word.
using EfficiencyCell = std::variant<std::uint64_t, double, std::optional<double>, std::string>;

/// Decimals of a real number in the text table that asks for three
/// significant digits.
inline constexpr int Significant3 = -1;

struct EfficiencyColumn {
    std::string Header; ///< of the text table, UTF-8
    int Width = 0;      ///< of the text table
    bool Left = false;  ///< left-aligned in the text table
    int Decimals = 0;   ///< of a real number or share in the text table
    std::string CsvName;
    std::string JsonName;
    bool JsonArray = false; ///< columns of one JsonName gathered in order
    EfficiencyCell (*Value)(const EfficiencyRow&);
};

const std::vector<EfficiencyColumn>& EfficiencyColumns();

/// `v` with `precision` significant digits as QString::number(v, 'g',
/// precision) writes it: trailing zeros dropped, the exponent form (two
/// digits at least) below 1e-4 and from 10^precision on, halves rounded
/// away from zero, no sign on a zero.
std::string NumberG(double v, int precision);

/// A cell as the CSV has it: counts whole, real numbers with 10 significant
/// digits, a missing share empty.
std::string CsvCell(const EfficiencyCell& cell);

/// The table as CSV: a header of the columns' CSV names, a row per Size.
std::string EfficiencyCsvText(const EfficiencyReport& report);

} // namespace kvarnel::sim
