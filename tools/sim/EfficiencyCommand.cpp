// SPDX-License-Identifier: GPL-3.0-or-later
// efficiency: grade efficiency by particle size over many runs.
#include "CommandSupport.h"
#include "EfficiencySeries.h"
#include "GradePlot.h"
#include "OutputFile.h"
#include "SettingsOptions.h"
#include "SettlingLaw.h"
#include "Workers.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

constexpr std::uint64_t DefaultRuns = 100;
constexpr std::uint64_t MaxRuns = 100000;
// --jobs is capped here as well as in its default, which is the available cores clamped to this
// value.
constexpr std::uint64_t MaxJobs = 256;

const QCommandLineOption& RunsOption()
{
    static const QCommandLineOption option(
        u"runs"_s,
        u"Number of full runs, 1..%1 (default %2); run k (from 0) starts at start + k × passes × pass-ms, with "
        u"%3 passes at %4 Hz and more at a slower pump (passes × %4 / f)."_s.arg(MaxRuns)
            .arg(DefaultRuns)
            .arg(RunSteps + 1u)
            .arg(BaseFrequencyHz),
        u"N"_s);
    return option;
}

const QCommandLineOption& CsvOption()
{
    static const QCommandLineOption option(u"csv"_s, u"Write the table as CSV."_s);
    return option;
}

const QCommandLineOption& PlotOption()
{
    static const QCommandLineOption option(
        u"plot"_s,
        u"Also draw the grade-efficiency curves to FILE, a PNG or SVG image of %1 × %2 px chosen by the extension "
        u"(.png or .svg)."_s.arg(PlotWidth)
            .arg(PlotHeight),
        u"FILE"_s);
    return option;
}

const QCommandLineOption& JobsOption()
{
    static const QCommandLineOption option(
        u"jobs"_s,
        u"Worker processes that share the runs, 1..%1 (default: one per available processor). The results do not "
        u"depend on it."_s.arg(MaxJobs),
        u"N"_s);
    return option;
}

GradePlotData PlotData(const EfficiencyReport& report, const StandSettings& settings)
{
    GradePlotData data;
    data.Subtitle = u"%1 simulated runs from %2 UTC, %3 ms per pass"_s.arg(report.Runs)
                        .arg(FormatTime(report.StartMs))
                        .arg(report.PassMs);
    // StandSettings is compared only with ==, so a difference is written as its negation. Only
    // non-start settings add a subtitle line.
    if (!(settings == StartSettings()))
        data.Subtitle += u"\n"_s + SettingsText(settings);
    data.Drained = report.Drained;
    if (report.Drained)
        data.Subtitle += u"\nEvery run drained the chamber: none in flight, shares of all particles made"_s;
    // Each row appends one entry to every vector, so the diameters, the four zone shares and the
    // ideal shares stay index-aligned for the plot.
    for (const auto& r : report.Rows) {
        data.DiameterUm.push_back(r.Physics.DiameterUm);
        for (int z = 0; z < ZoneCount; ++z)
            data.ZoneShare[z].push_back(r.FinishedPct(z));
        data.IdealShare.push_back(r.IdealPct);
    }
    // The cut size stays unset when the report has none, and it is converted from the report's own
    // unit to a diameter in micrometres.
    if (report.CutSize)
        data.CutSizeUm = PhysicsOf(*report.CutSize).DiameterUm;
    return data;
}

void WritePlot(OutputFile& file, const std::optional<QByteArray>& image)
{
    // A drawing that produced no bytes becomes an OutputError naming the target file.
    if (!image)
        throw OutputError{u"cannot write '%1': the image could not be drawn"_s.arg(file.Path())};
    file.Write(*image);
}

QString Execute(const QCommandLineParser& p)
{
    // Every option is read and checked before any run, so a bad value or plot name fails at once
    // instead of after a long series.
    const std::uint64_t runs = NumberOption(p, RunsOption(), 1, MaxRuns, DefaultRuns);
    const std::int64_t start = StartOf(p);
    const std::uint64_t passMs = PassMsOf(p);
    const auto jobs = static_cast<unsigned>(
        NumberOption(p, JobsOption(), 1, MaxJobs, std::min<std::uint64_t>(AvailableCores(), MaxJobs)));
    if (p.isSet(JsonOption()) && p.isSet(CsvOption()))
        throw BadInput{u"--json and --csv exclude each other: choose one"_s};
    std::optional<PlotFormat> format;
    std::optional<OutputFile> plotFile;
    if (p.isSet(PlotOption())) {
        const QString path = p.value(PlotOption());
        format = PlotFormatFor(path);
        if (!format)
            throw BadInput{u"invalid file name '%1' for --plot: it must end in .png or .svg"_s.arg(path)};
        // The plot file object is made only after its extension has chosen a format, which is why
        // `*format` can be used below without a check.
        plotFile.emplace(path);
    }

    const std::optional<Variation> vary = VariationOf(p);
    const StandSettings settings = ApplyOptions(p);
    // The last field records --drain, which changes only what happens after each run's last
    // particle.
    const Series series{runs, start, passMs, jobs, p.isSet(DrainOption())};
    const TableFormat table = p.isSet(JsonOption())  ? TableFormat::Json
                              : p.isSet(CsvOption()) ? TableFormat::Csv
                                                     : TableFormat::Text;
    // A variation sweep returns its own tables and plot, without the "Settings:" prefix or JSON
    // key added below.
    if (vary) {
        VaryOutput out = VaryEfficiency(*vary, series, table);
        if (plotFile)
            WritePlot(*plotFile, RenderVaryPlot(out.Plot, *format));
        return out.Tables;
    }

    const EfficiencyReport report = RunSeries(series);
    if (plotFile)
        WritePlot(*plotFile, RenderGradePlot(PlotData(report, settings), *format));
    // Other settings than the start settings are named; at the start
    // settings the output stays as it always was.
    const bool named = !(settings == StartSettings());
    switch (table) {
    case TableFormat::Json: {
        QJsonObject o = EfficiencyJsonObject(report);
        if (named)
            o.insert(u"settings"_s, SettingsJson(settings));
        return JsonText(o);
    }
    case TableFormat::Csv:
        return EfficiencyCsv(report);
    case TableFormat::Text:
        // Text leaves the switch so that its optional settings line can be put in front of the
        // table.
        break;
    }
    return (named ? u"Settings: %1\n"_s.arg(SettingsText(settings)) : QString()) + EfficiencyText(report);
}

} // namespace

Command EfficiencyCommand()
{
    // The placeholders are filled in order: %1 with RegimeThreshold, %2 with the micrometres per
    // size pixel, %3 with twice that. The criterion text is appended after the arguments are
    // filled. The option list puts the shared options first, then the settings options, then
    // --vary.
    return {u"efficiency"_s,
            u"grade efficiency by particle size over many runs"_s,
            u"efficiency [--runs N] [--start HH:MM:SS.mmm] [--pass-ms N] [--jobs N] [--liquid NAME] [--density KG_M3] "
            u"[--frequency HZ] [--max-diameter MM] [--flow MODEL] [--drag LAW] [--vary NAME=V1,V2,…] [--drain] "
            u"[--json|--csv] [--plot FILE]"_s,
            u"Full runs on the simulated clock; per particle diameter (0, %2, %3, … µm, in steps of %2 µm): the "
            u"settling velocity w (m/s, the model's own), Ar, Re = w·ρl·d/μ, the regime of the stand's law (Stokes "
            u"where Ar < %1), the particles made, the share (%) of them caught in each zone or still in flight at "
            u"the end, and the share of the finished particles (caught anywhere) caught in each zone, beside the "
            u"ideal chamber's share for hopper I and its cut size. The plot draws the finished shares. With --drain "
            u"every run empties the chamber without feeding after its last particle (the runs start as without it, "
            u"so they make the same particles): none is in flight, and the finished shares are the shares of all "
            u"particles of that diameter.\n"_s.arg(RegimeThreshold)
                    .arg(DiameterMicrometresPerSizePixel)
                    .arg(2 * DiameterMicrometresPerSizePixel) +
                IdealCriterionText(),
            QList<QCommandLineOption>{RunsOption(), StartOption(), PassMsOption(), JobsOption(), DrainOption(),
                                      JsonOption(), CsvOption(), PlotOption()} +
                SettingsOptions() + QList<QCommandLineOption>{VaryOption()},
            Execute};
}

} // namespace kvarnel::sim
