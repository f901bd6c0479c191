// SPDX-License-Identifier: GPL-3.0-or-later
// run: one full run on a simulated clock.
#include "CommandSupport.h"
#include "OutputFile.h"
#include "RunDigest.h"
#include "SettingsOptions.h"
#include "SettlingLaw.h"
#include "SimCore.h"

#include <QJsonArray>

#include <optional>
#include <span>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

const QCommandLineOption& ParticlesOption()
{
    // Built once and returned by reference, so Execute asks the parser about the very object it
    // registered.
    static const QCommandLineOption option(
        u"particles"_s,
        u"Also write every particle of the run to FILE.csv, one row each: pass_made (0 for the opening pair), size "
        u"(px), entry_y (px), fate (zone 1..4, or in_flight), pass_caught, tested_x and tested_y (px, the position "
        u"the capturing step tested)."_s,
        u"FILE.csv"_s);
    return option;
}

const QCommandLineOption& PassDigestsOption()
{
    // Built once and returned by reference, like the particles option.
    static const QCommandLineOption option(
        u"pass-digests"_s,
        u"Also write to FILE one line per pass made, draining passes too: the pass (from 1) and the FNV-1a-64 digest "
        u"of every particle's X, Y, XPos, YPos and Size after the pass's steps and spawn, as 16 hexadecimal digits. "
        u"Another build of the model makes the same run when it gives the same lines."_s,
        u"FILE"_s);
    return option;
}

QByteArray PassDigestsText(const std::vector<std::uint64_t>& digests)
{
    QByteArray text;
    // Numbered from 1. Digests {a, b} give "1 <hex of a>\n2 <hex of b>\n"; no passes give an empty
    // file.
    for (std::size_t i = 0; i < digests.size(); ++i)
        text += QByteArray::number(static_cast<qulonglong>(i + 1)) + ' ' +
                QByteArray::fromStdString(DigestHex(digests[i])) + '\n';
    return text;
}

QByteArray ParticlesCsv(const std::vector<ParticleRecord>& particles)
{
    QString csv = u"pass_made,size,entry_y,fate,pass_caught,tested_x,tested_y\n"_s;
    for (const auto& r : particles) {
        csv += u"%1,%2,%3,"_s.arg(r.PassMade).arg(r.Size).arg(r.EntryY);
        // Zone 0 marks a particle still in flight. Its three empty fields keep every row at seven
        // columns, e.g. "3,4,120,in_flight,,,".
        if (r.Zone == 0)
            csv += u"in_flight,,,\n"_s;
        else
            csv += u"%1,%2,%3,%4\n"_s.arg(r.Zone).arg(r.PassCaught).arg(r.TestedX).arg(r.TestedY);
    }
    return csv.toUtf8();
}

// A missing value becomes JSON null, so the key is still present.
QJsonValue OptionalJson(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

QJsonArray JsonNumbers(const auto& values)
{
    QJsonArray array;
    for (auto v : values)
        array.append(static_cast<qint64>(v));
    return array;
}

/// Diameters in µm of Size 1 up to the run's largest, the laboratory's
/// classes.
std::vector<unsigned> DiametersUm(const RunResult& run)
{
    std::vector<unsigned> um;
    // Index 0 of MadeBySize counts zero-diameter particles and is skipped. With four entries the
    // result is 1, 2 and 3 times DiameterMicrometresPerSizePixel, aligned with made_by_diameter.
    for (unsigned s = 1; s < run.MadeBySize.size(); ++s)
        um.push_back(s * DiameterMicrometresPerSizePixel);
    return um;
}

QString RunJson(const RunResult& run, std::int64_t start, std::uint64_t passMs)
{
    QJsonArray zones;
    for (int k = 1; k <= ZoneCount; ++k) {
        // Zones are numbered 1..ZoneCount in the output but stored from index 0.
        const ZoneResult& z = run.Zones[k - 1];
        zones.append(QJsonObject{{u"zone"_s, k},
                                 {u"caught"_s, z.Caught},
                                 {u"mass"_s, static_cast<qint64>(z.Mass)},
                                 {u"mass_mg"_s, z.MassMg},
                                 {u"top"_s, z.Top},
                                 {u"height"_s, z.Height},
                                 {u"classes"_s, JsonNumbers(z.Classes)},
                                 {u"by_diameter"_s, JsonNumbers(z.ByDiameter)},
                                 {u"share_pct"_s, OptionalJson(run.SharePct(k))},
                                 {u"mass_share_pct"_s, OptionalJson(run.MassSharePct(k))}});
    }
    return JsonText({{u"start"_s, FormatTime(start)},
                     {u"pass_ms"_s, static_cast<qint64>(passMs)},
                     {u"passes"_s, static_cast<qint64>(run.Passes)},
                     {u"drain"_s, run.Drained},
                     {u"drain_passes"_s, static_cast<qint64>(run.DrainPasses)},
                     {u"made"_s, static_cast<qint64>(run.Made)},
                     {u"zero_diameter_made"_s, static_cast<qint64>(run.MadeBySize[0])},
                     {u"diameters_um"_s, JsonNumbers(DiametersUm(run))},
                     {u"made_by_diameter"_s, JsonNumbers(std::span(run.MadeBySize).subspan(1))},
                     {u"in_flight"_s, run.InFlight()},
                     {u"counted"_s, run.Counted()},
                     {u"ideal_cut_um"_s, OptionalJson(run.IdealCutUm)},
                     {u"run_cut_um"_s, OptionalJson(run.RunCutUm)},
                     {u"zones"_s, zones}});
}

// One decimal, e.g. 33.333 becomes "33.3"; a share that does not exist prints as "-".
QString Percent(const std::optional<double>& v) { return v ? QString::number(*v, 'f', 1) : u"-"_s; }

QString CutText(const std::optional<double>& um, const QString& none)
{
    // Rounded to whole micrometres, so 12.6 prints as "13 µm". `none` explains why there is no
    // value.
    return um ? u"%1 µm"_s.arg(*um, 0, 'f', 0) : none;
}

// The laboratory's way of counting: classes by diameter, particles of zero
// diameter in no class and no share, shares of every counted particle.
QString LaboratoryText(const RunResult& run, std::int64_t start, std::uint64_t passMs, const StandSettings& settings)
{
    QString out = u"Run from %1 UTC, %2 ms per pass, %3 passes"_s.arg(FormatTime(start)).arg(passMs).arg(run.Passes);
    if (run.Drained)
        out += u", then %1 passes draining without feeding"_s.arg(run.DrainPasses);
    out += u"\n"_s + Wrap(u"Settings: "_s + SettingsText(settings)) + u"\n"_s;
    out += u"Particles made:               %1\n"_s.arg(run.Made, 5);
    out += u"  of zero diameter:           %1 (in no class and no share)\n"_s.arg(run.MadeBySize[0], 5);
    out += u"In flight when the run ended: %1\n"_s.arg(run.InFlight(), 5);
    out += u"Counted (caught, d > 0):      %1\n\n"_s.arg(run.Counted(), 5);

    const QList<Column> zoneColumns{{u"Zone"_s, 16, true}, {u"Caught"_s, 6},    {u"Counted"_s, 7},
                                    {u"Share [%]"_s, 9},   {u"Mass [mg]"_s, 9}, {u"Mass share [%]"_s, 14},
                                    {u"Mass [px]"_s, 9},   {u"Top [px]"_s, 8},  {u"Height [px]"_s, 11}};
    out += TableHeader(zoneColumns);
    for (int k = 1; k <= ZoneCount; ++k) {
        const ZoneResult& z = run.Zones[k - 1];
        out += TableLine(zoneColumns,
                         {u"%1 %2"_s.arg(k).arg(ZoneInText(k)), QString::number(z.Caught), QString::number(z.Counted()),
                          Percent(run.SharePct(k)), QString::number(z.MassMg, 'f', 3), Percent(run.MassSharePct(k)),
                          QString::number(z.Mass), QString::number(z.Top), QString::number(z.Height)});
    }

    const QList<Column> sizeColumns{
        {u"d [µm]"_s, 6}, {u"Made"_s, 5},   {u"I"_s, 5},         {u"II"_s, 5},
        {u"III"_s, 5},    {u"Outlet"_s, 6}, {u"In flight"_s, 9}, {u"I of counted [%]"_s, 16}};
    qsizetype indent = 0;
    // The "Caught in" heading is indented by the first two columns' widths plus two characters
    // after each: 6 + 2 + 5 + 2 = 15.
    for (qsizetype i = 0; i < 2; ++i)
        indent += sizeColumns[i].Width + 2;
    out += u"\n"_s + QString(indent, u' ') + u"Caught in\n"_s + TableHeader(sizeColumns);
    for (unsigned s = 1; s < run.MadeBySize.size(); ++s) {
        QStringList cells{QString::number(s * DiameterMicrometresPerSizePixel), QString::number(run.MadeBySize[s])};
        int caught = 0;
        for (const ZoneResult& z : run.Zones) {
            // ByDiameter has no entry for size 0, so diameter s sits at index s - 1.
            cells << QString::number(z.ByDiameter[s - 1]);
            caught += z.ByDiameter[s - 1];
        }
        // Whatever of this diameter was made and caught in no zone is still in flight.
        cells << QString::number(static_cast<int>(run.MadeBySize[s]) - caught);
        // Hopper I's part of the caught particles of this diameter: 3 of 12 gives 25.0. A diameter
        // with nothing caught shows "-" instead of dividing by zero.
        cells << Percent(caught > 0 ? std::optional(100.0 * run.Zones[0].ByDiameter[s - 1] / caught) : std::nullopt);
        out += TableLine(sizeColumns, cells);
    }

    // Each cut size has its own fallback text, since the two are missing for different reasons.
    const QString idealCut =
        CutText(run.IdealCutUm, u"none (not even %1 µm settles onto wall 1 in time)"_s.arg(MaxCutDiameterUm));
    const QString runCut = CutText(run.RunCutUm, u"none (no diameter has half of its counted particles in hopper I)"_s);
    out += u"\n"_s + Wrap(u"Cut size of the ideal chamber, by its formula to 1 µm: %1"_s.arg(idealCut)) + u"\n"_s;
    out += Wrap(u"The run's own 50 % cut size of hopper I, interpolated between diameters: %1"_s.arg(runCut)) + u"\n"_s;
    out += u"\n"_s +
           Wrap(u"Counted: the particles caught anywhere with a diameter above zero; Share and Mass share are each "
                u"zone's part of them by number and by mass. Particles of zero diameter weigh nothing and belong to "
                u"no diameter; particles still in flight are in no zone. Mass [mg]: Σ ρp·π·d³/6 with d = Size × %1 "
                u"µm. Mass [px]: the sum of the Size of the particles caught, which sets the sediment's height; Top "
                u"and Height: the hopper's sediment surface and height. I of counted: the share of the counted "
                u"particles of that diameter caught in hopper I, from which the run's cut size is read."_s.arg(
                    DiameterMicrometresPerSizePixel)) +
           u"\n"_s;
    return out;
}

QString RunText(const RunResult& run, std::int64_t start, std::uint64_t passMs)
{
    QString out = u"Run from %1 UTC, %2 ms per pass, %3 passes\n"_s.arg(FormatTime(start)).arg(passMs).arg(run.Passes);
    out += u"Particles made:               %1\n"_s.arg(run.Made, 5);
    out += u"In flight when the run ended: %1\n\n"_s.arg(run.InFlight(), 5);
    QList<Column> columns{{u"Zone"_s, 16, true}, {u"Caught"_s, 6},   {u"Mass [px]"_s, 9},
                          {u"Mass [mg]"_s, 9},   {u"Top [px]"_s, 8}, {u"Height [px]"_s, 11}};
    // Taken before the class columns are appended, so the next loop sums only the six zone
    // columns.
    const qsizetype zoneColumns = columns.size();
    for (unsigned c = 0; c < SizeClassCount(); ++c)
        columns.append({QString::fromStdString(SizeClassLabel(c)), 4});
    // A heading over the class columns only.
    qsizetype indent = 0;
    for (qsizetype i = 0; i < zoneColumns; ++i)
        indent += columns[i].Width + 2;
    out += QString(indent, u' ') + u"Caught by size class (chart label)\n"_s;
    out += TableHeader(columns);
    for (int k = 1; k <= ZoneCount; ++k) {
        const ZoneResult& z = run.Zones[k - 1];
        QStringList cells{u"%1 %2"_s.arg(k).arg(ZoneInText(k)), QString::number(z.Caught), QString::number(z.Mass),
                          QString::number(z.MassMg, 'f', 3),    QString::number(z.Top),    QString::number(z.Height)};
        // One cell per entry of z.Classes, following the columns added from SizeClassCount().
        for (int c : z.Classes)
            cells << QString::number(c);
        out += TableLine(columns, cells);
    }
    out += u"\nMass [px]: the sum of the Size of the particles caught, which sets the sediment's height. Mass [mg]: "
           u"their real mass, Σ ρp·π·d³/6 with d = Size × %1 µm. Top and Height: the hopper's sediment surface "
           u"and height.\n"_s.arg(DiameterMicrometresPerSizePixel);
    return out;
}

QString Execute(const QCommandLineParser& p)
{
    const StandSettings settings = ApplyOptions(p);
    const bool drain = p.isSet(DrainOption());
    const std::int64_t start = StartOf(p);
    const std::uint64_t passMs = PassMsOf(p);
    std::optional<OutputFile> csvFile;
    // Both output files are opened before the simulation, so a path that cannot be written fails
    // before any run time is spent.
    if (p.isSet(ParticlesOption()))
        csvFile.emplace(p.value(ParticlesOption()));

    std::optional<OutputFile> digestFile;
    if (p.isSet(PassDigestsOption()))
        digestFile.emplace(p.value(PassDigestsOption()));

    std::vector<ParticleRecord> particles;
    std::vector<std::uint64_t> digests;
    // The particle and digest vectors are filled only when their file was asked for; otherwise
    // null tells SimulateRun not to collect them.
    const RunResult run =
        SimulateRun(start, passMs, csvFile ? &particles : nullptr, drain, digestFile ? &digests : nullptr);
    // The files are written before any text is returned. A failed write throws OutputError, so no
    // result is printed.
    if (csvFile)
        csvFile->Write(ParticlesCsv(particles));
    if (digestFile)
        digestFile->Write(PassDigestsText(digests));
    // JSON takes precedence over both tables and always carries the laboratory's fields too.
    if (p.isSet(JsonOption()))
        return RunJson(run, start, passMs);
    // Without the laboratory's options the table stays the chart's.
    if (drain || AnySettingGiven(p))
        return LaboratoryText(run, start, passMs, settings);
    return RunText(run, start, passMs);
}

} // namespace

Command RunCommand()
{
    // The description's placeholders take, in order, the full run's pass count, the base
    // frequency, one size pixel's diameter and twice it, the second diameter class.
    return {u"run"_s,
            u"one full run on a simulated clock"_s,
            u"run [--start HH:MM:SS.mmm] [--pass-ms N] [--liquid NAME] [--density KG_M3] [--frequency HZ] "
            u"[--max-diameter MM] [--flow MODEL] [--drag LAW] [--drain] [--json] [--particles FILE.csv] "
            u"[--pass-digests FILE]"_s,
            u"One full run (%1 passes at %2 Hz, passes × %2 / f at a slower pump, so that every run moves the same "
            u"liquid), without pause or frames, on a simulated UTC clock; with --drain it goes on without feeding "
            u"until the chamber is empty. Prints the passes (and those made while draining), the particles made, "
            u"those still in flight when the run ended, and per zone (hoppers I to III, outlet) the particles "
            u"caught, their mass as the sediment counts it (sum of the sizes S, px) and in mg (diameter S × %3 "
            u"µm), the sediment Top and Height (px) and the caught particles by size class, labelled as on the "
            u"result chart.\n"
            u"With --drain or any setting option the table follows the laboratory instead: the caught particles "
            u"by diameter (%3, %4, … µm up to the largest), particles of zero diameter made (in no class and no "
            u"share), each zone's share of all counted particles (caught anywhere, diameter above zero) by number "
            u"and by mass, the ideal chamber's cut size by its formula to 1 µm and the run's own 50 % cut size of "
            u"hopper I, interpolated between diameters. The JSON always holds both: classes and by_diameter, "
            u"diameters_um, made_by_diameter, zero_diameter_made, counted, share_pct, mass_share_pct, drain, "
            u"drain_passes, ideal_cut_um and run_cut_um (null when there is none)."_s.arg(RunSteps + 1u)
                .arg(BaseFrequencyHz)
                .arg(DiameterMicrometresPerSizePixel)
                .arg(2 * DiameterMicrometresPerSizePixel),
            QList<QCommandLineOption>{StartOption(), PassMsOption(), DrainOption(), JsonOption(), ParticlesOption(),
                                      PassDigestsOption()} +
                SettingsOptions(),
            Execute};
}

} // namespace kvarnel::sim
