/*
 * Runs the settling-chamber model from the command line and formats its results for stdout.
 * RunCommandLine resets the model, and Dispatch picks one of three commands (trace, run,
 * efficiency) from the Commands table. It builds a QCommandLineParser holding that command's
 * options and calls the command's Execute. Each command reads its options through NumberOption,
 * RequiredNumber and StartOf, calls a simulation entry point, and returns a text table, JSON or
 * CSV. Optional output files are opened through OutputFile before the simulation starts. Any
 * BadInput thrown on the way becomes exit code ExitBadInput with one stderr line, and any other
 * std::exception becomes ExitFailure.
 */
#include "SimCommands.h"

#include "GradePlot.h"
#include "ModelState.h"
#include "SettlingLaw.h"
#include "SimCore.h"
#include "Trace.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <functional>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

// Passed to the parser as its program-name argument, and used as the prefix of every stderr line
// and in the usage text.
const QString Program = u"kvarnel-sim"_s;

// Upper limit on the steps the trace command simulates; it is also printed when the particle is
// still not caught.
constexpr unsigned MaxTraceSteps = 10000;
// Appears only as text, in the trace heading and the ideal-criterion text; TraceLoneParticle is
// not given it here.
constexpr unsigned TraceEntryX = 8;
// Inclusive upper bound for --size; the lower bound of 0 is passed at the call site.
constexpr std::uint64_t MaxSize = 14;
constexpr std::uint64_t MaxEntryY = 300;
constexpr std::uint64_t DefaultPassMs = 5;
// Upper bound for --pass-ms, derived from the model's day length.
constexpr std::uint64_t MaxPassMs = static_cast<std::uint64_t>(MsPerDay);
constexpr std::uint64_t DefaultRuns = 100;
constexpr std::uint64_t MaxRuns = 100000;

/// Bad command line or unwritable output: one line on stderr, exit 2.
struct BadInput {
    // Printed after "kvarnel-sim: " as the whole stderr line, so it must hold no line breaks
    // (Dispatch flattens parser errors for this reason).
    QString Message;
};

// Indexed by zone − 1 for zones 1..ZoneCount; the last entry is the outlet.
const QString ZoneNames[ZoneCount] = {u"hopper I"_s, u"hopper II"_s, u"hopper III"_s, u"outlet"_s};
// Short hopper names that CaptureSite uses as ZoneShort[k − 1]; only the hopper entries are read
// there, because the outlet returns earlier.
const QString ZoneShort[ZoneCount] = {u"I"_s, u"II"_s, u"III"_s, u"outlet"_s};
/// The result chart's labels of size classes 0..8.
const QString ClassLabels[ChartClasses] = {u"<4"_s, u"4"_s,  u"8"_s,  u"12"_s, u"16"_s,
                                           u"20"_s, u"24"_s, u"28"_s, u"32"_s};

// ---- Options ---------------------------------------------------------------------------------
const QCommandLineOption HelpOption({u"h"_s, u"help"_s}, u"Show this help."_s);
// Each option is shared by any command that lists it in the Commands table; error messages name it
// by names().constLast(), its long name.
const QCommandLineOption SizeOption(u"size"_s, u"Size of the particle in pixels, 0..14 (80 µm of diameter per pixel)."_s,
                                    u"S"_s);
const QCommandLineOption EntryYOption(u"y"_s,
                                      u"Entry Y in pixels, 0..300: the particle's upper edge (the inlet band is "
                                      u"60..89)."_s,
                                      u"Y"_s);
const QCommandLineOption JsonOption(u"json"_s, u"Write JSON instead of a table."_s);
const QCommandLineOption CsvOption(u"csv"_s, u"Write the table as CSV."_s);
// Parsed and range-checked by StartOf rather than NumberOption.
const QCommandLineOption StartOption(u"start"_s,
                                     u"UTC time of day HH:MM:SS.mmm of the run's opening pair (default: the current "
                                     u"UTC time). The particle added at the end of pass i is made at start + i × "
                                     u"pass-ms, wrapping at 24:00."_s,
                                     u"HH:MM:SS.mmm"_s);
const QCommandLineOption PassMsOption(u"pass-ms"_s,
                                      u"Simulated milliseconds per pass, 0..86400000 (default 5)."_s, u"N"_s);
// The file is opened before the run and committed only after the CSV is written; see OutputFile.
const QCommandLineOption ParticlesOption(
    u"particles"_s,
    u"Also write every particle of the run to FILE.csv, one row each: pass_made (0 for the opening pair), size "
    u"(px), entry_y (px), fate (zone 1..4, or in_flight), pass_caught, tested_x and tested_y (px, the position "
    u"the capturing step tested)."_s,
    u"FILE.csv"_s);
const QCommandLineOption RunsOption(u"runs"_s,
                                    u"Number of full runs, 1..100000 (default 100); run k (from 0) starts at start + "
                                    u"k × 1501 × pass-ms."_s,
                                    u"N"_s);
const QCommandLineOption PlotOption(u"plot"_s,
                                    u"Also draw the grade-efficiency curves to FILE, a PNG or SVG image of 1200 × 800 "
                                    u"px chosen by the extension (.png or .svg)."_s,
                                    u"FILE"_s);

// One entry of the command table: Usage and Description feed HelpFor, Options is what that
// command's parser accepts besides --help, and Execute returns the whole stdout text or throws
// BadInput.
struct Command {
    QString Name;
    QString Summary;
    QString Usage;
    QString Description;
    QList<QCommandLineOption> Options;
    std::function<QString(const QCommandLineParser&)> Execute;
};

/// Fills lines to `width` columns, keeping the given line breaks.
QString Wrap(const QString& text, qsizetype width = 79)
{
    // Greedy wrap. Each '\n' paragraph is wrapped on its own, so blank lines survive as empty
    // lines. Runs of spaces collapse because of SkipEmptyParts. Example with width 10 and "aaa bbb
    // ccc": "aaa bbb" is 7 wide, and adding " ccc" would make 11, so ccc starts a new line.
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            // Testing !line.isEmpty() keeps a word longer than width from emitting an empty line
            // first; such a word simply sits alone on an over-long line.
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines << line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : u" "_s) + word;
        }
        lines << line;
    }
    return lines.join(u'\n');
}

// Built from the model's constants at each call, so the text follows them. The last inlet value is
// InletTop + InletBand − 1 because the band counts its top row.
QString IdealCriterionText()
{
    return u"Ideal chamber (hopper I): plug flow at %1 px/step from X %2, entry Y uniform over the 30 values "
           u"%3..%4, settling at DescentStep(Size) px/step for the %5 steps from x %6 to partition 1 at x %7; an "
           u"entry counts as caught when Y + DescentStep × %5 ≥ %8 (it passes under the top of partition 1, which "
           u"stops it). Cut "
           u"size: the smallest Size it catches completely."_s.arg(IdealFlowSpeed)
        .arg(TraceEntryX)
        .arg(InletTop)
        .arg(InletTop + InletBand - 1)
        .arg(IdealStepsAvailable())
        .arg(IdealSettleFromX)
        .arg(IdealPartitionX)
        .arg(IdealBarrierY);
}

QString HelpFor(const Command& c)
{
    // A throwaway parser holding the same options as the command's real parser, used only to
    // borrow Qt's formatted option list.
    QCommandLineParser p;
    for (const auto& o : c.Options)
        p.addOption(o);
    p.addOption(HelpOption);
    // The parser's own usage line does not know the command; keep only its
    // option list.
    QString options = p.helpText();
    // Cuts at "Options:", which drops the parser's usage line naming only the program.
    options = options.mid(options.indexOf(u"Options:"_s));
    return u"Usage: %1 %2\n\n%3\n\n%4"_s.arg(Program, c.Usage, Wrap(c.Description), options);
}

// ---- Values --------------------------------------------------------------------------------
std::uint64_t NumberOption(const QCommandLineParser& p, const QCommandLineOption& option, std::uint64_t low,
                           std::uint64_t high, std::uint64_t fallback)
{
    // Long name for messages. Only HelpOption has two names, and its short one comes first.
    const QString name = option.names().constLast();
    // An absent option returns the fallback unchecked, so callers' defaults must already lie in
    // range.
    if (!p.isSet(option))
        return fallback;
    const QString text = p.value(option);
    // Only plain digits pass, so signs, spaces and empty text are refused before conversion;
    // toULongLong can then fail only on a value too big for 64 bits.
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    bool ok = digits.match(text).hasMatch();
    const std::uint64_t n = ok ? text.toULongLong(&ok) : 0;
    // Example: --size 15 with high 14 throws "invalid value '15' for --size: expected a whole
    // number from 0 to 14"; the bounds are inclusive.
    if (!ok || n < low || n > high)
        throw BadInput{u"invalid value '%1' for --%2: expected a whole number from %3 to %4"_s.arg(text, name)
                           .arg(low)
                           .arg(high)};
    return n;
}

// Gives a "missing option" message of its own; the fallback 0 passed below is never used, because
// presence was checked first.
std::uint64_t RequiredNumber(const QCommandLineParser& p, const QCommandLineOption& option, std::uint64_t low,
                             std::uint64_t high)
{
    if (!p.isSet(option))
        throw BadInput{u"missing option --%1"_s.arg(option.names().constLast())};
    return NumberOption(p, option, low, high, 0);
}

// Zero-pads each field to two digits, and to three for milliseconds: hour 1, minute 2, second 3
// and millisecond 4 give 01:02:03.004.
QString FormatTime(std::int64_t ms)
{
    const TimeOfDay t = TimeOfDayFromMs(ms);
    return u"%1:%2:%3.%4"_s.arg(t.Hour, 2, 10, QChar(u'0'))
        .arg(t.Minute, 2, 10, QChar(u'0'))
        .arg(t.Second, 2, 10, QChar(u'0'))
        .arg(t.Millisecond, 3, 10, QChar(u'0'));
}

// Without --start it reads the real UTC clock at call time. Each command calls this once and
// reuses the value, so the printed start is the one simulated.
std::int64_t StartOf(const QCommandLineParser& p)
{
    if (!p.isSet(StartOption))
        return MsOfDay(RealUtcTimeOfDay());
    const QString text = p.value(StartOption);
    // Exactly two digits per field and three for milliseconds, so the millisecond part never
    // exceeds 999 and needs no range check.
    static const QRegularExpression form(u"^([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{3})$"_s);
    const auto m = form.match(text);
    if (m.hasMatch()) {
        const TimeOfDay t{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
        // Rejects hours 24..99 and minutes or seconds 60..99: 24:00:00.000 and 12:60:00.000 both
        // reach the throw below.
        if (t.Hour < 24 && t.Minute < 60 && t.Second < 60)
            return MsOfDay(t);
    }
    throw BadInput{
        u"invalid time '%1' for --start: expected HH:MM:SS.mmm from 00:00:00.000 to 23:59:59.999"_s.arg(text)};
}

/// 9 significant digits: enough for the value to read back as the same
/// 32-bit float, and what the JSON writer then prints.
double FloatForJson(float f) { return QString::number(static_cast<double>(f), 'g', 9).toDouble(); }

// Compact JSON, with the newline the text outputs also end with.
QString JsonText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + u'\n'; }

// ---- Output files --------------------------------------------------------------------------
// Opened before the work so that a bad path fails at once; the file appears
// only once Commit succeeds, and an abandoned one leaves nothing behind.
class OutputFile {
public:
    // An unopenable path throws from the constructor, so an OutputFile that exists always holds an
    // open file.
    explicit OutputFile(const QString& path) : file_(path)
    {
        if (!file_.open(QIODevice::WriteOnly))
            throw BadInput{Reason()};
    }
    // Writers such as RenderGradePlot and RunCommand write through this device until Commit.
    QSaveFile& Device() { return file_; }
    // QSaveFile's commit moves the written data into place; its failure becomes BadInput like any
    // other unwritable output.
    void Commit()
    {
        if (!file_.commit())
            throw BadInput{Reason()};
    }

private:
    // Error text used for both open and commit failures: the file name plus Qt's error string.
    QString Reason() const { return u"cannot write '%1': %2"_s.arg(file_.fileName(), file_.errorString()); }
    QSaveFile file_;
};

// ---- Tables --------------------------------------------------------------------------------
struct Column {
    QString Header;
    // Minimum width only: the justify calls pad but do not truncate, so a longer cell shifts the
    // later columns to the right.
    int Width;
    // Left-aligns the cell, as for the zone names and regime text; otherwise numbers are
    // right-aligned.
    bool Left = false;
};

// Joins cells with two spaces, padded to each column's width. cells must hold at least
// columns.size() entries, since it is indexed by column.
QString TableLine(const QList<Column>& columns, const QStringList& cells)
{
    QString line;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i)
            line += u"  "_s;
        const Column& c = columns[i];
        line += c.Left ? cells[i].leftJustified(c.Width) : cells[i].rightJustified(c.Width);
    }
    // Trailing blanks from a padded last cell or empty cells are removed, so no line ends in
    // spaces.
    while (line.endsWith(u' '))
        line.chop(1);
    return line + u'\n';
}

QString TableHeader(const QList<Column>& columns)
{
    QStringList headers;
    for (const auto& c : columns)
        headers << c.Header;
    // Headers go through the same padding as data rows, so each heading lines up with its column.
    return TableLine(columns, headers);
}

// ---- trace ---------------------------------------------------------------------------------
/// Which test caught the particle: partition tests come before the hopper
/// tests, so a tested position inside partition k's window was caught by
/// that wall, any other capture into zone k by hopper k's sediment.
QString CaptureSite(const TraceCapture& c, unsigned size)
{
    // Zone ZoneCount is the outlet, which has no partition or sediment to tell apart.
    if (c.Zone == ZoneCount)
        return u"the outlet"_s;
    const int k = c.Zone;
    const int s = static_cast<int>(size);
    // The flow's horizontal movement per step, rounded to whole pixels, which widens the partition
    // window on its upstream side.
    const int carry = static_cast<int>(std::lrint(static_cast<float>(FlowSpeed) / SpeedDivisor));
    const int x = c.X, y = c.Y;
    // The window is y at or past the partition's Top, with x from X − s − carry + 5 up to X + 17 +
    // s/2. Doubling both sides keeps the half size exact without integer division. Example with s
    // = 5: 2x ≤ 2(X + 17) + 5 allows x up to X + 19.
    const bool partition = y >= Partitions[k].Top && x >= Partitions[k].X - s - carry + 5 &&
                           2 * x <= 2 * (Partitions[k].X + 17) + s;
    // Zones 1..3 are hoppers, so ZoneShort[k − 1] names the hopper whose sediment caught it.
    return partition ? u"partition %1"_s.arg(k) : u"the sediment of hopper %1"_s.arg(ZoneShort[k - 1]);
}

QString TraceCommand(const QCommandLineParser& p)
{
    // Both options are required and checked before any simulation; a missing or out-of-range value
    // throws BadInput.
    const auto size = static_cast<unsigned>(RequiredNumber(p, SizeOption, 0, MaxSize));
    const auto y = static_cast<unsigned>(RequiredNumber(p, EntryYOption, 0, MaxEntryY));
    std::vector<TraceStep> steps;
    // The callback gathers the steps in order; capture is empty when nothing caught the particle
    // within MaxTraceSteps.
    const auto capture = TraceLoneParticle(size, y, MaxTraceSteps, [&](const TraceStep& s) { steps.push_back(s); });

    if (p.isSet(JsonOption)) {
        QJsonArray list;
        for (const auto& s : steps)
            list.append(QJsonObject{{u"step"_s, static_cast<qint64>(s.Step)},
                                    {u"x"_s, s.X},
                                    {u"y"_s, s.Y},
                                    {u"xpos"_s, FloatForJson(s.XPos)},
                                    {u"ypos"_s, FloatForJson(s.YPos)}});
        // A default-constructed QJsonValue is null, so "caught" is null for an uncaught particle.
        QJsonValue caught;
        if (capture)
            caught = QJsonObject{{u"zone"_s, capture->Zone},
                                 {u"step"_s, static_cast<qint64>(capture->Step)},
                                 {u"x"_s, capture->X},
                                 {u"y"_s, capture->Y}};
        // The unsigned values are widened to qint64 to fit QJsonValue's integer constructor.
        return JsonText({{u"size"_s, static_cast<qint64>(size)},
                         {u"y"_s, static_cast<qint64>(y)},
                         {u"steps"_s, list},
                         {u"caught"_s, caught}});
    }

    QString out = u"One particle of Size %1 px entering at X %2, Y %3 px; flow %4 px/step; every hopper empty\n\n"_s
                      .arg(size)
                      .arg(TraceEntryX)
                      .arg(y)
                      .arg(static_cast<double>(FlowSpeed) / SpeedDivisor);
    const QList<Column> columns{{u"Step"_s, 5}, {u"X [px]"_s, 6}, {u"Y [px]"_s, 6},
                                {u"XPos [px]"_s, 12}, {u"YPos [px]"_s, 12}};
    out += TableHeader(columns);
    for (const auto& s : steps)
        out += TableLine(columns, {QString::number(s.Step), QString::number(s.X), QString::number(s.Y),
                                   QString::number(static_cast<double>(s.XPos), 'g', 9),
                                   QString::number(static_cast<double>(s.YPos), 'g', 9)});
    out += u'\n';
    // Zone is 1-based, hence ZoneNames[Zone − 1]; the printed X and Y are the tested position, not
    // the rounded one after the step.
    if (capture)
        out += u"Caught by %1 into zone %2 (%3) on step %4 at X %5, Y %6 px (the position the capturing step "
               u"tested)\n"_s.arg(CaptureSite(*capture, size))
                   .arg(capture->Zone)
                   .arg(ZoneNames[capture->Zone - 1])
                   .arg(capture->Step)
                   .arg(capture->X)
                   .arg(capture->Y);
    else
        out += u"Not caught within %1 steps\n"_s.arg(MaxTraceSteps);
    return out;
}

// ---- run -----------------------------------------------------------------------------------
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

QString RunCommand(const QCommandLineParser& p)
{
    const std::int64_t start = StartOf(p);
    // The simulated milliseconds per pass, 0 allowed, default 5.
    const std::uint64_t passMs = NumberOption(p, PassMsOption, 0, MaxPassMs, DefaultPassMs);
    // Opened before the simulation, so a bad --particles path fails before the run is spent.
    std::optional<OutputFile> csvFile;
    if (p.isSet(ParticlesOption))
        csvFile.emplace(p.value(ParticlesOption));

    std::vector<ParticleRecord> particles;
    // Records are collected only when a CSV was asked for; nullptr leaves SimulateRun without a
    // particle observer.
    const RunResult run = SimulateRun(start, passMs, csvFile ? &particles : nullptr);
    if (csvFile) {
        // Commit follows the write, so the CSV file appears only after all rows are written and
        // before any stdout output is built.
        csvFile->Device().write(ParticlesCsv(particles));
        csvFile->Commit();
    }

    if (p.isSet(JsonOption)) {
        QJsonArray zones;
        // Zones are numbered 1..ZoneCount in the output, while run.Zones is 0-based.
        for (int k = 1; k <= ZoneCount; ++k) {
            const ZoneResult& z = run.Zones[k - 1];
            QJsonArray classes;
            for (int c : z.Classes)
                classes.append(c);
            zones.append(QJsonObject{{u"zone"_s, k},
                                     {u"caught"_s, z.Caught},
                                     {u"mass"_s, static_cast<qint64>(z.Mass)},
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

    QString out = u"Run from %1 UTC, %2 ms per pass, %3 passes\n"_s.arg(FormatTime(start)).arg(passMs).arg(run.Passes);
    // Right-aligned to width 5, so the two counts line up under each other.
    out += u"Particles made:               %1\n"_s.arg(run.Made, 5);
    out += u"In flight when the run ended: %1\n\n"_s.arg(run.InFlight(), 5);
    QList<Column> columns{{u"Zone"_s, 16, true}, {u"Caught"_s, 6}, {u"Mass [px]"_s, 9}, {u"Top [px]"_s, 8},
                          {u"Height [px]"_s, 11}};
    for (const auto& label : ClassLabels)
        columns.append({label, 4});
    // A heading over the class columns only.
    qsizetype indent = 0;
    // Width plus the two-space gap of the first five columns: 16+6+9+8+11 = 50, plus 5 × 2 = 60,
    // which is where the first class column starts.
    for (qsizetype i = 0; i < 5; ++i)
        indent += columns[i].Width + 2;
    out += QString(indent, u' ') + u"Caught by size class (chart label)\n"_s;
    out += TableHeader(columns);
    for (int k = 1; k <= ZoneCount; ++k) {
        const ZoneResult& z = run.Zones[k - 1];
        QStringList cells{u"%1 %2"_s.arg(k).arg(ZoneNames[k - 1]), QString::number(z.Caught),
                          QString::number(z.Mass), QString::number(z.Top), QString::number(z.Height)};
        // One cell per chart class, after the five fixed cells, matching the ClassLabels columns
        // appended above.
        for (int c : z.Classes)
            cells << QString::number(c);
        out += TableLine(columns, cells);
    }
    out += u"\nMass: the sum of the Size of the particles caught. Top and Height: the hopper's sediment surface and "
           u"height.\n"_s;
    return out;
}

// ---- efficiency ----------------------------------------------------------------------------
struct EfficiencyRow {
    unsigned Size;
    SizePhysics Physics;
    SizeTally Tally;
    double IdealPct;
    // zoneIndex is 0-based. With nothing made it returns nullopt, which prints as "-" in the
    // table, an empty CSV field or JSON null, instead of dividing by zero.
    std::optional<double> Pct(int zoneIndex) const
    {
        if (Tally.Made == 0)
            return std::nullopt;
        return 100.0 * static_cast<double>(Tally.Caught[zoneIndex]) / static_cast<double>(Tally.Made);
    }
    std::optional<double> InFlightPct() const
    {
        if (Tally.Made == 0)
            return std::nullopt;
        return 100.0 * static_cast<double>(Tally.InFlight()) / static_cast<double>(Tally.Made);
    }
};

QString RegimeName(const SizePhysics& s) { return s.Stokes ? u"Stokes"_s : u"transitional"_s; }

QString EfficiencyText(const std::vector<EfficiencyRow>& rows, const QString& heading, std::optional<unsigned> cut)
{
    QString out = heading;
    QString notes =
        u"w: the model's own settling velocity, DescentStep(Size) / 12.5 (12.5 px/step per m/s). Re = w·ρl·d/μ "
        u"with ρl = %1 kg/m³, μ = %2 Pa·s. Stokes regime where Ar < %3, transitional above.\n"_s
            .arg(LiquidDensity)
            .arg(static_cast<double>(LiquidViscosity))
            .arg(RegimeThreshold);
    notes += u"Shares: % of the particles of that Size made, caught in hopper I, II, III, at the outlet, or still "
             u"in flight when their run ended.\n"_s;
    // Notes and criterion are wrapped together to 79 columns; the heading and table are not
    // wrapped.
    out += Wrap(notes + IdealCriterionText()) + u"\n\n"_s;
    const QList<Column> columns{{u"Size [px]"_s, 9},     {u"d [µm]"_s, 6},        {u"w [m/s]"_s, 8},
                                {u"Ar"_s, 8},            {u"Re"_s, 7},            {u"Regime"_s, 12, true},
                                {u"Made"_s, 8},          {u"I [%]"_s, 6},         {u"II [%]"_s, 6},
                                {u"III [%]"_s, 7},       {u"Outlet [%]"_s, 10},   {u"In flight [%]"_s, 13},
                                {u"Ideal I [%]"_s, 11}};
    out += TableHeader(columns);
    // One decimal; a Size with no particles made shows "-".
    const auto pct = [](std::optional<double> v) { return v ? QString::number(*v, 'f', 1) : u"-"_s; };
    for (const auto& r : rows) {
        QStringList cells{QString::number(r.Size),
                          QString::number(r.Physics.DiameterUm, 'f', 0),
                          QString::number(r.Physics.W, 'f', 5),
                          QString::number(r.Physics.Ar, 'f', 2),
                          QString::number(r.Physics.Re, 'f', 3),
                          RegimeName(r.Physics),
                          QString::number(r.Tally.Made)};
        for (int z = 0; z < ZoneCount; ++z)
            cells << pct(r.Pct(z));
        cells << pct(r.InFlightPct()) << QString::number(r.IdealPct, 'f', 1);
        out += TableLine(columns, cells);
    }
    out += u"\nCut size of the ideal chamber (100 % caught in hopper I): "_s;
    // The diameter uses 80 µm per pixel: cut Size 5 prints "Size 5 px, d = 400 µm".
    out += cut ? u"Size %1 px, d = %2 µm\n"_s.arg(*cut).arg(*cut * 80) : u"none\n"_s;
    return out;
}

QString EfficiencyCsv(const std::vector<EfficiencyRow>& rows)
{
    QString csv = u"size_px,d_um,w_m_s,ar,re,regime,made,zone1_pct,zone2_pct,zone3_pct,outlet_pct,in_flight_pct,"
                  u"ideal_zone1_pct\n"_s;
    // Ten significant digits, with empty fields where no particles were made. No field holds a
    // comma, so nothing is quoted.
    const auto pct = [](std::optional<double> v) { return v ? QString::number(*v, 'g', 10) : QString(); };
    for (const auto& r : rows) {
        QStringList cells{QString::number(r.Size),
                          QString::number(r.Physics.DiameterUm, 'g', 10),
                          QString::number(r.Physics.W, 'g', 10),
                          QString::number(r.Physics.Ar, 'g', 10),
                          QString::number(r.Physics.Re, 'g', 10),
                          RegimeName(r.Physics),
                          QString::number(r.Tally.Made)};
        for (int z = 0; z < ZoneCount; ++z)
            cells << pct(r.Pct(z));
        cells << pct(r.InFlightPct()) << QString::number(r.IdealPct, 'g', 10);
        csv += cells.join(u',') + u'\n';
    }
    return csv;
}

QString EfficiencyJson(const std::vector<EfficiencyRow>& rows, std::uint64_t runs, std::int64_t start,
                       std::uint64_t passMs, std::optional<unsigned> cut)
{
    // Missing shares become explicit JSON null rather than dropped keys.
    const auto pct = [](std::optional<double> v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    QJsonArray sizes;
    // The total made is summed over the rows here rather than taken from a run result.
    std::uint64_t made = 0;
    for (const auto& r : rows) {
        made += r.Tally.Made;
        QJsonArray zones;
        for (int z = 0; z < ZoneCount; ++z)
            zones.append(pct(r.Pct(z)));
        sizes.append(QJsonObject{{u"size"_s, static_cast<qint64>(r.Size)},
                                 {u"diameter_um"_s, r.Physics.DiameterUm},
                                 {u"w_m_s"_s, r.Physics.W},
                                 {u"ar"_s, r.Physics.Ar},
                                 {u"re"_s, r.Physics.Re},
                                 {u"regime"_s, RegimeName(r.Physics)},
                                 {u"made"_s, static_cast<qint64>(r.Tally.Made)},
                                 {u"zone_pct"_s, zones},
                                 {u"in_flight_pct"_s, pct(r.InFlightPct())},
                                 {u"ideal_zone1_pct"_s, r.IdealPct}});
    }
    QJsonValue cutValue;
    if (cut)
        cutValue = QJsonObject{{u"size"_s, static_cast<qint64>(*cut)}, {u"diameter_um"_s, *cut * 80.0}};
    return JsonText({{u"runs"_s, static_cast<qint64>(runs)},
                     {u"start"_s, FormatTime(start)},
                     {u"pass_ms"_s, static_cast<qint64>(passMs)},
                     {u"made"_s, static_cast<qint64>(made)},
                     {u"ideal_criterion"_s, IdealCriterionText()},
                     {u"cut_size"_s, cutValue},
                     {u"sizes"_s, sizes}});
}

QString EfficiencyCommand(const QCommandLineParser& p)
{
    // All options, and the plot file, are checked before SimulateEfficiency, so bad input fails
    // without spending the runs.
    const std::uint64_t runs = NumberOption(p, RunsOption, 1, MaxRuns, DefaultRuns);
    const std::int64_t start = StartOf(p);
    const std::uint64_t passMs = NumberOption(p, PassMsOption, 0, MaxPassMs, DefaultPassMs);
    // Exactly one stdout format is chosen; with neither flag the text table is used.
    if (p.isSet(JsonOption) && p.isSet(CsvOption))
        throw BadInput{u"--json and --csv exclude each other: choose one"_s};
    std::optional<PlotFormat> format;
    std::optional<OutputFile> plotFile;
    if (p.isSet(PlotOption)) {
        const QString path = p.value(PlotOption);
        // The extension picks PNG or SVG; any other name yields nullopt, so nothing is opened.
        format = PlotFormatFor(path);
        if (!format)
            throw BadInput{u"invalid file name '%1' for --plot: it must end in .png or .svg"_s.arg(path)};
        plotFile.emplace(path);
    }

    const auto tally = SimulateEfficiency(start, passMs, runs);
    std::vector<EfficiencyRow> rows;
    for (unsigned s = 0; s < SizeCount; ++s)
        rows.push_back({s, PhysicsOf(s), tally[s], 100.0 * IdealShare(s)});
    const auto cut = IdealCutSize();
    const QString heading =
        u"Grade efficiency over %1 runs of %2 passes from %3 UTC, %4 ms per pass\n"_s.arg(runs)
            .arg(PassesPerRun)
            .arg(FormatTime(start))
            .arg(passMs);

    // The plot is written and committed before stdout is formed, so a failing plot throws BadInput
    // and no table is printed.
    if (plotFile) {
        GradePlotData data;
        data.Subtitle = u"%1 simulated runs from %2 UTC, %3 ms per pass"_s.arg(runs).arg(FormatTime(start)).arg(passMs);
        for (const auto& r : rows) {
            data.DiameterUm.push_back(r.Physics.DiameterUm);
            for (int z = 0; z < ZoneCount; ++z)
                data.ZoneShare[z].push_back(r.Pct(z));
            data.IdealShare.push_back(r.IdealPct);
        }
        if (cut)
            data.CutSizeUm = *cut * 80.0;
        // A render failure is reported with the device's own error string, in the same form as
        // OutputFile's messages.
        if (!RenderGradePlot(data, *format, plotFile->Device()))
            throw BadInput{u"cannot write '%1': %2"_s.arg(plotFile->Device().fileName(),
                                                           plotFile->Device().errorString())};
        plotFile->Commit();
    }

    if (p.isSet(JsonOption))
        return EfficiencyJson(rows, runs, start, passMs, cut);
    if (p.isSet(CsvOption))
        return EfficiencyCsv(rows);
    return EfficiencyText(rows, heading, cut);
}

// Built once, on first use. Its order sets the order of the help text, and Dispatch runs the first
// entry whose Name matches.
const QList<Command>& Commands()
{
    static const QList<Command> commands{
        {u"trace"_s, u"one particle alone in the chamber, step by step"_s, u"trace --size S --y Y [--json]"_s,
         u"Steps one particle of Size S entering at X 8, Y Y, with the run's flow speed (1.5 px/step) and every "
         u"hopper empty, until it is caught (at most 10000 steps). Prints every step that catches nothing (X, Y "
         u"and the exact XPos, YPos after the step), then the capture: zone, step and the X, Y that the capturing "
         u"step tested."_s,
         {SizeOption, EntryYOption, JsonOption},
         TraceCommand},
        {u"run"_s, u"one full run on a simulated clock"_s,
         u"run [--start HH:MM:SS.mmm] [--pass-ms N] [--json] [--particles FILE.csv]"_s,
         u"One full run of 1501 passes, without pause or frames, on a simulated UTC clock. Prints the particles "
         u"made, those still in flight when the run ended, and per zone (hoppers I to III, outlet) the particles "
         u"caught, the mass (sum of Size, px), the sediment Top and Height (px) and the caught particles by size "
         u"class, labelled as on the result chart."_s,
         {StartOption, PassMsOption, JsonOption, ParticlesOption},
         RunCommand},
        {u"efficiency"_s, u"grade efficiency by particle size over many runs"_s,
         u"efficiency [--runs N] [--start HH:MM:SS.mmm] [--pass-ms N] [--json|--csv] [--plot FILE]"_s,
         u"Full runs on the simulated clock; per Size 0..14: diameter (µm), settling velocity w (m/s, the model's "
         u"own: DescentStep / 12.5), Ar, Re = w·ρl·d/μ, regime (Stokes where Ar < 3.6), particles made and the "
         u"share (%) caught in each zone or still in flight at the end, beside the ideal chamber's share for "
         u"hopper I and its cut size.\n"_s +
             IdealCriterionText(),
         {RunsOption, StartOption, PassMsOption, JsonOption, CsvOption, PlotOption},
         EfficiencyCommand},
    };
    return commands;
}

// A summary line per command, then every command's full help in table order.
QString GeneralHelp()
{
    QString out = u"%1: headless runs of the Kvarnel settling chamber model.\n\nUsage: %1 COMMAND [options]\n"
                  u"       %1 [COMMAND] --help\n\nCommands:\n"_s.arg(Program);
    for (const auto& c : Commands())
        out += u"  %1  %2\n"_s.arg(c.Name.leftJustified(10), c.Summary);
    out += u"\nBad input exits with code 2 and one line on stderr.\n"_s;
    for (const auto& c : Commands())
        out += u"\n"_s + HelpFor(c);
    return out;
}

QString Dispatch(const QStringList& arguments)
{
    // arguments[0] is the program path; value(1) returns an empty string when there is no command.
    const QString first = arguments.value(1);
    // Only a missing argument counts as "no command": an explicit empty argument falls through to
    // "unknown command ''".
    if (first.isEmpty() && arguments.size() < 2)
        throw BadInput{u"no command given; try '%1 --help'"_s.arg(Program)};
    if (first == u"--help"_s || first == u"-h"_s || first == u"help"_s)
        return GeneralHelp();
    for (const auto& c : Commands()) {
        if (c.Name != first)
            continue;
        QCommandLineParser p;
        // Lets single-dash words act as long options, so "-size 3" means "--size 3".
        p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const auto& o : c.Options)
            p.addOption(o);
        p.addOption(HelpOption);
        // Drops the program path and command name, then puts Program first, because parse treats
        // its first element as the program name.
        QStringList rest = arguments.mid(2);
        rest.prepend(Program);
        // Qt's error text may span lines; it is flattened to keep the one-line stderr rule.
        if (!p.parse(rest))
            throw BadInput{p.errorText().replace(u'\n', u' ')};
        // --help wins over everything else, even a missing required option.
        if (p.isSet(HelpOption))
            return HelpFor(c);
        if (!p.positionalArguments().isEmpty())
            throw BadInput{u"unexpected argument '%1' for %2"_s.arg(p.positionalArguments().constFirst(), c.Name)};
        // Options that this command does not list were already refused by parse, so only range and
        // presence checks remain for Execute.
        return c.Execute(p);
    }
    throw BadInput{u"unknown command '%1'; try '%2 --help'"_s.arg(first, Program)};
}

} // namespace

CommandOutput RunCommandLine(const QStringList& arguments)
{
    CommandOutput result;
    try {
        // Starts each command from the model's initial global state, so earlier calls in the same
        // process cannot affect the output.
        InitModel();
        result.Out = Dispatch(arguments).toUtf8();
    } catch (const BadInput& e) {
        // Replaces the whole result, so no partial stdout from Dispatch survives; the message goes
        // out as a single stderr line.
        result = {ExitBadInput, {}, (Program + u": "_s + e.Message + u'\n').toUtf8()};
    } catch (const std::exception& e) {
        // Unexpected failures get exit code ExitFailure and the exception's text, decoded with the
        // local 8-bit codec.
        result = {ExitFailure, {}, (Program + u": failed: "_s + QString::fromLocal8Bit(e.what()) + u'\n').toUtf8()};
    }
    // The model's state is global: leave it as the program starts it.
    InitModel();
    return result;
}

} // namespace kvarnel::sim
