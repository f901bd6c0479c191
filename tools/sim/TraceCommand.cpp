// SPDX-License-Identifier: GPL-3.0-or-later
// trace: one particle alone in the chamber, step by step.
#include "CommandSupport.h"
#include "ParticleStep.h"
#include "SettingsOptions.h"
#include "SettlingLaw.h"
#include "Trace.h"

#include <QJsonArray>

#include <vector>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

// Step limit handed to TraceLoneParticle. A particle still uncaught after this many steps makes
// the text end with "Not caught within 10000 steps" and leaves the JSON "caught" null.
constexpr unsigned MaxTraceSteps = 10000;
// Highest entry height --y accepts; RequiredNumber rejects anything outside 0..MaxEntryY. The help
// names the narrower InletTop..InletBottom() band that a run's particles use, so a Y outside it
// traces a particle no run makes.
constexpr std::uint64_t MaxEntryY = 300;

const QCommandLineOption& SizeOption()
{
    // A function-local static, built once on first call, so Execute parses the same option object
    // that TraceCommand lists in the help. The help shows the real diameter range, (SizeRange − 1)
    // × DiameterMicrometresPerSizePixel.
    static const QCommandLineOption option(
        u"size"_s,
        u"The particle's size S, 0..%1: its diameter is S × %2 µm (0..%3 µm); the chamber draws it S pixels "
        u"wide."_s.arg(SizeRange - 1)
            .arg(DiameterMicrometresPerSizePixel)
            .arg((SizeRange - 1) * DiameterMicrometresPerSizePixel),
        u"S"_s);
    return option;
}

const QCommandLineOption& EntryYOption()
{
    static const QCommandLineOption option(
        u"y"_s,
        u"Entry height Y in pixels of the chamber picture, 0..%1, counted downward: the particle's upper edge "
        u"(particles of a run enter at %2..%3)."_s.arg(MaxEntryY)
            .arg(InletTop)
            .arg(InletBottom()),
        u"Y"_s);
    return option;
}

/// Which test caught the particle: partition tests come before the hopper
/// tests, so a tested position inside partition k's window was caught by
/// that wall, any other capture into zone k by hopper k's sediment.
QString CaptureSite(const TraceCapture& c, unsigned size)
{
    // Zone ZoneCount is the outlet, which has neither a partition nor a hopper, so no window test
    // is made.
    if (c.Zone == ZoneCount)
        return u"the outlet"_s;
    const int k = c.Zone;
    // Repeats the partition window test at the position the capturing step tested, with the flow
    // carry the trace used. Since ApplyOptions has already run, a --flow or --frequency option
    // counts here too.
    const bool partition =
        InPartitionWindow(Partitions[k], c.X, c.Y, static_cast<int>(size), FlowCarry(RunFlowSpeed(FlowSpeed)));
    // Zones are numbered from 1 and ZoneShort from 0, hence k − 1.
    return partition ? u"partition %1"_s.arg(k) : u"the sediment of hopper %1"_s.arg(ZoneShort[k - 1]);
}

// JSON form: every step with its whole-pixel and exact position, then the capture. Unsigned values
// go through qint64 because QJsonValue takes signed integers.
QString TraceJson(unsigned size, unsigned y, const std::vector<TraceStep>& steps,
                  const std::optional<TraceCapture>& capture)
{
    QJsonArray list;
    for (const auto& s : steps)
        list.append(QJsonObject{{u"step"_s, static_cast<qint64>(s.Step)},
                                {u"x"_s, s.X},
                                {u"y"_s, s.Y},
                                {u"xpos"_s, FloatForJson(s.XPos)},
                                {u"ypos"_s, FloatForJson(s.YPos)}});
    // A default QJsonValue is Null, so an uncaught particle shows "caught": null.
    QJsonValue caught;
    if (capture)
        caught = QJsonObject{{u"zone"_s, capture->Zone},
                             {u"step"_s, static_cast<qint64>(capture->Step)},
                             {u"x"_s, capture->X},
                             {u"y"_s, capture->Y}};
    return JsonText({{u"size"_s, static_cast<qint64>(size)},
                     {u"y"_s, static_cast<qint64>(y)},
                     {u"steps"_s, list},
                     {u"caught"_s, caught}});
}

QString TraceText(unsigned size, unsigned y, const std::vector<TraceStep>& steps,
                  const std::optional<TraceCapture>& capture)
{
    // The flow is read after ApplyOptions, so the header shows the flow of this trace's settings
    // and not the default one.
    QString out =
        u"One particle of Size %1 px entering at X %2, Y %3 px; flow %4 px/step; every hopper empty\n\n"_s.arg(size)
            .arg(InletX)
            .arg(y)
            .arg(static_cast<double>(RunFlowSpeed(FlowSpeed)));
    const QList<Column> columns{
        {u"Step"_s, 5}, {u"X [px]"_s, 6}, {u"Y [px]"_s, 6}, {u"XPos [px]"_s, 12}, {u"YPos [px]"_s, 12}};
    out += TableHeader(columns);
    for (const auto& s : steps)
        out += TableLine(columns, {QString::number(s.Step), QString::number(s.X), QString::number(s.Y),
                                   QString::number(static_cast<double>(s.XPos), 'g', 9),
                                   QString::number(static_cast<double>(s.YPos), 'g', 9)});
    out += u'\n';
    if (!capture)
        return out + u"Not caught within %1 steps\n"_s.arg(MaxTraceSteps);
    // The position reported is the one the capturing step tested, which can differ from the
    // particle's last listed position.
    return out + u"Caught by %1 into zone %2 (%3) on step %4 at X %5, Y %6 px (the position the capturing step "
                 u"tested)\n"_s.arg(CaptureSite(*capture, size))
                     .arg(capture->Zone)
                     .arg(ZoneInText(capture->Zone))
                     .arg(capture->Step)
                     .arg(capture->X)
                     .arg(capture->Y);
}

QString Execute(const QCommandLineParser& p)
{
    // ApplyOptions must run first: the settings options change the model before the trace, and
    // they change the flow the output prints.
    ApplyOptions(p);
    const auto size = static_cast<unsigned>(RequiredNumber(p, SizeOption(), 0, SizeRange - 1u));
    const auto y = static_cast<unsigned>(RequiredNumber(p, EntryYOption(), 0, MaxEntryY));
    std::vector<TraceStep> steps;
    // The callback collects each step that catches nothing, in order. The capture itself comes
    // back separately, empty when MaxTraceSteps passed without one.
    const auto capture = TraceLoneParticle(size, y, MaxTraceSteps, [&](const TraceStep& s) { steps.push_back(s); });
    return p.isSet(JsonOption()) ? TraceJson(size, y, steps, capture) : TraceText(size, y, steps, capture);
}

} // namespace

Command TraceCommand()
{
    // QString::arg fills the lowest-numbered placeholder left, so the chained calls put InletX in
    // %1, the flow in %2, MaxTraceSteps in %3, the start pump frequency in %4 and the µm per Size
    // pixel in %5. The flow is read when the command is built, at whatever settings hold then.
    return {u"trace"_s,
            u"one particle alone in the chamber, step by step"_s,
            u"trace --size S -y Y [--liquid NAME] [--density KG_M3] [--frequency HZ] [--max-diameter MM] "
            u"[--flow MODEL] [--drag LAW] [--json]"_s,
            u"Follows one particle of size S (diameter S × %5 µm) that enters the chamber at X %1, Y Y alone, "
            u"with the run's flow (%2 px per step at %4 Hz, in proportion to the pump frequency) and every hopper "
            u"empty, until it is caught (at most %3 steps). Prints its position after every step that catches "
            u"nothing (whole pixels, then the exact position), then where it was caught: zone, step and the "
            u"position the capturing step tested. Positions are pixels of the chamber picture, x to the right "
            u"from the inlet, y downward."_s.arg(InletX)
                .arg(static_cast<double>(RunFlowSpeed(FlowSpeed)))
                .arg(MaxTraceSteps)
                .arg(StartSettings().pumpFrequency)
                .arg(DiameterMicrometresPerSizePixel),
            QList<QCommandLineOption>{SizeOption(), EntryYOption(), JsonOption()} + SettingsOptions(),
            Execute};
}

} // namespace kvarnel::sim
