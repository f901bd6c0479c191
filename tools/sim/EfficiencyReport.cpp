// SPDX-License-Identifier: GPL-3.0-or-later
#include "EfficiencyReport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kvarnel::sim {

namespace {

// ZonePct and FinishedPct turn a zone index into a capture-free function, which the column's Value
// function pointer needs; the columns below use 0..3 for hoppers I, II, III and the outlet.
template <int Zone> EfficiencyCell ZonePct(const EfficiencyRow& r) { return r.Pct(Zone); }
template <int Zone> EfficiencyCell FinishedPct(const EfficiencyRow& r) { return r.FinishedPct(Zone); }

// Overload merges the lambdas given to std::visit into one callable, so overload resolution picks
// the lambda that matches the variant's alternative.
template <class... F> struct Overload : F... {
    using F::operator()...;
};
// Clang 14 does not yet deduce an aggregate's arguments by itself.
template <class... F> Overload(F...) -> Overload<F...>;

} // namespace

// Share of all particles made, e.g. Made 200 and Caught 50 gives 25.0. It returns no value when
// Made is 0 instead of dividing by zero.
std::optional<double> EfficiencyRow::Pct(int zoneIndex) const
{
    if (Tally.Made == 0)
        return std::nullopt;
    return 100.0 * static_cast<double>(Tally.Caught[zoneIndex]) / static_cast<double>(Tally.Made);
}

std::optional<double> EfficiencyRow::FinishedPct(int zoneIndex) const
{
    // Only particles no longer in flight count here. For example, Made 200 with 40 in flight
    // leaves 160, so Caught 40 gives 25.0.
    const std::uint64_t finished = Tally.Made - Tally.InFlight();
    if (finished == 0)
        return std::nullopt;
    return 100.0 * static_cast<double>(Tally.Caught[zoneIndex]) / static_cast<double>(finished);
}

// Uses the same base as Pct, so Pct over the four zones plus InFlightPct adds up to 100 whenever
// something was made.
std::optional<double> EfficiencyRow::InFlightPct() const
{
    if (Tally.Made == 0)
        return std::nullopt;
    return 100.0 * static_cast<double>(Tally.InFlight()) / static_cast<double>(Tally.Made);
}

// Always builds SizeRange rows, in Size order, whatever the tally's length; a Size past the
// tally's end gets a default SizeTally. IdealShare(s) is scaled by 100 into IdealPct. Drained
// stays false here, so the caller sets it.
EfficiencyReport MakeEfficiencyReport(std::uint64_t runs, std::int64_t startMs, std::uint64_t passMs,
                                      const SizeTallies& tally)
{
    EfficiencyReport report{runs, startMs, passMs, {}, IdealCutSize()};
    for (unsigned s = 0; s < SizeRange; ++s)
        report.Rows.push_back({s, PhysicsOf(s), s < tally.size() ? tally[s] : SizeTally{}, 100.0 * IdealShare(s)});
    return report;
}

const std::vector<EfficiencyColumn>& EfficiencyColumns()
{
    // Built once on the first call and shared by the text, CSV and JSON writers. The list order is
    // the CSV column order and the order of entries in each JSON array, so zone_pct lists I, II,
    // III, outlet.
    static const std::vector<EfficiencyColumn> columns{
        {"Size [px]", 9, false, 0, "size_px", "size", false,
         [](const EfficiencyRow& r) -> EfficiencyCell { return std::uint64_t{r.Size}; }},
        {"d [µm]", 6, false, 0, "d_um", "diameter_um", false,
         [](const EfficiencyRow& r) -> EfficiencyCell { return r.Physics.DiameterUm; }},
        {"w [m/s]", 8, false, Significant3, "w_m_s", "w_m_s", false,
         [](const EfficiencyRow& r) -> EfficiencyCell { return r.Physics.W; }},
        {"Ar", 8, false, Significant3, "ar", "ar", false,
         [](const EfficiencyRow& r) -> EfficiencyCell { return r.Physics.Ar; }},
        {"Re", 8, false, Significant3, "re", "re", false,
         [](const EfficiencyRow& r) -> EfficiencyCell { return r.Physics.Re; }},
        {"Regime", 12, true, 0, "regime", "regime", false,
         [](const EfficiencyRow& r) -> EfficiencyCell {
             return std::string(r.Physics.Stokes ? "Stokes" : "transitional");
         }},
        {"Made", 8, false, 0, "made", "made", false,
         [](const EfficiencyRow& r) -> EfficiencyCell { return r.Tally.Made; }},
        {"I [%]", 6, false, 1, "zone1_pct", "zone_pct", true, ZonePct<0>},
        {"II [%]", 6, false, 1, "zone2_pct", "zone_pct", true, ZonePct<1>},
        {"III [%]", 7, false, 1, "zone3_pct", "zone_pct", true, ZonePct<2>},
        {"Outlet [%]", 10, false, 1, "outlet_pct", "zone_pct", true, ZonePct<3>},
        {"In flight [%]", 13, false, 1, "in_flight_pct", "in_flight_pct", false,
         [](const EfficiencyRow& r) -> EfficiencyCell { return r.InFlightPct(); }},
        {"Ideal I [%]", 11, false, 1, "ideal_zone1_pct", "ideal_zone1_pct", false,
         [](const EfficiencyRow& r) -> EfficiencyCell { return r.IdealPct; }},
        {"Fin I [%]", 9, false, 1, "zone1_finished_pct", "zone_finished_pct", true, FinishedPct<0>},
        {"Fin II [%]", 10, false, 1, "zone2_finished_pct", "zone_finished_pct", true, FinishedPct<1>},
        {"Fin III [%]", 11, false, 1, "zone3_finished_pct", "zone_finished_pct", true, FinishedPct<2>},
        {"Fin outlet [%]", 14, false, 1, "outlet_finished_pct", "zone_finished_pct", true, FinishedPct<3>},
    };
    return columns;
}

// Works on the decimal expansion of |v|: a digit string and an exponent, rounded here to
// `precision` digits and then laid out in fixed or exponent form, with the sign added last. NaN,
// the infinities and zero (negative zero too) return early because they have no digits to round.
std::string NumberG(double v, int precision)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    if (v == 0)
        return "0";
    // A precision below 1 is treated as 1, as %g does.
    if (precision < 1)
        precision = 1;
    // Every digit of the double, exactly: no double has more than 767
    // significant ones, so the C library rounds nothing away here, and the
    // rounding below is the one Qt makes (a half goes up), whatever the
    // library's own rule for halves is.
    constexpr int AllDigits = 780;
    char exact[AllDigits + 16];
    // The "%.*e" text is one digit, a point, the fraction digits, then 'e' and a signed exponent.
    std::snprintf(exact, sizeof exact, "%.*e", AllDigits, std::fabs(v));
    std::string digits;
    digits.reserve(AllDigits + 1);
    digits += exact[0];
    const char* p = exact + 2; // past "d."
    while (*p >= '0' && *p <= '9')
        digits += *p++;
    // atoi reads the exponent with its sign, e.g. "-03" gives -3.
    int exponent = std::atoi(p + 1); // past 'e'

    const auto wanted = static_cast<std::size_t>(precision);
    // Only the first dropped digit decides, and a 5 or more rounds the magnitude up. Because the
    // sign comes back afterwards, halves go away from zero: 0.125 at precision 2 keeps "12", sees
    // '5' and gives 0.13.
    const bool up = digits.size() > wanted && digits[wanted] >= '5';
    digits.resize(std::min(digits.size(), wanted));
    // Carry: trailing 9s become 0 and the first other digit goes up. If every digit was 9, e.g.
    // 9.96 at precision 2, "99" becomes "10" and the exponent goes from 0 to 1, which later prints
    // as "10".
    if (up) {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        } else {
            ++digits[i - 1];
        }
    }
    // At least one digit is kept, so the layouts below never index an empty string.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = v < 0 ? "-" : "";
    const auto count = static_cast<int>(digits.size());
    // Exponent form, e.g. 123456 at precision 3 gives digits "123" and exponent 5, printed as
    // "1.23e+05". A one-digit exponent gets a leading zero.
    if (exponent < -4 || exponent >= precision) {
        out += digits[0];
        if (count > 1)
            out += '.' + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
    } else if (exponent < 0) {
        // Value below 1: 0.00123 has exponent -3, so two zeros follow the point, giving "0.00123".
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (count <= exponent + 1) {
        // Whole number with too few digits: digits "12" with exponent 3 are padded to "1200".
        out += digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
        // Point inside the digits: "12345" with exponent 1 gives "12.345".
        out += digits.substr(0, static_cast<std::size_t>(exponent + 1)) + '.' +
               digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return out;
}

// Words are written as they are, with no quoting, so a comma inside one would add a column.
std::string CsvCell(const EfficiencyCell& cell)
{
    return std::visit(Overload{[](std::uint64_t n) { return std::to_string(n); },
                               [](double v) { return NumberG(v, 10); },
                               [](const std::optional<double>& v) { return v ? NumberG(*v, 10) : std::string(); },
                               [](const std::string& s) { return s; }},
                      cell);
}

// The header line, then one line per row with cells in column order. Every line, the last
// included, ends in '\n'.
std::string EfficiencyCsvText(const EfficiencyReport& report)
{
    std::string csv;
    const auto& columns = EfficiencyColumns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        csv += (i ? "," : "") + columns[i].CsvName;
    csv += '\n';
    for (const auto& r : report.Rows) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            csv += (i ? "," : "") + CsvCell(columns[i].Value(r));
        csv += '\n';
    }
    return csv;
}

} // namespace kvarnel::sim
