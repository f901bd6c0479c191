// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's commands, run in-process through RunCommandLine.
#include "CommandSupport.h"
#include "EfficiencyReport.h"
#include "ModelRun.h"
#include "ModelState.h"
#include "ParticleStep.h"
#include "Settings.h"
#include "SettlingLaw.h"
#include "SimCommandLine.h"
#include "SimCore.h"
#include "SimTestHelpers.h"
#include "SimulatedClock.h"
#include "Trace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

using namespace kvarnel;
using namespace kvarnel::sim;
using namespace kvarnel::testing;
using namespace Qt::StringLiterals;

namespace {

// Command output is raw bytes, so the needle is matched by its UTF-8 encoding; a needle with
// non-ASCII text, such as the µm label, matches only in that form.
bool Contains(const QByteArray& haystack, const QString& needle) { return haystack.contains(needle.toUtf8()); }

// JSON carries a double with fewer digits than it has.
void ExpectClose(double json, double exact) { EXPECT_NEAR(json, exact, 1e-9 * std::max(1.0, std::abs(exact))); }

// Floats are compared by bit pattern, so a value read back from JSON passes only if it narrows to
// exactly the model's float, not merely to a nearby one.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Integer count behind a share (%) of `made`.
int CountOf(double pct, double made) { return static_cast<int>(std::lround(pct * made / 100.0)); }

// Returns every file below dir, recursing into subdirectories and including hidden names; the
// output-file test expects an empty list, so any leftover, even a dot-named temporary, is caught.
QStringList FilesUnder(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// ---- trace ---------------------------------------------------------------------------------

// The model's own history of a Size 14 particle entering at the top of the
// band: the trace must show exactly this, formatted.
struct LoneParticle {
    // Every step the model reported for the particle, in the order they came.
    std::vector<TraceStep> Steps;
    // Empty when the trace ended without a capture; tests assert it is set before dereferencing
    // it.
    std::optional<TraceCapture> Capture;
};

// Records the model's own trace of one particle, started with ModelStart::AsFound rather than the
// default scope the tests open, and fills Steps through the callback as each step is reported.
LoneParticle ModelTrace(unsigned size, unsigned y)
{
    const ModelStateScope scope(ModelStart::AsFound);
    LoneParticle p;
    p.Capture = TraceLoneParticle(size, y, 10000, [&](const TraceStep& s) { p.Steps.push_back(s); });
    return p;
}

// Compares the trace command's text with a trace the test first takes from the model, so the
// expected step, position and row count come from the model and not from constants.
TEST(SimTrace, TextListsEveryStepThenTheCaptureByPartitionOne)
{
    const ModelStateScope scope; // the model's parameters at their start-up values
    const LoneParticle model = ModelTrace(14, InletTop);
    ASSERT_TRUE(model.Capture.has_value());
    const auto r = Sim({u"trace"_s, u"--size"_s, u"14"_s, u"--y"_s, QString::number(InletTop)});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.isEmpty());
    // A big particle from the top of the band settles onto partition 1.
    EXPECT_TRUE(Contains(
        r.Out, u"Caught by partition 1 into zone 1 (hopper I) on step %1 at X %2, Y %3 px"_s.arg(model.Capture->Step)
                   .arg(model.Capture->X)
                   .arg(model.Capture->Y)))
        << r.Out.toStdString();
    // A step row is three integers and then two decimals, alone on a line; MultilineOption lets ^
    // and $ match at each line, and the header and capture lines fail the pattern because they
    // hold words.
    static const QRegularExpression stepRow(uR"(^\s*\d+\s+\d+\s+\d+\s+[0-9.]+\s+[0-9.]+$)"_s,
                                            QRegularExpression::MultilineOption);
    // Exactly one matching row per model step, so a dropped or repeated step changes the count.
    EXPECT_EQ(QString::fromUtf8(r.Out).count(stepRow), static_cast<qsizetype>(model.Steps.size()));
}

TEST(SimTrace, JsonPositionsReadBackAsTheModelsFloats)
{
    const ModelStateScope scope; // the model's parameters at their start-up values
    const LoneParticle model = ModelTrace(14, InletTop);
    ASSERT_TRUE(model.Capture.has_value());
    const auto r = Sim({u"trace"_s, u"--size"_s, u"14"_s, u"--y"_s, QString::number(InletTop), u"--json"_s});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    // JsonOf already fails the test on a parse error, so the field checks below read a valid
    // object.
    const QJsonObject o = JsonOf(r);
    EXPECT_EQ(o[u"size"_s].toInt(), 14);
    EXPECT_EQ(o[u"y"_s].toInt(), InletTop);
    const QJsonObject caught = o[u"caught"_s].toObject();
    EXPECT_EQ(caught[u"zone"_s].toInt(), model.Capture->Zone);
    EXPECT_EQ(caught[u"step"_s].toInt(), static_cast<int>(model.Capture->Step));
    EXPECT_EQ(caught[u"x"_s].toInt(), model.Capture->X);
    EXPECT_EQ(caught[u"y"_s].toInt(), model.Capture->Y);

    const QJsonArray steps = o[u"steps"_s].toArray();
    ASSERT_EQ(steps.size(), static_cast<qsizetype>(model.Steps.size()));
    int settling = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QJsonObject s = steps[i].toObject();
        const TraceStep& m = model.Steps[static_cast<std::size_t>(i)];
        SCOPED_TRACE(i + 1);
        // Step numbers in the JSON start at 1, so element i carries step i + 1.
        EXPECT_EQ(s[u"step"_s].toInt(), static_cast<int>(i + 1));
        EXPECT_EQ(s[u"x"_s].toInt(), m.X);
        EXPECT_EQ(s[u"y"_s].toInt(), m.Y);
        // The double from JSON is narrowed to float before comparing bits: the command must print
        // enough digits for the value to round back to the model's exact float.
        EXPECT_EQ(Bits(static_cast<float>(s[u"xpos"_s].toDouble())), Bits(m.XPos));
        EXPECT_EQ(Bits(static_cast<float>(s[u"ypos"_s].toDouble())), Bits(m.YPos));
        // Counts steps whose Y has a fractional part; without some of these, the bit checks would
        // only ever see whole numbers, which survive any digit count.
        settling += m.YPos != std::floor(m.YPos);
    }
    EXPECT_GT(settling, 0) << "positions with fractions are among those read back";
}

// ---- run -----------------------------------------------------------------------------------

// The model's own run from noon on a clock that reads start + pass × 5 ms.
struct ModelRunAtNoon : SimulatedClock {
    // Indexed by zone number 1..ZoneCount; element 0 is left zero and never read by the tests.
    std::int32_t Mass[ZoneCount + 1] = {};
    // Caught particles per zone and per size class, same zone indexing as Mass.
    std::uint16_t Histogram[ZoneCount + 1][SizeClasses] = {};

    // 12 × 3,600,000 ms = 43,200,000 ms after midnight, the noon start the run tests pass as
    // 12:00:00.000.
    ModelRunAtNoon() : SimulatedClock(12LL * 3'600'000)
    {
        const ModelStateScope scope(ModelStart::AsFound);
        // The clock is installed before the run, and the results are copied out straight after it
        // while the scope is still open.
        Install();
        ExecuteRun(*this);
        // ZoneMass and SizeHistogram are copied by size of the local arrays, so the two must keep
        // the same shape.
        std::memcpy(Mass, ZoneMass, sizeof Mass);
        std::memcpy(Histogram, SizeHistogram, sizeof Histogram);
    }
    // A zone's caught count is the sum of its histogram row over all size classes.
    int Caught(int zone) const { return std::accumulate(std::begin(Histogram[zone]), std::end(Histogram[zone]), 0); }
};

TEST(SimRun, JsonShowsTheModelsRun)
{
    const ModelStateScope scope; // the model's parameters at their start-up values
    // The reference run is made before the command, inside the same start-up scope, so both start
    // from the same parameters.
    const ModelRunAtNoon model;
    const auto r = Sim({u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    const QJsonObject o = JsonOf(r);
    EXPECT_EQ(o[u"start"_s].toString(), u"12:00:00.000"_s);
    // 5 ms is the pass length when no --pass-ms is given, matching the clock in ModelRunAtNoon.
    EXPECT_EQ(o[u"pass_ms"_s].toInt(), 5);
    EXPECT_EQ(o[u"passes"_s].toInt(), static_cast<int>(model.PassesMade));
    EXPECT_EQ(o[u"made"_s].toInt(), static_cast<int>(model.ParticlesMade));
    int caught = 0;
    const QJsonArray zones = o[u"zones"_s].toArray();
    // zones[k - 1] holds zone k, so the array must have exactly one entry per zone.
    ASSERT_EQ(zones.size(), ZoneCount);
    for (int k = 1; k <= ZoneCount; ++k) {
        const QJsonObject z = zones[k - 1].toObject();
        SCOPED_TRACE(k);
        caught += model.Caught(k);
        EXPECT_EQ(z[u"zone"_s].toInt(), k);
        EXPECT_EQ(z[u"caught"_s].toInt(), model.Caught(k));
        EXPECT_EQ(z[u"mass"_s].toInt(), model.Mass[k]);
        // The outlet's record is emptied before the run, as the hoppers' are.
        EXPECT_EQ(z[u"height"_s].toInt(), model.Mass[k] / MassPerSedimentPixel);
        // Top is measured down from HopperFloor: the higher the heap, the smaller Y.
        EXPECT_EQ(z[u"top"_s].toInt(), HopperFloor - model.Mass[k] / MassPerSedimentPixel);
        const QJsonArray classes = z[u"classes"_s].toArray();
        ASSERT_EQ(classes.size(), static_cast<qsizetype>(SizeClassCount()));
        for (qsizetype c = 0; c < classes.size(); ++c)
            EXPECT_EQ(classes[c].toInt(), model.Histogram[k][c]) << "class " << c;
    }
    // Particles not caught in any zone, including the outlet, are the ones still in flight.
    EXPECT_EQ(o[u"in_flight"_s].toInt(), static_cast<int>(model.ParticlesMade) - caught);
}

TEST(SimRun, TextTableHasUnitsAndChartLabels)
{
    const ModelStateScope scope; // the model's parameters at their start-up values
    const ModelRunAtNoon model;
    const auto r = Sim({u"run"_s, u"--start"_s, u"12:00:00.000"_s});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    const QString text = QString::fromUtf8(r.Out);
    // The header must carry unit labels and one column per size-class label, in order, ending the
    // line.
    static const QRegularExpression header(
        uR"(Zone\s+Caught\s+Mass \[px\]\s+Mass \[mg\]\s+Top \[px\]\s+Height \[px\]\s+<4\s+4\s+8\s+12\s+16\s+20\s+24\s+28\s+32\n)"_s);
    EXPECT_TRUE(text.contains(header)) << r.Out.toStdString();
    // Zone 1's row: caught, mass in px, mass in mg matched as any decimal, then top and height
    // derived as in the JSON test.
    QString zone1 = u"\n1 hopper I\\s+%1\\s+%2\\s+[0-9.]+\\s+%3\\s+%4"_s.arg(model.Caught(1))
                        .arg(model.Mass[1])
                        .arg(HopperFloor - model.Mass[1] / MassPerSedimentPixel)
                        .arg(model.Mass[1] / MassPerSedimentPixel);
    // One column per size class follows, each the model's histogram count.
    for (unsigned c = 0; c < SizeClassCount(); ++c)
        zone1 += u"\\s+%1"_s.arg(model.Histogram[1][c]);
    // The trailing newline anchors the row so no extra column can follow.
    EXPECT_TRUE(text.contains(QRegularExpression(zone1 + u"\n"_s))) << r.Out.toStdString();
}

TEST(SimRun, ParticlesCsvAccountsForEveryParticle)
{
    // The CSV goes to a temporary directory, removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"particles.csv"_s);
    const auto r = Sim({u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s, u"--particles"_s, path});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    const QJsonObject run = JsonOf(r);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // split leaves an empty last element only when the file ends with a line break.
    ASSERT_EQ(lines.takeLast(), QString()); // ends with a line break
    ASSERT_EQ(lines.takeFirst(), u"pass_made,size,entry_y,fate,pass_caught,tested_x,tested_y"_s);
    // After the header, one row per particle made, in-flight ones included.
    ASSERT_EQ(lines.size(), run[u"made"_s].toInt());

    // The scope is opened after the command, so the constants below read start-up values.
    const ModelStateScope scope; // the model's parameters at their start-up values
    // Spawns fall on every (SpawnInterval + 1)th pass.
    const int spawnEvery = SpawnInterval + 1;
    // Indexed by zone number 1..4; element 0 is unused.
    int caught[5] = {}, mass[5] = {}, inFlight = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(u',');
        SCOPED_TRACE(lines[i].toStdString());
        ASSERT_EQ(f.size(), 7);
        const int made = f[0].toInt(), size = f[1].toInt(), y = f[2].toInt();
        // The opening pair, then one particle at the end of every spawn interval.
        EXPECT_EQ(made, i < 2 ? 0 : spawnEvery * static_cast<int>(i - 1));
        EXPECT_TRUE(size >= 0 && size < SizeRange);
        // Entry Y lies inside the inlet band, both ends included.
        EXPECT_TRUE(y >= InletTop && y <= static_cast<int>(InletBottom()));
        if (f[3] == u"in_flight"_s) {
            ++inFlight;
            // A particle still in flight has no catching pass and no tested position, so its last
            // three cells are empty.
            EXPECT_TRUE(f[4].isEmpty() && f[5].isEmpty() && f[6].isEmpty());
            continue;
        }
        const int zone = f[3].toInt(), pass = f[4].toInt(), x = f[5].toInt();
        ASSERT_TRUE(zone >= 1 && zone <= ZoneCount);
        // A particle is caught only on a pass after the one that made it.
        EXPECT_GT(pass, made);
        EXPECT_LE(pass, static_cast<int>(RunPasses()));
        if (zone == ZoneCount) {
            // A particle counts as reaching the outlet only once its tested X is past the last
            // partition by OutletPastLastWall.
            EXPECT_GT(x, Partitions[3].X + OutletPastLastWall);
        }
        ++caught[zone];
        // Zone mass here is the sum of the sizes of its particles, which must equal the JSON mass.
        mass[zone] += size;
    }
    // Made in the same simulated millisecond, the opening pair are twins.
    EXPECT_EQ(lines[0], lines[1]);
    // Stepped from pass 1 and meeting no sediment on their way, they share
    // the fate of a lone particle: caught on the same step, at the same
    // tested position.
    const QStringList first = lines[0].split(u',');
    // The lone trace starts from the row's own size and entry Y.
    const auto lone = ModelTrace(first[1].toUInt(), first[2].toUInt()).Capture;
    ASSERT_TRUE(lone.has_value());
    EXPECT_EQ(first[3].toInt(), lone->Zone);
    EXPECT_EQ(first[4].toUInt(), lone->Step);
    EXPECT_EQ(first[5].toInt(), lone->X);
    EXPECT_EQ(first[6].toInt(), lone->Y);

    // Rows marked in_flight must match the JSON's in_flight count.
    EXPECT_EQ(inFlight, run[u"in_flight"_s].toInt());
    const QJsonArray zones = run[u"zones"_s].toArray();
    // Both the caught count and the summed mass of each zone must agree with the JSON of the same
    // run.
    for (int k = 1; k <= ZoneCount; ++k) {
        EXPECT_EQ(caught[k], zones[k - 1].toObject()[u"caught"_s].toInt()) << "zone " << k;
        EXPECT_EQ(mass[k], zones[k - 1].toObject()[u"mass"_s].toInt()) << "zone " << k;
    }
}

// One line per pass made, draining ones too; a drained run's last pass left
// the list empty, whose digest is FNV-1a's offset basis.
TEST(SimRun, PassDigestsHaveALinePerPass)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"digests.txt"_s);
    static const QRegularExpression line(u"^([0-9]+) ([0-9a-f]{16})$"_s);
    // The digest a pass leaves when the list is empty; the comment above the test says which value
    // this is.
    const QString emptyList = u"cbf29ce484222325"_s;
    // The same path is reused for both runs, so the second run's file replaces the first.
    for (const bool drain : {false, true}) {
        SCOPED_TRACE(drain ? "drained" : "fed only");
        QStringList args{u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s, u"--pass-digests"_s, path};
        if (drain)
            args << u"--drain"_s;
        const auto r = Sim(args);
        ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
        const QJsonObject run = JsonOf(r);

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        ASSERT_EQ(lines.takeLast(), QString());
        // Drain passes add their lines after the fed passes.
        ASSERT_EQ(lines.size(), run[u"passes"_s].toInt() + run[u"drain_passes"_s].toInt());
        QStringList digests;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto m = line.match(lines[i]);
            ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
            // Lines are numbered from 1 with no gap, so line i carries pass i + 1.
            EXPECT_EQ(m.captured(1).toInt(), i + 1);
            digests << m.captured(2);
        }
        // indexOf finds the first match: drained, the empty-list digest must appear only on the
        // last line, since an earlier empty list would be found first; fed only, it must never
        // appear.
        EXPECT_EQ(digests.indexOf(emptyList), drain ? digests.size() - 1 : -1);
        // Only a drained run ends with nothing in flight; the fed-only run still has particles in
        // flight.
        EXPECT_EQ(run[u"in_flight"_s].toInt() == 0, drain);
    }
}

// ---- efficiency ----------------------------------------------------------------------------

TEST(SimEfficiency, RunsFollowOneAnotherOnTheClock)
{
    const ModelStateScope scope; // the model's parameters at their start-up values
    // Run 1 starts one run's passes × 5 ms after run 0, and wraps at midnight.
    const std::int64_t start = utc::MsPerDay - 1000;
    // The second run starts RunPasses() × 5 ms after the first; from 23:59:59.000 a run longer
    // than 1000 ms wraps past midnight, so next reads smaller than start.
    const std::int64_t next = utc::AdvanceMs(start, RunPasses(), 5);
    ASSERT_LT(next, start);
    // Two back-to-back efficiency runs must equal the two single runs made separately from each
    // start.
    const auto eff = Sim({u"efficiency"_s, u"--runs"_s, u"2"_s, u"--start"_s, FormatTime(start), u"--json"_s});
    const auto a = Sim({u"run"_s, u"--start"_s, FormatTime(start), u"--json"_s});
    const auto b = Sim({u"run"_s, u"--start"_s, FormatTime(next), u"--json"_s});
    ASSERT_EQ(eff.ExitCode, ExitOk) << eff.Err.toStdString();
    const QJsonObject e = JsonOf(eff), ra = JsonOf(a), rb = JsonOf(b);
    // Particles made add up across the two runs.
    EXPECT_EQ(e[u"made"_s].toInt(), ra[u"made"_s].toInt() + rb[u"made"_s].toInt());

    int caught[4] = {}, inFlight = 0;
    // Per-size shares are turned back into counts and summed, so the totals can be compared with
    // the runs' per-zone counts.
    for (const auto& v : e[u"sizes"_s].toArray()) {
        const QJsonObject s = v.toObject();
        const double made = s[u"made"_s].toDouble();
        const QJsonArray pct = s[u"zone_pct"_s].toArray();
        for (int k = 0; k < 4; ++k)
            caught[k] += CountOf(pct[k].toDouble(), made);
        inFlight += CountOf(s[u"in_flight_pct"_s].toDouble(), made);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(caught[k], ra[u"zones"_s][k][u"caught"_s].toInt() + rb[u"zones"_s][k][u"caught"_s].toInt())
            << "zone " << k + 1;
    // In-flight counts, rebuilt from shares, must add up across the two runs too.
    EXPECT_EQ(inFlight, ra[u"in_flight"_s].toInt() + rb[u"in_flight"_s].toInt());
}

TEST(SimEfficiency, JsonCsvAndTextShowTheModelsPhysicsAndTheTally)
{
    const ModelStateScope scope; // the model's parameters at their start-up values
    const QStringList args{u"efficiency"_s, u"--runs"_s, u"3"_s, u"--start"_s, u"12:00:00.000"_s};
    const auto r = Sim(args + QStringList{u"--json"_s});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    const QJsonObject o = JsonOf(r);
    const QJsonArray sizes = o[u"sizes"_s].toArray();

    SizeTallies tally;
    // The same three runs from noon at 5 ms a pass are tallied directly, giving the counts the
    // command's JSON must report.
    SimulateRuns(12LL * 3'600'000, 5, 0, 3, tally);
    ASSERT_EQ(sizes.size(), static_cast<qsizetype>(SizeRange));
    std::uint64_t made = 0;
    for (unsigned s = 0; s < SizeRange; ++s) {
        SCOPED_TRACE(s);
        const QJsonObject j = sizes[s].toObject();
        // d is the full diameter in metres, twice the half-diameter.
        const double d = 2 * HalfDiameterMetres(s);
        // Settling speed in m/s is the size's descent step per pass scaled by
        // PixelsPerStepPerMetrePerSecond.
        const double w = static_cast<double>(DescentStep(s)) / PixelsPerStepPerMetrePerSecond;
        EXPECT_EQ(j[u"size"_s].toInt(), static_cast<int>(s));
        EXPECT_EQ(j[u"diameter_um"_s].toDouble(), s * DiameterMicrometresPerSizePixel);
        ExpectClose(j[u"w_m_s"_s].toDouble(), w);
        ExpectClose(j[u"ar"_s].toDouble(), ArchimedesNumber(d));
        // The Reynolds number from this speed, diameter and the liquid's density and viscosity.
        ExpectClose(j[u"re"_s].toDouble(), w * LiquidDensity * d / LiquidViscosity);
        // Below RegimeThreshold the size is labelled Stokes, otherwise transitional.
        EXPECT_EQ(j[u"regime"_s].toString(), ArchimedesNumber(d) < RegimeThreshold ? u"Stokes"_s : u"transitional"_s);
        EXPECT_EQ(j[u"made"_s].toInt(), static_cast<int>(tally[s].Made));
        made += tally[s].Made;
        // Sizes never made have no shares to compare, since each share divides by Made.
        if (tally[s].Made == 0)
            continue;
        for (int z = 0; z < ZoneCount; ++z)
            ExpectClose(j[u"zone_pct"_s][z].toDouble(), 100.0 * tally[s].Caught[z] / tally[s].Made);
        ExpectClose(j[u"in_flight_pct"_s].toDouble(), 100.0 * tally[s].InFlight() / tally[s].Made);
        // Finished particles are the caught ones; the finished shares divide by them instead of by
        // Made.
        const std::uint64_t finished = tally[s].Made - tally[s].InFlight();
        // The finished > 0 guard skips these shares when every particle of a size is still in
        // flight.
        for (int z = 0; z < ZoneCount && finished > 0; ++z)
            ExpectClose(j[u"zone_finished_pct"_s][z].toDouble(), 100.0 * tally[s].Caught[z] / finished);
        ExpectClose(j[u"ideal_zone1_pct"_s].toDouble(), 100.0 * IdealShare(s));
    }
    EXPECT_EQ(o[u"made"_s].toInteger(), static_cast<qint64>(made));
    // The ideal cut size must exist for the JSON's cut_size and the text line below to be checked.
    ASSERT_TRUE(IdealCutSize().has_value());
    EXPECT_EQ(o[u"cut_size"_s][u"size"_s].toInt(), static_cast<int>(*IdealCutSize()));

    // The CSV is the same table, with the same values.
    const auto csv = Sim(args + QStringList{u"--csv"_s});
    ASSERT_EQ(csv.ExitCode, ExitOk);
    // trimmed drops the final line break so split yields no empty last line.
    const QStringList lines = QString::fromUtf8(csv.Out).trimmed().split(u'\n');
    // One header line and then one row per size.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(SizeRange) + 1);
    EXPECT_EQ(lines[0], u"size_px,d_um,w_m_s,ar,re,regime,made,zone1_pct,zone2_pct,zone3_pct,outlet_pct,"
                        u"in_flight_pct,ideal_zone1_pct,zone1_finished_pct,zone2_finished_pct,zone3_finished_pct,"
                        u"outlet_finished_pct"_s);
    for (unsigned s = 0; s < SizeRange; ++s) {
        const QStringList row = lines[s + 1].split(u',');
        const QJsonObject j = sizes[s].toObject();
        // Each row has exactly 17 cells, one per header column.
        ASSERT_EQ(row.size(), 17);
        EXPECT_EQ(row[0].toInt(), j[u"size"_s].toInt());
        EXPECT_EQ(row[5], j[u"regime"_s].toString());
        EXPECT_EQ(row[6].toInt(), j[u"made"_s].toInt());
        // Of the shares, only zone 1's is compared with the JSON, within ExpectClose's tolerance.
        ExpectClose(row[7].toDouble(), j[u"zone_pct"_s][0].toDouble());
    }

    const auto text = Sim(args);
    // The text names the cut size in px and its diameter in µm.
    const unsigned cut = *IdealCutSize();
    EXPECT_TRUE(Contains(
        text.Out, u"Cut size of the ideal chamber (100 % caught in hopper I): Size %1 px, d = %2 µm\n"_s.arg(cut).arg(
                      cut * DiameterMicrometresPerSizePixel)));
}

// The CSV is written without Qt, for the web page too; it must keep the
// digits QString::number gives, wherever a value falls.
TEST(SimEfficiency, CsvNumbersAreWrittenAsQtWritesThem)
{
    // Values where 'g' formatting changes between fixed and exponent form, where the tenth digit
    // rounds, halves at the eleventh digit, subnormals, extremes, negative zero and repeating
    // fractions.
    const double values[] = {0,
                             -0.0,
                             1,
                             42,
                             130,
                             1200,
                             123456789,
                             1234567890,
                             12345678901,
                             1e10,
                             9999999999.5,
                             99999999995,
                             12345678905, // a half at the eleventh digit: away from zero
                             3.0517578125e-05,
                             0.0009765625,
                             0.5, // 2^-15 is a half at its eleventh digit too
                             0.0001,
                             0.00009999999999,
                             1e-5,
                             1.234e-05,
                             8.361465298e-05,
                             5e-324,
                             2.2250738585072014e-308,
                             1e300,
                             1.7976931348623157e308,
                             1.0 / 3,
                             200.0 / 3,
                             100.0 * 373 / 381,
                             0.1,
                             99.99999999949999,
                             -2.5,
                             -1e-7};
    // NumberG must give the exact text of QString::number(v, 'g', 10); hexfloat prints the exact
    // double on failure.
    for (double v : values)
        EXPECT_EQ(NumberG(v, 10), QString::number(v, 'g', 10).toStdString()) << std::hexfloat << v;
    // Shares as a series makes them: every count of every total up to 400.
    for (int total = 1; total <= 400; ++total)
        for (int count = 0; count <= total; ++count) {
            // The share formula the table uses, over every count/total with total up to 400, for
            // instance 100 × 1 / 3 = 33.333...
            const double pct = 100.0 * count / total;
            // ASSERT stops at the first mismatch rather than reporting thousands.
            ASSERT_EQ(NumberG(pct, 10), QString::number(pct, 'g', 10).toStdString()) << count << "/" << total;
        }
    // An absent value is written as an empty cell.
    EXPECT_EQ(CsvCell(std::optional<double>{}), "");
    // The largest uint64 is written in full, not in exponent form.
    EXPECT_EQ(CsvCell(std::uint64_t{18446744073709551615u}), "18446744073709551615");
}

TEST(SimEfficiency, OutputDoesNotDependOnTheNumberOfWorkers)
{
    // 37 runs: batches of unequal length, and more workers than batches.
    const QStringList base{u"efficiency"_s, u"--runs"_s, u"37"_s, u"--start"_s, u"23:59:50.000"_s};
    // JSON, CSV and text, each with and without --drain, except CSV, which is only checked fed.
    for (const QStringList& options : {QStringList{u"--json"_s}, QStringList{u"--csv"_s}, QStringList(),
                                       QStringList{u"--drain"_s, u"--json"_s}, QStringList{u"--drain"_s}}) {
        const QStringList args = base + options;
        SCOPED_TRACE(args.join(u' ').toStdString());
        // The one-worker output is the reference each multi-worker run must equal byte for byte.
        const auto one = Sim(args + QStringList{u"--jobs"_s, u"1"_s});
        ASSERT_EQ(one.ExitCode, ExitOk) << one.Err.toStdString();
        for (const char* jobs : {"2", "3", "5"}) {
            const auto many = Sim(args + QStringList{u"--jobs"_s, QString::fromLatin1(jobs)});
            ASSERT_EQ(many.ExitCode, ExitOk) << many.Err.toStdString();
            EXPECT_EQ(many.Out, one.Out) << "--jobs " << jobs;
        }
    }
}

// Each test gets the model's start-up parameters through the fixture's scope.
class SimIdealChamber : public ::testing::Test {
protected:
    ModelStateScope scope_;
};

TEST_F(SimIdealChamber, HandWorkedSizes)
{
    // At 1.5 px/step from x 8 the particle settles from step 22 (x 39.5 → 41)
    // on. Wall 1 (x 280, top 155) tests the rounded position a step starts
    // from and reaches to x 297 + Size/2: for Size 8 to x 301, last tested at
    // 300.5 → 300 after 195 steps, 174 of them settling; Size 0 to 297 (192
    // steps, 171), Size 14 to 304 (303.5 → 304 after 197 steps, 176).
    EXPECT_EQ(IdealSettlingSteps(8), 174u);
    // Size 0 stops at x 297, three steps short of Size 8.
    EXPECT_EQ(IdealSettlingSteps(0), 171u);
    EXPECT_EQ(IdealSettlingSteps(14), 176u);

    // An entry Y (60..89) is caught when Y + fall ≥ 154.5: the wall reads
    // the upper edge rounded.
    // Size 14: DescentStep 0.83885968 → 147.6 px: every entry.
    EXPECT_EQ(IdealCaughtEntries(14), 30);
    // Size 8: 0.44325 × 174 = 77.13 px: Y ≥ 77.37, so Y 78..89.
    EXPECT_EQ(IdealCaughtEntries(8), 12);
    // Size 10: 0.5835 × 175 = 102.1 px: every entry. The cut size.
    EXPECT_EQ(IdealCaughtEntries(10), 30);
    // Size 2: 0.04705 × 172 = 8.09 px; Size 0 does not settle at all.
    EXPECT_EQ(IdealCaughtEntries(2), 0);
    EXPECT_EQ(IdealCaughtEntries(0), 0);
    // A lower barrier is reached by more: Size 2 from Y ≥ 89.5 − 8.09 = 81.4.
    EXPECT_EQ(IdealCaughtEntries(2, 90), 8);

    ASSERT_TRUE(IdealCutSize().has_value());
    EXPECT_EQ(*IdealCutSize(), 10u);
    // Size 8's ideal share is its 12 caught entries out of the band's 30.
    EXPECT_DOUBLE_EQ(IdealShare(8), 12.0 / 30);

    // The lone particle agrees: Size 8 from Y 78 is stopped by wall 1 on
    // step 195 at x 299, from Y 77 it passes over.
    ApplySettings(StandSettings{Liquid::Water, 1300, 50, 15, FlowModel::Ideal});
    // Entry Y 78 is the lowest caught Size 8 entry in the count above.
    const auto caught = TraceLoneParticle(8, 78, 1000);
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(caught->Zone, 1);
    EXPECT_EQ(caught->X, 299);
    // One pixel higher, at Y 77, the particle still ends somewhere, but not in zone 1.
    const auto passes = TraceLoneParticle(8, 77, 1000);
    ASSERT_TRUE(passes.has_value());
    EXPECT_NE(passes->Zone, 1);
}

// ---- bad input and output files ------------------------------------------------------------

struct BadCase {
    QStringList Args;
    // Compared by substring, so it may be part of the message.
    QString Named; ///< what the one stderr line must name
};

// Refused input: exit code 2, nothing on stdout, and one line on stderr
// that names what was refused.
void ExpectRefusedInOneLine(const CommandOutput& r, const QString& named)
{
    // ExitBadInput is the exit code every refused case must give.
    EXPECT_EQ(r.ExitCode, ExitBadInput);
    EXPECT_TRUE(r.Out.isEmpty());
    // Exactly one line break, and at the end, makes the message a single line.
    EXPECT_EQ(r.Err.count('\n'), 1);
    EXPECT_TRUE(r.Err.endsWith('\n'));
    // Every message starts with the program name and a colon.
    EXPECT_TRUE(r.Err.startsWith("kvarnel-sim: "));
    EXPECT_TRUE(Contains(r.Err, named)) << r.Err.toStdString();
}

// Each case names the value or option that was refused; quotes show the value as given, and a \n
// inside them is printed escaped so the message stays on one line.
TEST(SimBadInput, OneStderrLineExitTwoNothingOnStdout)
{
    const BadCase cases[] = {
        {{}, u"no command"_s},
        {{u"bogus"_s}, u"'bogus'"_s},
        {{u"trace"_s, u"--size"_s, u"15"_s, u"--y"_s, u"60"_s}, u"'15'"_s},
        {{u"trace"_s, u"--size"_s, u"-1"_s, u"--y"_s, u"60"_s}, u"'-1'"_s},
        {{u"trace"_s, u"--size"_s, u"abc"_s, u"--y"_s, u"60"_s}, u"'abc'"_s},
        {{u"trace"_s, u"--size"_s, u"3"_s, u"--y"_s, u"301"_s}, u"'301'"_s},
        {{u"trace"_s, u"--size"_s, u"3"_s, u"--y"_s}, u"'--y'"_s},
        {{u"trace"_s, u"--y"_s, u"60"_s}, u"--size"_s},
        {{u"trace"_s, u"--size"_s, u"3"_s, u"--y"_s, u"60"_s, u"--frob"_s}, u"'frob'"_s},
        {{u"trace"_s, u"--size"_s, u"3"_s, u"--y"_s, u"60"_s, u"extra"_s}, u"'extra'"_s},
        {{u"run"_s, u"--size"_s, u"3"_s}, u"'size'"_s},
        {{u"run"_s, u"--start"_s, u"24:00:00.000"_s}, u"'24:00:00.000'"_s},
        {{u"run"_s, u"--start"_s, u"12:60:00.000"_s}, u"'12:60:00.000'"_s},
        {{u"run"_s, u"--start"_s, u"12:00:00"_s}, u"'12:00:00'"_s},
        {{u"run"_s, u"--pass-ms"_s, u"86400001"_s}, u"'86400001'"_s},
        {{u"run"_s, u"--pass-ms"_s, u"1e3"_s}, u"'1e3'"_s},
        {{u"run"_s, u"--pass-ms"_s, u"5\n"_s}, u"'5\\n' for --pass-ms"_s},
        {{u"run"_s, u"--start"_s, u"12:00:00.000\n"_s}, u"'12:00:00.000\\n'"_s},
        {{u"efficiency"_s, u"--runs"_s, u"0"_s}, u"'0'"_s},
        {{u"efficiency"_s, u"--runs"_s, u"100001"_s}, u"'100001'"_s},
        {{u"efficiency"_s, u"--json"_s, u"--csv"_s}, u"--csv"_s},
        {{u"efficiency"_s, u"--plot"_s, u"chart.jpg"_s}, u"'chart.jpg'"_s},
        {{u"efficiency"_s, u"--jobs"_s, u"0"_s}, u"'0' for --jobs"_s},
        {{u"--frob"_s}, u"unknown option '--frob'"_s},
        {{u"trace"_s, u"--size"_s, u"5"_s, u"--size"_s, u"6"_s, u"--y"_s, u"60"_s}, u"--size given more than once"_s},
        {{u"efficiency"_s, u"--runs"_s, u"1"_s, u"--json"_s, u"--json"_s}, u"--json given more than once"_s},
        {{u"run"_s, u"-pass-ms"_s, u"5"_s, u"--pass-ms=6"_s}, u"--pass-ms given more than once"_s},
        {{u"efficiency"_s, u"--runs"_s, u"1"_s, u"--drain"_s, u"--drain"_s}, u"--drain given more than once"_s},
        {{u"trace"_s, u"--size"_s, u"3"_s, u"--y"_s, u"60"_s, u"--drain"_s}, u"'drain'"_s},
    };
    // SCOPED_TRACE labels failures with the command line of the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        ExpectRefusedInOneLine(Sim(c.Args), c.Named);
    }
}

TEST(SimCommandLine, HelpAndVersionGoToStdoutWithExitZero)
{
    // The empty list checks top-level --help and --version before any command.
    const QStringList commands[] = {{}, {u"trace"_s}, {u"run"_s}, {u"efficiency"_s}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const auto help = Sim(command + QStringList{u"--help"_s});
        EXPECT_EQ(help.ExitCode, ExitOk);
        EXPECT_TRUE(help.Err.isEmpty());
        // Top-level help begins with the program name and a colon, each command's help with a
        // usage line.
        EXPECT_TRUE(help.Out.startsWith(command.isEmpty() ? "kvarnel-sim: " : "Usage: kvarnel-sim "))
            << help.Out.toStdString();
        const auto version = Sim(command + QStringList{u"--version"_s});
        EXPECT_EQ(version.ExitCode, ExitOk);
        // The version line is the program name, KVARNEL_VERSION and a line break, the same for
        // every command.
        EXPECT_EQ(version.Out, QByteArray("kvarnel-sim " KVARNEL_VERSION "\n"));
        EXPECT_TRUE(version.Err.isEmpty());
    }
    const auto r = Sim({u"--help"_s});
    // Top-level help must mention every option of every command.
    for (const char* option : {"--size", "-y <Y>", "--flow", "--drag", "--json", "--csv", "--start", "--pass-ms",
                               "--particles", "--pass-digests", "--runs", "--plot", "--jobs", "--drain", "--version"})
        EXPECT_TRUE(r.Out.contains(option)) << option;
    // Each help line fits 80 characters, counted as decoded characters, not UTF-8 bytes.
    for (const auto& line : r.Out.split('\n'))
        EXPECT_LE(QString::fromUtf8(line).size(), 80) << line.toStdString();
}

TEST(SimOutputFiles, UnwritablePathIsReportedAndLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The directory named in the path is never created, so opening the file fails.
    const QString missing = dir.filePath(u"missing/out.csv"_s);
    const QString missingPlot = dir.filePath(u"missing/out.png"_s);
    const BadCase cases[] = {
        {{u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--particles"_s, missing}, missing + u"': No such file"_s},
        {{u"efficiency"_s, u"--runs"_s, u"1"_s, u"--plot"_s, missingPlot}, missingPlot + u"': No such file"_s},
        {{u"run"_s, u"--particles"_s, dir.path()}, u"cannot write '%1': Is a directory"_s.arg(dir.path())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        ExpectRefusedInOneLine(Sim(c.Args), c.Named);
        // After each refusal the temporary directory must still hold no file at all.
        EXPECT_EQ(FilesUnder(dir.path()), QStringList());
    }
}

// ---- plot ----------------------------------------------------------------------------------

TEST(SimPlot, PngAndSvgAreImagesOfTheRightSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(u"grade.png"_s);
    // An upper-case extension must still give SVG, as the checks below require.
    const QString svg = dir.filePath(u"grade.SVG"_s);
    const QStringList run{u"efficiency"_s, u"--runs"_s, u"2"_s, u"--start"_s, u"12:00:00.000"_s, u"--plot"_s};

    const auto r = Sim(run + QStringList{png});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    // Writing a plot does not replace the table on stdout.
    EXPECT_TRUE(Contains(r.Out, u"Cut size"_s)) << "the table is still printed";
    QImageReader reader(png);
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    // The PNG is 1200 × 800 pixels.
    EXPECT_EQ(image.size(), QSize(1200, 800));
    // Something was drawn: the zone I curve's blue is on the page.
    int blue = 0;
    // Every second pixel in each direction is sampled, a quarter of the image.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as blue when blue is above 150 and red below 80.
            blue += c.blue() > 150 && c.red() < 80;
        }
    EXPECT_GT(blue, 100);

    const auto s = Sim(run + QStringList{svg});
    ASSERT_EQ(s.ExitCode, ExitOk) << s.Err.toStdString();
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The SVG declares the same 1200 × 800 size, and its viewBox must match once rendered.
    EXPECT_TRUE(text.contains(R"(<svg width="1200" height="800")"));
    QSvgRenderer renderer(text);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 1200, 800));
}

// ---- model state ---------------------------------------------------------------------------

TEST(SimModelState, CommandsPutBackTheRealClockAndTheObserver)
{
    const ModelStateScope scope; // the model's parameters at their start-up values
    // Counts ParticleAdded calls, so any particle reported to it during a command is seen.
    struct Sentinel : ModelObserver {
        int added = 0;
        void ParticleAdded(const Particle&) override { ++added; }
    } sentinel;
    const QStringList commands[] = {
        {u"run"_s, u"--start"_s, u"03:00:00.000"_s},
        {u"efficiency"_s, u"--runs"_s, u"2"_s, u"--start"_s, u"03:00:00.000"_s},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // Set before each command, so each one must put it back.
        SetModelObserver(&sentinel);
        ASSERT_EQ(Sim(args).ExitCode, ExitOk);
        EXPECT_EQ(CurrentModelObserver(), &sentinel);
        // Zero shows the command's particles went to its own observer, not this one.
        EXPECT_EQ(sentinel.added, 0) << "the simulator's own observer served the run";
        // No particle list is left behind after the command.
        EXPECT_EQ(ParticleHead, nullptr);
        // FlowSpeed is back at its nominal value.
        EXPECT_EQ(FlowSpeed, NominalFlowSpeed);
        // The generator reads the real clock again, not 03:00.
        ReseedFromClock();
        const std::int64_t now = utc::MsOfDay(RealUtcTimeOfDay());
        // The gap is taken modulo a day so a seed just before midnight still counts: now 500 with
        // seed 86,399,800 gives (500 − 86,399,800 + 86,400,000) mod 86,400,000 = 700.
        const std::int64_t gap = (now - static_cast<std::int64_t>(RandomSeed) + utc::MsPerDay) % utc::MsPerDay;
        EXPECT_LT(gap, 1000);
    }
    // The sentinel is local, so it is detached before the test returns.
    SetModelObserver(nullptr);
}

} // namespace
