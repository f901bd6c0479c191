// SPDX-License-Identifier: GPL-3.0-or-later
#include "EfficiencyTable.h"

#include "CommandSupport.h"
#include "ParticleStep.h"
#include "SettlingLaw.h"

#include <QJsonArray>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <variant>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

/// Three significant digits; below 0.001 in scientific notation, so that
/// the small velocities of oil and glycerin keep their digits.
QString ThreeDigits(double v)
{
    // Zero returns early because log10(0) has no finite value. Decimals are 2 − floor(log10|v|):
    // 0.0123 gives 4 decimals, "0.0123"; 123.4 gives 0, "123". A value from 1000 up keeps all its
    // integer digits. Below 1e-3, 0.000123 gives "1.23e-04".
    if (v == 0)
        return u"0"_s;
    const double magnitude = std::fabs(v);
    if (magnitude < 1e-3)
        return QString::number(v, 'e', 2);
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    return QString::number(v, 'f', std::max(0, 2 - exponent));
}

template <class... F> struct Overload : F... {
    using F::operator()...;
};
// Clang 14 does not yet deduce an aggregate's arguments by itself.
template <class... F> Overload(F...) -> Overload<F...>;

// Significant3 applies only to plain reals. A share always uses the column's fixed decimals, and a
// missing share shows as "-".
QString TextCell(const EfficiencyCell& cell, int decimals)
{
    return std::visit(
        Overload{
            [](std::uint64_t n) { return QString::number(n); },
            [&](double v) { return decimals == Significant3 ? ThreeDigits(v) : QString::number(v, 'f', decimals); },
            [&](const std::optional<double>& v) { return v ? QString::number(*v, 'f', decimals) : u"-"_s; },
            [](const std::string& s) { return QString::fromStdString(s); }},
        cell);
}

// Counts go through qint64 because QJsonValue has no unsigned 64-bit form. A missing share becomes
// null, so each entry in a zone array keeps its position.
QJsonValue JsonCell(const EfficiencyCell& cell)
{
    return std::visit(
        Overload{[](std::uint64_t n) { return QJsonValue(static_cast<qint64>(n)); },
                 [](double v) { return QJsonValue(v); },
                 [](const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); },
                 [](const std::string& s) { return QJsonValue(QString::fromStdString(s)); }},
        cell);
}

QString CutSizeText(std::optional<unsigned> cut)
{
    return cut ? u"Size %1 px, d = %2 µm"_s.arg(*cut).arg(PhysicsOf(*cut).DiameterUm) : u"none"_s;
}

} // namespace

// Each .arg fills the lowest-numbered marker left, so the arguments follow %1..%11 in number
// order, not in the order the markers appear in the text. A new marker needs its .arg at the
// matching position.
QString IdealCriterionText()
{
    return u"Ideal chamber (hopper I): plug flow at %1 px/step from X %2, entry Y uniform over the %9 values "
           u"%3..%4, settling at the particle's own velocity once past x %6 for as long as partition 1 (x %7, top "
           u"%8) can still stop it, until its left edge passes x %7 + 17 + Size/2: %5 steps for Size 0, %10 for "
           u"Size %11. An entry counts as caught when Y + its fall ≥ %8 − ½ (the wall rounds the upper edge to "
           u"the pixel). Cut size: the smallest Size it catches completely."_s
               .arg(static_cast<double>(RunFlowSpeed(FlowSpeed)))
               .arg(InletX)
               .arg(InletTop)
               .arg(InletBottom())
               .arg(IdealSettlingSteps(0))
               .arg(static_cast<double>(SettlingStartX))
               .arg(Partitions[1].X)
               .arg(Partitions[1].Top)
               .arg(InletBandHeight)
               .arg(IdealSettlingSteps(SizeRange - 1u))
               .arg(SizeRange - 1);
}

// Header, wrapped notes with the ideal criterion, then the table. Its layout and cells both come
// from EfficiencyColumns, so headers and cells stay aligned column by column.
QString EfficiencyText(const EfficiencyReport& report)
{
    QString out = u"Grade efficiency over %1 runs of %2 passes from %3 UTC, %4 ms per pass%5\n"_s.arg(report.Runs)
                      .arg(RunPasses())
                      .arg(FormatTime(report.StartMs))
                      .arg(report.PassMs)
                      .arg(report.Drained ? u", each drained"_s : QString());
    // %4 appears twice; one .arg replaces every occurrence of the lowest marker left.
    QString notes =
        u"w: the model's own settling velocity, its step in px divided by %4 (%4 px/step per m/s). Re = w·ρl·d/μ "
        u"with ρl = %1 kg/m³, μ = %2 Pa·s. Stokes regime of the stand's law where Ar < %3, transitional above.\n"_s
            .arg(LiquidDensity)
            .arg(static_cast<double>(LiquidViscosity))
            .arg(RegimeThreshold)
            .arg(PixelsPerStepPerMetrePerSecond);
    notes += u"Shares: % of the particles of that Size made, caught in hopper I, II, III, at the outlet, or still "
             u"in flight when their run ended. Fin: % of those that finished (were caught anywhere) caught in "
             u"each zone.\n"_s;
    // This note is added only for drained reports, where InFlight is zero and so FinishedPct
    // equals Pct.
    if (report.Drained)
        notes += u"Drained: after its last particle was fed, every run went on without feeding until each particle "
                 u"had been caught or had left by the outlet, so none is in flight and Fin equals the plain shares: "
                 u"each zone's part of all particles of that Size.\n"_s;
    out += Wrap(notes + IdealCriterionText()) + u"\n\n"_s;

    QList<Column> layout;
    for (const auto& c : EfficiencyColumns())
        layout << Column{QString::fromStdString(c.Header), c.Width, c.Left};
    out += TableHeader(layout);
    for (const auto& r : report.Rows) {
        QStringList cells;
        for (const auto& c : EfficiencyColumns())
            cells << TextCell(c.Value(r), c.Decimals);
        out += TableLine(layout, cells);
    }
    return out + u"\nCut size of the ideal chamber (100 % caught in hopper I): %1\n"_s.arg(CutSizeText(report.CutSize));
}

QString EfficiencyCsv(const EfficiencyReport& report) { return QString::fromStdString(EfficiencyCsvText(report)); }

QString EfficiencyJson(const EfficiencyReport& report) { return JsonText(EfficiencyJsonObject(report)); }

// Each Size becomes one object. A column flagged JsonArray is gathered under its JsonName into an
// array, in column order, and inserted after the loop; other columns become single keys. "made"
// sums Made over every Size.
QJsonObject EfficiencyJsonObject(const EfficiencyReport& report)
{
    QJsonArray sizes;
    std::uint64_t made = 0;
    for (const auto& r : report.Rows) {
        made += r.Tally.Made;
        QJsonObject size;
        QMap<QString, QJsonArray> arrays;
        for (const auto& c : EfficiencyColumns()) {
            const QString name = QString::fromStdString(c.JsonName);
            if (c.JsonArray)
                arrays[name].append(JsonCell(c.Value(r)));
            else
                size.insert(name, JsonCell(c.Value(r)));
        }
        for (auto it = arrays.cbegin(); it != arrays.cend(); ++it)
            size.insert(it.key(), it.value());
        sizes.append(size);
    }
    // A default QJsonValue is null, so "cut_size" is null when there is no cut size.
    QJsonValue cut;
    if (report.CutSize)
        cut = QJsonObject{{u"size"_s, static_cast<qint64>(*report.CutSize)},
                          {u"diameter_um"_s, PhysicsOf(*report.CutSize).DiameterUm}};
    QJsonObject o{{u"runs"_s, static_cast<qint64>(report.Runs)},
                  {u"start"_s, FormatTime(report.StartMs)},
                  {u"pass_ms"_s, static_cast<qint64>(report.PassMs)},
                  {u"made"_s, static_cast<qint64>(made)},
                  {u"ideal_criterion"_s, IdealCriterionText()},
                  {u"cut_size"_s, cut},
                  {u"sizes"_s, sizes}};
    // Named only when asked for, so that the plain series' JSON stays as it was.
    if (report.Drained)
        o.insert(u"drain"_s, true);
    return o;
}

} // namespace kvarnel::sim
