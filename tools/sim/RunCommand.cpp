// SPDX-License-Identifier: GPL-3.0-or-later
// run: one full run on a simulated clock.
#include "CommandSupport.h"
#include "OutputFile.h"
#include "SettingsOptions.h"
#include "SettlingLaw.h"
#include "SimCore.h"

#include <QJsonArray>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

const QCommandLineOption& ParticlesOption()
{
    static const QCommandLineOption option(
        u"particles"_s,
        u"Also write every particle of the run to FILE.csv, one row each: pass_made (0 for the opening pair), size "
        u"(px), entry_y (px), fate (zone 1..4, or in_flight), pass_caught, tested_x and tested_y (px, the position "
        u"the capturing step tested)."_s,
        u"FILE.csv"_s);
    return option;
}

QByteArray ParticlesCsv(const std::vector<ParticleRecord>& particles)
{
    QString csv = u"pass_made,size,entry_y,fate,pass_caught,tested_x,tested_y\n"_s;
    for (const auto& r : particles) {
        csv += u"%1,%2,%3,"_s.arg(r.PassMade).arg(r.Size).arg(r.EntryY);
        if (r.Zone == 0)
            csv += u"in_flight,,,\n"_s;
        else
            csv += u"%1,%2,%3,%4\n"_s.arg(r.Zone).arg(r.PassCaught).arg(r.TestedX).arg(r.TestedY);
    }
    return csv.toUtf8();
}

QString RunJson(const RunResult& run, std::int64_t start, std::uint64_t passMs)
{
    QJsonArray zones;
    for (int k = 1; k <= ZoneCount; ++k) {
        const ZoneResult& z = run.Zones[k - 1];
        QJsonArray classes;
        for (int c : z.Classes)
            classes.append(c);
        zones.append(QJsonObject{{u"zone"_s, k},
                                 {u"caught"_s, z.Caught},
                                 {u"mass"_s, static_cast<qint64>(z.Mass)},
                                 {u"mass_mg"_s, z.MassMg},
                                 {u"top"_s, z.Top},
                                 {u"height"_s, z.Height},
                                 {u"classes"_s, classes}});
    }
    return JsonText({{u"start"_s, FormatTime(start)},
                     {u"pass_ms"_s, static_cast<qint64>(passMs)},
                     {u"passes"_s, static_cast<qint64>(run.Passes)},
                     {u"made"_s, static_cast<qint64>(run.Made)},
                     {u"in_flight"_s, run.InFlight()},
                     {u"zones"_s, zones}});
}

QString RunText(const RunResult& run, std::int64_t start, std::uint64_t passMs)
{
    QString out = u"Run from %1 UTC, %2 ms per pass, %3 passes\n"_s.arg(FormatTime(start)).arg(passMs).arg(run.Passes);
    out += u"Particles made:               %1\n"_s.arg(run.Made, 5);
    out += u"In flight when the run ended: %1\n\n"_s.arg(run.InFlight(), 5);
    QList<Column> columns{{u"Zone"_s, 16, true}, {u"Caught"_s, 6},   {u"Mass [px]"_s, 9},
                          {u"Mass [mg]"_s, 9},   {u"Top [px]"_s, 8}, {u"Height [px]"_s, 11}};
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
    ApplyOptions(p);
    const std::int64_t start = StartOf(p);
    const std::uint64_t passMs = PassMsOf(p);
    std::optional<OutputFile> csvFile;
    if (p.isSet(ParticlesOption()))
        csvFile.emplace(p.value(ParticlesOption()));

    std::vector<ParticleRecord> particles;
    const RunResult run = SimulateRun(start, passMs, csvFile ? &particles : nullptr);
    if (csvFile)
        csvFile->Write(ParticlesCsv(particles));
    return p.isSet(JsonOption()) ? RunJson(run, start, passMs) : RunText(run, start, passMs);
}

} // namespace

Command RunCommand()
{
    return {u"run"_s,
            u"one full run on a simulated clock"_s,
            u"run [--start HH:MM:SS.mmm] [--pass-ms N] [--liquid NAME] [--density KG_M3] [--frequency HZ] "
            u"[--max-diameter MM] [--flow MODEL] [--drag LAW] [--json] [--particles FILE.csv]"_s,
            u"One full run (%1 passes at %2 Hz, passes × %2 / f at a slower pump, so that every run moves the same "
            u"liquid), without pause or frames, on a simulated UTC clock. Prints the particles made, those still "
            u"in flight when the run ended, and per zone (hoppers I to III, outlet) the particles caught, their "
            u"mass as the sediment counts it (sum of the sizes S, px) and in mg (diameter S × %3 µm), the "
            u"sediment Top and Height (px) and the caught particles by size class, labelled as on the result "
            u"chart."_s.arg(RunSteps + 1u)
                .arg(BaseFrequencyHz)
                .arg(DiameterMicrometresPerSizePixel),
            QList<QCommandLineOption>{StartOption(), PassMsOption(), JsonOption(), ParticlesOption()} +
                SettingsOptions(),
            Execute};
}

} // namespace kvarnel::sim
