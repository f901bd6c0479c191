// SPDX-License-Identifier: GPL-3.0-or-later
#include "EfficiencySeries.h"

#include "CommandSupport.h"
#include "Progress.h"
#include "Workers.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

// One point per row in Size order. Zone shares come from FinishedPct, so a Size with nothing
// finished leaves an empty entry, not a zero. The cut size is turned from a Size in px into µm.
VaryCurve CurveOf(const EfficiencyReport& report, const QString& label)
{
    VaryCurve curve{label, {}, {}, {}, {}};
    for (const auto& r : report.Rows) {
        curve.DiameterUm.push_back(r.Physics.DiameterUm);
        for (int z = 0; z < ZoneCount; ++z)
            curve.ZoneShare[z].push_back(r.FinishedPct(z));
        curve.IdealShare.push_back(r.IdealPct);
    }
    if (report.CutSize)
        curve.CutSizeUm = PhysicsOf(*report.CutSize).DiameterUm;
    return curve;
}

/// Which of the settings' parts differ between the values, and which are
/// the same for all.
std::vector<bool> PartsThatDiffer(const std::vector<StandSettings>& settings)
{
    // Compares each value's parts with the first value's, position by position; a part is flagged
    // when any value differs. This needs at least one setting, and each SettingsParts list must be
    // as long as the first, since `differ` is sized from it.
    const QStringList first = SettingsParts(settings.front());
    std::vector<bool> differ(static_cast<std::size_t>(first.size()), false);
    for (const StandSettings& s : settings) {
        const QStringList parts = SettingsParts(s);
        for (qsizetype i = 0; i < parts.size(); ++i)
            differ[static_cast<std::size_t>(i)] = differ[static_cast<std::size_t>(i)] || parts[i] != first[i];
    }
    return differ;
}

// wanted = false joins the parts shared by all values, used in the subtitle; true joins those that
// set a value apart, used as the legend label.
QString Parts(const QStringList& parts, const std::vector<bool>& differ, bool wanted)
{
    QStringList chosen;
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (differ[static_cast<std::size_t>(i)] == wanted)
            chosen << parts[i];
    return chosen.join(u", "_s);
}

/// The CSV with a first column that holds the value.
QString CsvWithValue(const QString& csv, const QString& column, const QString& value, bool withHeader)
{
    // Empty lines are dropped by the split. The header line, kept only when asked, gets the column
    // name in front, and each data line gets the value. With column "pump" and value "2",
    // "size_px,…" and "0,…" become "pump,size_px,…" and "2,0,…".
    QStringList lines = csv.split(u'\n', Qt::SkipEmptyParts);
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 0 && !withHeader)
            continue;
        out += (i == 0 ? column : value) + u',' + lines[i] + u'\n';
    }
    return out;
}

} // namespace

// The braces end the Progress before the report is built. The callback receives the count of
// finished runs. Drained is copied from the series because MakeEfficiencyReport leaves it false.
EfficiencyReport RunSeries(const Series& series, const ProgressJob* job)
{
    SizeTallies tally;
    {
        Progress progress(u"runs"_s, series.Runs, job);
        tally = TallyRuns(series.StartMs, series.PassMs, series.Runs, series.Jobs, series.Drain,
                          [&](std::uint64_t done) { progress.Update(done); });
    }
    EfficiencyReport report = MakeEfficiencyReport(series.Runs, series.StartMs, series.PassMs, tally);
    report.Drained = series.Drain;
    return report;
}

VaryOutput VaryEfficiency(const Variation& vary, const Series& series, TableFormat format)
{
    const std::vector<bool> differ = PartsThatDiffer(vary.Settings);
    VaryOutput out;
    out.Plot.Name = vary.Name;
    out.Plot.Drained = series.Drain;
    out.Plot.Subtitle = u"%1 simulated runs from %2 UTC, %3 ms per pass, each value"_s.arg(series.Runs)
                            .arg(FormatTime(series.StartMs))
                            .arg(series.PassMs);
    // The shared parts are added only when there are any, e.g. not when every part differs.
    if (const QString same = Parts(SettingsParts(vary.Settings.front()), differ, false); !same.isEmpty())
        out.Plot.Subtitle += u"\n"_s + same;
    out.Plot.Subtitle += series.Drain ? u"\nEvery run drained the chamber: shares of all particles made; hopper I: the "
                                        u"ideal chamber thin and faint, its cut size dotted"_s
                                      : u"\nShares of the particles that finished (were caught anywhere); hopper I: "
                                        u"the ideal chamber thin and faint, its cut size dotted"_s;

    QJsonArray tables;
    // A run's cost grows with its passes, which a slower pump multiplies:
    // the job's estimate counts passes, not runs.
    ProgressJob job;
    // Each value's weight is its passes per run at its pump frequency. Total adds runs × weight
    // for every value before any run starts, so one estimate spans the whole variation. With 10
    // runs and weights 100 and 200, Total is 3000, and the second series starts at DoneBefore
    // 1000.
    std::vector<std::uint64_t> weights;
    for (const StandSettings& s : vary.Settings) {
        weights.push_back(PassesAtFrequency(RunSteps + 1u, s.pumpFrequency));
        job.Total += series.Runs * weights.back();
    }
    for (std::size_t i = 0; i < vary.Settings.size(); ++i) {
        const StandSettings& s = vary.Settings[i];
        const QString& value = vary.Values[static_cast<qsizetype>(i)];
        // RunSeries runs at the model's current settings, so this must come first; nothing
        // restores the earlier settings afterwards.
        ApplySettings(s);
        job.Weight = weights[i];
        job.Part = u"%1=%2 (%3/%4)"_s.arg(vary.Name, value).arg(i + 1).arg(vary.Settings.size());
        const EfficiencyReport report = RunSeries(series, &job);
        job.DoneBefore += series.Runs * weights[i];
        out.Plot.Curves.push_back(CurveOf(report, Parts(SettingsShortParts(s), differ, true)));
        switch (format) {
        case TableFormat::Text:
            out.Tables += u"%1== %2=%3 ==\n"_s.arg(i == 0 ? QString() : u"\n"_s, vary.Name, value) +
                          Wrap(u"Settings: "_s + SettingsText(s)) + u"\n\n"_s + EfficiencyText(report);
            break;
        case TableFormat::Csv:
            // Only the first table keeps its CSV header, so the tables stack under one header.
            out.Tables += CsvWithValue(EfficiencyCsv(report), vary.CsvName, value, i == 0);
            break;
        case TableFormat::Json: {
            QJsonObject table = EfficiencyJsonObject(report);
            table.insert(u"value"_s, value);
            table.insert(u"settings"_s, SettingsJson(s));
            tables.append(table);
            break;
        }
        }
    }
    // JSON is written once, after all values, wrapping every table. It replaces Tables, which the
    // other formats fill as they go.
    if (format == TableFormat::Json) {
        QJsonObject o{{u"vary"_s, vary.Name}, {u"tables"_s, tables}};
        if (series.Drain)
            o.insert(u"drain"_s, true);
        out.Tables = JsonText(o);
    }
    return out;
}

} // namespace kvarnel::sim
