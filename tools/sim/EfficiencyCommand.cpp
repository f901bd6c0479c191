// SPDX-License-Identifier: GPL-3.0-or-later
// efficiency: grade efficiency by particle size over many runs.
#include "CommandSupport.h"
#include "EfficiencyTable.h"
#include "GradePlot.h"
#include "OutputFile.h"
#include "Progress.h"
#include "SettlingLaw.h"
#include "Workers.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

constexpr std::uint64_t DefaultRuns = 100;
constexpr std::uint64_t MaxRuns = 100000;
constexpr std::uint64_t MaxJobs = 256;

const QCommandLineOption& RunsOption()
{
    static const QCommandLineOption option(
        u"runs"_s,
        u"Number of full runs, 1..%1 (default %2); run k (from 0) starts at start + k × %3 × pass-ms."_s.arg(MaxRuns)
            .arg(DefaultRuns)
            .arg(RunPasses()),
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

GradePlotData PlotData(const EfficiencyReport& report)
{
    GradePlotData data;
    data.Subtitle = u"%1 simulated runs from %2 UTC, %3 ms per pass"_s.arg(report.Runs)
                        .arg(FormatTime(report.StartMs))
                        .arg(report.PassMs);
    for (const auto& r : report.Rows) {
        data.DiameterUm.push_back(r.Physics.DiameterUm);
        for (int z = 0; z < ZoneCount; ++z)
            data.ZoneShare[z].push_back(r.Pct(z));
        data.IdealShare.push_back(r.IdealPct);
    }
    if (report.CutSize)
        data.CutSizeUm = PhysicsOf(*report.CutSize).DiameterUm;
    return data;
}

QString Execute(const QCommandLineParser& p)
{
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
        plotFile.emplace(path);
    }

    SizeTallies tally;
    {
        Progress progress(u"runs"_s, runs);
        tally = TallyRuns(start, passMs, runs, jobs, [&](std::uint64_t done) { progress.Update(done); });
    }
    const EfficiencyReport report = MakeEfficiencyReport(runs, start, passMs, tally);

    if (plotFile) {
        const auto image = RenderGradePlot(PlotData(report), *format);
        if (!image)
            throw OutputError{u"cannot write '%1': the image could not be drawn"_s.arg(plotFile->Path())};
        plotFile->Write(*image);
    }
    if (p.isSet(JsonOption()))
        return EfficiencyJson(report);
    if (p.isSet(CsvOption()))
        return EfficiencyCsv(report);
    return EfficiencyText(report);
}

} // namespace

Command EfficiencyCommand()
{
    return {u"efficiency"_s,
            u"grade efficiency by particle size over many runs"_s,
            u"efficiency [--runs N] [--start HH:MM:SS.mmm] [--pass-ms N] [--jobs N] [--json|--csv] [--plot FILE]"_s,
            u"Full runs on the simulated clock; per Size 0..%1: diameter (µm), settling velocity w (m/s, the model's "
            u"own: DescentStep / %3), Ar, Re = w·ρl·d/μ, regime (Stokes where Ar < %2), particles made and the "
            u"share (%) caught in each zone or still in flight at the end, beside the ideal chamber's share for "
            u"hopper I and its cut size.\n"_s.arg(SizeRange - 1)
                    .arg(RegimeThreshold)
                    .arg(PixelsPerStepPerMetrePerSecond) +
                IdealCriterionText(),
            {RunsOption(), StartOption(), PassMsOption(), JobsOption(), JsonOption(), CsvOption(), PlotOption()},
            Execute};
}

} // namespace kvarnel::sim
