// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's commands, run in-process through RunCommandLine.
#include "ModelState.h"
#include "ParticleStep.h"
#include "SimCommandLine.h"
#include "SimCore.h"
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

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

using namespace kvarnel;
using namespace kvarnel::sim;
using namespace Qt::StringLiterals;

namespace {

CommandOutput Sim(QStringList args)
{
    args.prepend(u"kvarnel-sim"_s);
    return RunCommandLine(args);
}

QJsonObject JsonOf(const CommandOutput& r)
{
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(r.Out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

bool Contains(const QByteArray& haystack, const QString& needle) { return haystack.contains(needle.toUtf8()); }

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Integer count behind a share (%) of `made`.
int CountOf(double pct, double made) { return static_cast<int>(std::lround(pct * made / 100.0)); }

QStringList FilesUnder(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// ---- simulated clock -----------------------------------------------------------------------

TEST(SimClock, WrapsAtMidnightWithoutOverflow)
{
    EXPECT_EQ(AdvanceMs(MsPerDay - 1, 1, 5), 4);
    EXPECT_EQ(AdvanceMs(MsPerDay - 5, 1501, 0), MsPerDay - 5);
    // The largest efficiency request: run 99999 at 1501 × 86400000 ms per
    // run; the plain product would exceed 2^63.
    const std::uint64_t perRun = 1501ull * 86'399'999ull;
    const auto exact = static_cast<std::int64_t>(
        (static_cast<unsigned __int128>(99'999) * perRun + 43'200'000) % static_cast<unsigned>(MsPerDay));
    EXPECT_EQ(AdvanceMs(43'200'000, 99'999, perRun), exact);
    const TimeOfDay t = TimeOfDayFromMs(AdvanceMs(MsPerDay - 1, 2, 1));
    EXPECT_EQ((std::array{t.Hour, t.Minute, t.Second, t.Millisecond}), (std::array{0, 0, 0, 1}));
}

// ---- trace ---------------------------------------------------------------------------------

TEST(SimTrace, TextListsEveryStepThenTheCaptureByPartitionOne)
{
    const auto r = Sim({u"trace"_s, u"--size"_s, u"14"_s, u"--y"_s, u"60"_s});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.isEmpty());
    EXPECT_TRUE(Contains(r.Out, u"Caught by partition 1 into zone 1 (hopper I) on step 183 at X 269, Y 202"_s))
        << r.Out.toStdString();
    static const QRegularExpression stepRow(uR"(^\s*\d+\s+\d+\s+\d+\s+[0-9.]+\s+[0-9.]+$)"_s,
                                            QRegularExpression::MultilineOption);
    EXPECT_EQ(QString::fromUtf8(r.Out).count(stepRow), 182);
}

TEST(SimTrace, JsonPositionsReadBackAsTheModelsFloats)
{
    const auto r = Sim({u"trace"_s, u"--size"_s, u"14"_s, u"--y"_s, u"60"_s, u"--json"_s});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    const QJsonObject o = JsonOf(r);
    EXPECT_EQ(o[u"size"_s].toInt(), 14);
    EXPECT_EQ(o[u"y"_s].toInt(), 60);
    const QJsonObject caught = o[u"caught"_s].toObject();
    EXPECT_EQ(caught[u"zone"_s].toInt(), 1);
    EXPECT_EQ(caught[u"step"_s].toInt(), 183);
    EXPECT_EQ(caught[u"x"_s].toInt(), 269);
    EXPECT_EQ(caught[u"y"_s].toInt(), 202);

    InitModel();
    std::vector<TraceStep> model;
    TraceLoneParticle(14, 60, 10000, [&](const TraceStep& s) { model.push_back(s); });
    const QJsonArray steps = o[u"steps"_s].toArray();
    ASSERT_EQ(steps.size(), 182);
    ASSERT_EQ(model.size(), 182u);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QJsonObject s = steps[i].toObject();
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(s[u"step"_s].toInt(), static_cast<int>(i + 1));
        EXPECT_EQ(s[u"x"_s].toInt(), model[i].X);
        EXPECT_EQ(s[u"y"_s].toInt(), model[i].Y);
        EXPECT_EQ(Bits(static_cast<float>(s[u"xpos"_s].toDouble())), Bits(model[i].XPos));
        EXPECT_EQ(Bits(static_cast<float>(s[u"ypos"_s].toDouble())), Bits(model[i].YPos));
    }
    // Settling begins on step 22 (YPos 60.83885955810547), written with nine
    // significant digits; step 37 is the one diagonal step of rule A.
    EXPECT_EQ(static_cast<float>(steps[21].toObject()[u"ypos"_s].toDouble()), 60.83885955810547f);
    EXPECT_TRUE(Contains(r.Out, u"\"ypos\":60.8388596}"_s));
    EXPECT_EQ(static_cast<float>(steps[36].toObject()[u"xpos"_s].toDouble()), 63.5f);
    EXPECT_EQ(static_cast<float>(steps[36].toObject()[u"ypos"_s].toDouble()), 74.9217529296875f);
}

// ---- run -----------------------------------------------------------------------------------

TEST(SimRun, JsonOfTheFullRunFromNoonIsPinned)
{
    const auto r = Sim({u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    const QJsonObject o = JsonOf(r);
    EXPECT_EQ(o[u"start"_s].toString(), u"12:00:00.000"_s);
    EXPECT_EQ(o[u"pass_ms"_s].toInt(), 5);
    EXPECT_EQ(o[u"passes"_s].toInt(), 1501);
    EXPECT_EQ(o[u"made"_s].toInt(), 138);
    EXPECT_EQ(o[u"in_flight"_s].toInt(), 138 - (57 + 35 + 0 + 18));

    const int caught[4] = {57, 35, 0, 18};
    const int mass[4] = {617, 174, 0, 16};
    const QJsonArray zones = o[u"zones"_s].toArray();
    ASSERT_EQ(zones.size(), 4);
    for (int k = 0; k < 4; ++k) {
        const QJsonObject z = zones[k].toObject();
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(z[u"zone"_s].toInt(), k + 1);
        EXPECT_EQ(z[u"caught"_s].toInt(), caught[k]);
        EXPECT_EQ(z[u"mass"_s].toInt(), mass[k]);
        EXPECT_EQ(z[u"height"_s].toInt(), mass[k] / 100);
        EXPECT_EQ(z[u"top"_s].toInt(), 286 - mass[k] / 100);
        EXPECT_EQ(z[u"classes"_s].toArray().size(), 9);
    }
    const int zone1[9] = {0, 0, 0, 0, 19, 7, 24, 7, 0};
    const QJsonArray classes = zones[0].toObject()[u"classes"_s].toArray();
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(classes[c].toInt(), zone1[c]) << "class " << c;
}

TEST(SimRun, TextTableHasUnitsAndChartLabels)
{
    const auto r = Sim({u"run"_s, u"--start"_s, u"12:00:00.000"_s});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    const QString text = QString::fromUtf8(r.Out);
    static const QRegularExpression header(uR"(Zone\s+Caught\s+Mass \[px\]\s+Top \[px\]\s+Height \[px\]\s+<4\s+4\s+8\s+12\s+16\s+20\s+24\s+28\s+32\n)"_s);
    EXPECT_TRUE(text.contains(header)) << r.Out.toStdString();
    static const QRegularExpression zone1(uR"(\n1 hopper I\s+57\s+617\s+280\s+6\s+0\s+0\s+0\s+0\s+19\s+7\s+24\s+7\s+0\n)"_s);
    EXPECT_TRUE(text.contains(zone1)) << r.Out.toStdString();
}

TEST(SimRun, ParticlesCsvAccountsForEveryParticle)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"particles.csv"_s);
    const auto r = Sim({u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s, u"--particles"_s, path});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    const QJsonObject run = JsonOf(r);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    ASSERT_EQ(lines.takeLast(), QString()); // ends with a line break
    ASSERT_EQ(lines.takeFirst(), u"pass_made,size,entry_y,fate,pass_caught,tested_x,tested_y"_s);
    ASSERT_EQ(lines.size(), run[u"made"_s].toInt());

    int caught[5] = {}, mass[5] = {}, inFlight = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(u',');
        SCOPED_TRACE(lines[i].toStdString());
        ASSERT_EQ(f.size(), 7);
        const int made = f[0].toInt(), size = f[1].toInt(), y = f[2].toInt();
        // The opening pair, then one particle at the end of every 11th pass.
        EXPECT_EQ(made, i < 2 ? 0 : 11 * static_cast<int>(i - 1));
        EXPECT_TRUE(size >= 0 && size <= 14);
        EXPECT_TRUE(y >= 60 && y <= 89);
        if (f[3] == u"in_flight"_s) {
            ++inFlight;
            EXPECT_TRUE(f[4].isEmpty() && f[5].isEmpty() && f[6].isEmpty());
            continue;
        }
        const int zone = f[3].toInt(), pass = f[4].toInt(), x = f[5].toInt();
        ASSERT_TRUE(zone >= 1 && zone <= 4);
        EXPECT_GT(pass, made);
        EXPECT_LE(pass, 1501);
        if (zone == 4) {
            EXPECT_GT(x, 790); // the outlet catches beyond wall 3
        }
        ++caught[zone];
        mass[zone] += size;
    }
    // Made in the same simulated millisecond, the opening pair are twins.
    EXPECT_EQ(lines[0], lines[1]);
    // Stepped from pass 1 and meeting no sediment on their way, they share
    // the fate of a lone particle: caught on the same step, at the same
    // tested position.
    const QStringList first = lines[0].split(u',');
    InitModel();
    const auto lone = TraceLoneParticle(first[1].toUInt(), first[2].toUInt(), 10000);
    ASSERT_TRUE(lone.has_value());
    EXPECT_EQ(first[3].toInt(), lone->Zone);
    EXPECT_EQ(first[4].toUInt(), lone->Step);
    EXPECT_EQ(first[5].toInt(), lone->X);
    EXPECT_EQ(first[6].toInt(), lone->Y);

    EXPECT_EQ(inFlight, run[u"in_flight"_s].toInt());
    const QJsonArray zones = run[u"zones"_s].toArray();
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(caught[k], zones[k - 1].toObject()[u"caught"_s].toInt()) << "zone " << k;
        EXPECT_EQ(mass[k], zones[k - 1].toObject()[u"mass"_s].toInt()) << "zone " << k;
    }
}

// ---- efficiency ----------------------------------------------------------------------------

TEST(SimEfficiency, RunsFollowOneAnotherOnTheClock)
{
    // Run 1 starts 1501 passes × 5 ms = 7.505 s after run 0.
    const auto eff = Sim({u"efficiency"_s, u"--runs"_s, u"2"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s});
    const auto a = Sim({u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s});
    const auto b = Sim({u"run"_s, u"--start"_s, u"12:00:07.505"_s, u"--json"_s});
    ASSERT_EQ(eff.ExitCode, ExitOk) << eff.Err.toStdString();
    const QJsonObject e = JsonOf(eff), ra = JsonOf(a), rb = JsonOf(b);
    EXPECT_EQ(e[u"made"_s].toInt(), ra[u"made"_s].toInt() + rb[u"made"_s].toInt());

    int caught[4] = {}, inFlight = 0;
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
    EXPECT_EQ(inFlight, ra[u"in_flight"_s].toInt() + rb[u"in_flight"_s].toInt());
}

TEST(SimEfficiency, ThreeRunsFromNoonArePinned)
{
    const QStringList args{u"efficiency"_s, u"--runs"_s, u"3"_s, u"--start"_s, u"12:00:00.000"_s};
    const auto r = Sim(args + QStringList{u"--json"_s});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    const QJsonObject o = JsonOf(r);
    EXPECT_EQ(o[u"made"_s].toInt(), 3 * 138);
    EXPECT_EQ(o[u"cut_size"_s][u"size"_s].toInt(), 11);
    EXPECT_EQ(o[u"cut_size"_s][u"diameter_um"_s].toInt(), 880);
    const QJsonArray sizes = o[u"sizes"_s].toArray();
    ASSERT_EQ(sizes.size(), 15);

    const QJsonObject s14 = sizes[14].toObject();
    EXPECT_EQ(s14[u"diameter_um"_s].toDouble(), 1120);
    EXPECT_EQ(s14[u"w_m_s"_s].toDouble(), static_cast<double>(DescentStep(14)) / 12.5);
    EXPECT_NEAR(s14[u"ar"_s].toDouble(), 4130.49, 0.01);
    EXPECT_NEAR(s14[u"re"_s].toDouble(), 0.0671087742 * 1000 * 1.12e-3 / 0.001, 1e-4);
    EXPECT_EQ(s14[u"regime"_s].toString(), u"transitional"_s);
    EXPECT_EQ(s14[u"made"_s].toInt(), 25);
    EXPECT_DOUBLE_EQ(s14[u"zone_pct"_s][0].toDouble(), 92.0);
    EXPECT_DOUBLE_EQ(s14[u"in_flight_pct"_s].toDouble(), 8.0);

    const QJsonObject s7 = sizes[7].toObject();
    EXPECT_EQ(s7[u"made"_s].toInt(), 25);
    EXPECT_DOUBLE_EQ(s7[u"zone_pct"_s][0].toDouble(), 36.0);
    EXPECT_DOUBLE_EQ(s7[u"zone_pct"_s][1].toDouble(), 48.0);

    const QJsonObject s0 = sizes[0].toObject();
    EXPECT_EQ(s0[u"made"_s].toInt(), 28);
    EXPECT_DOUBLE_EQ(s0[u"zone_pct"_s][3].toDouble(), 100.0 * 16 / 28);

    EXPECT_EQ(sizes[1].toObject()[u"regime"_s].toString(), u"Stokes"_s);
    EXPECT_NEAR(sizes[1].toObject()[u"ar"_s].toDouble(), 1.50528, 1e-5);
    EXPECT_EQ(sizes[2].toObject()[u"regime"_s].toString(), u"transitional"_s);

    // The CSV is the same table.
    const auto csv = Sim(args + QStringList{u"--csv"_s});
    ASSERT_EQ(csv.ExitCode, ExitOk);
    const QStringList lines = QString::fromUtf8(csv.Out).trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 16);
    EXPECT_TRUE(lines[0].startsWith(u"size_px,d_um,w_m_s,ar,re,regime,made,zone1_pct"_s));
    const QStringList row14 = lines[15].split(u',');
    ASSERT_EQ(row14.size(), 13);
    EXPECT_EQ(row14[0], u"14"_s);
    EXPECT_EQ(row14[6], u"25"_s);
    EXPECT_EQ(row14[7].toDouble(), 92.0);

    const auto text = Sim(args);
    EXPECT_TRUE(Contains(text.Out, u"Cut size of the ideal chamber (100 % caught in hopper I): Size 11 px, d = 880 µm"_s));
}

TEST(SimEfficiency, OutputDoesNotDependOnTheNumberOfWorkers)
{
    // 37 runs: batches of unequal length, and more workers than batches.
    const QStringList base{u"efficiency"_s, u"--runs"_s, u"37"_s, u"--start"_s, u"23:59:50.000"_s};
    for (const QString& format : {u"--json"_s, u"--csv"_s, QString()}) {
        QStringList args = base;
        if (!format.isEmpty())
            args << format;
        SCOPED_TRACE(args.join(u' ').toStdString());
        const auto one = Sim(args + QStringList{u"--jobs"_s, u"1"_s});
        ASSERT_EQ(one.ExitCode, ExitOk) << one.Err.toStdString();
        for (const char* jobs : {"2", "3", "5"}) {
            const auto many = Sim(args + QStringList{u"--jobs"_s, QString::fromLatin1(jobs)});
            ASSERT_EQ(many.ExitCode, ExitOk) << many.Err.toStdString();
            EXPECT_EQ(many.Out, one.Out) << "--jobs " << jobs;
        }
    }
}

class SimIdealChamber : public ::testing::Test {
protected:
    void SetUp() override { InitModel(); }
};

TEST_F(SimIdealChamber, HandWorkedSizes)
{
    // Settling steps between x 40 and partition 1 at x 280: (280 − 40) / 1.5
    // = 160. An entry Y (60..89) is caught when Y + 160 × DescentStep ≥ 155,
    // the top of partition 1.
    EXPECT_EQ(IdealStepsAvailable(), 160.0);

    // Size 14: DescentStep 0.83885968 → 134.2 px: even Y 60 reaches 194.
    EXPECT_EQ(IdealCaughtEntries(14), 30);
    // Size 8: DescentStep 0.44325 → 70.92 px: Y ≥ 84.08, so Y 85..89.
    EXPECT_EQ(IdealCaughtEntries(8), 5);
    // Size 10: DescentStep 0.5835 → 93.36 px: Y ≥ 61.64, so Y 62..89.
    EXPECT_EQ(IdealCaughtEntries(10), 28);
    // Size 11: 0.6506 → 104.1 px: Y ≥ 50.9, every entry. The cut size.
    EXPECT_EQ(IdealCaughtEntries(11), 30);
    // Size 2: 7.53 px; Size 0 does not settle at all.
    EXPECT_EQ(IdealCaughtEntries(2), 0);
    EXPECT_EQ(IdealCaughtEntries(0), 0);
    // A lower barrier is reached by more: Size 2 from Y ≥ 90 − 7.53 = 82.47.
    EXPECT_EQ(IdealCaughtEntries(2, 90), 7);

    ASSERT_TRUE(IdealCutSize().has_value());
    EXPECT_EQ(*IdealCutSize(), 11u);
    EXPECT_DOUBLE_EQ(IdealShare(8), 5.0 / 30);
}

// ---- bad input and output files ------------------------------------------------------------

struct BadCase {
    QStringList Args;
    QString Named; ///< what the one stderr line must name
};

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
        {{u"efficiency"_s, u"--runs"_s, u"0"_s}, u"'0'"_s},
        {{u"efficiency"_s, u"--runs"_s, u"100001"_s}, u"'100001'"_s},
        {{u"efficiency"_s, u"--json"_s, u"--csv"_s}, u"--csv"_s},
        {{u"efficiency"_s, u"--plot"_s, u"chart.jpg"_s}, u"'chart.jpg'"_s},
        {{u"efficiency"_s, u"--jobs"_s, u"0"_s}, u"'0' for --jobs"_s},
        {{u"--frob"_s}, u"unknown option '--frob'"_s},
        {{u"trace"_s, u"--size"_s, u"5"_s, u"--size"_s, u"6"_s, u"--y"_s, u"60"_s}, u"--size given more than once"_s},
        {{u"efficiency"_s, u"--runs"_s, u"1"_s, u"--json"_s, u"--json"_s}, u"--json given more than once"_s},
        {{u"run"_s, u"-pass-ms"_s, u"5"_s, u"--pass-ms=6"_s}, u"--pass-ms given more than once"_s},
    };
    for (const auto& c : cases) {
        const auto r = Sim(c.Args);
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        EXPECT_EQ(r.ExitCode, ExitBadInput);
        EXPECT_TRUE(r.Out.isEmpty());
        EXPECT_EQ(r.Err.count('\n'), 1);
        EXPECT_TRUE(r.Err.endsWith('\n'));
        EXPECT_TRUE(r.Err.startsWith("kvarnel-sim: "));
        EXPECT_TRUE(Contains(r.Err, c.Named)) << r.Err.toStdString();
    }
}

TEST(SimCommandLine, HelpAndVersionGoToStdoutWithExitZero)
{
    const QStringList commands[] = {{}, {u"trace"_s}, {u"run"_s}, {u"efficiency"_s}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const auto help = Sim(command + QStringList{u"--help"_s});
        EXPECT_EQ(help.ExitCode, ExitOk);
        EXPECT_TRUE(help.Err.isEmpty());
        EXPECT_TRUE(help.Out.startsWith(command.isEmpty() ? "kvarnel-sim: " : "Usage: kvarnel-sim ")) << help.Out.toStdString();
        const auto version = Sim(command + QStringList{u"--version"_s});
        EXPECT_EQ(version.ExitCode, ExitOk);
        EXPECT_EQ(version.Out, QByteArray("kvarnel-sim " KVARNEL_VERSION "\n"));
        EXPECT_TRUE(version.Err.isEmpty());
    }
    const auto r = Sim({u"--help"_s});
    for (const char* option : {"--size", "--y", "--json", "--csv", "--start", "--pass-ms", "--particles", "--runs",
                               "--plot", "--jobs", "--version"})
        EXPECT_TRUE(r.Out.contains(option)) << option;
    for (const auto& line : r.Out.split('\n'))
        EXPECT_LE(QString::fromUtf8(line).size(), 80) << line.toStdString();
}

TEST(SimOutputFiles, UnwritablePathIsReportedAndLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(u"missing/out.csv"_s);
    const QString missingPlot = dir.filePath(u"missing/out.png"_s);
    const BadCase cases[] = {
        {{u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--particles"_s, missing}, missing + u"': No such file"_s},
        {{u"efficiency"_s, u"--runs"_s, u"1"_s, u"--plot"_s, missingPlot}, missingPlot + u"': No such file"_s},
        {{u"run"_s, u"--particles"_s, dir.path()}, u"cannot write '%1': Is a directory"_s.arg(dir.path())},
    };
    for (const auto& c : cases) {
        const auto r = Sim(c.Args);
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        EXPECT_EQ(r.ExitCode, ExitBadInput);
        EXPECT_TRUE(r.Out.isEmpty());
        EXPECT_EQ(r.Err.count('\n'), 1);
        EXPECT_TRUE(Contains(r.Err, c.Named)) << r.Err.toStdString();
        EXPECT_EQ(FilesUnder(dir.path()), QStringList());
    }
}

// ---- plot ----------------------------------------------------------------------------------

TEST(SimPlot, PngAndSvgAreImagesOfTheRightSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(u"grade.png"_s);
    const QString svg = dir.filePath(u"grade.SVG"_s);
    const QStringList run{u"efficiency"_s, u"--runs"_s, u"2"_s, u"--start"_s, u"12:00:00.000"_s, u"--plot"_s};

    const auto r = Sim(run + QStringList{png});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    EXPECT_TRUE(Contains(r.Out, u"Cut size"_s)) << "the table is still printed";
    QImageReader reader(png);
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1200, 800));
    // Something was drawn: the zone I curve's blue is on the page.
    int blue = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            blue += c.blue() > 150 && c.red() < 80;
        }
    EXPECT_GT(blue, 100);

    const auto s = Sim(run + QStringList{svg});
    ASSERT_EQ(s.ExitCode, ExitOk) << s.Err.toStdString();
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(R"(<svg width="1200" height="800")"));
    QSvgRenderer renderer(text);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 1200, 800));
}

// ---- model state ---------------------------------------------------------------------------

TEST(SimModelState, CommandsPutBackTheRealClockAndTheObserver)
{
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
        SetModelObserver(&sentinel);
        ASSERT_EQ(Sim(args).ExitCode, ExitOk);
        EXPECT_EQ(CurrentModelObserver(), &sentinel);
        EXPECT_EQ(sentinel.added, 0) << "the simulator's own observer served the run";
        EXPECT_EQ(ParticleHead, nullptr);
        EXPECT_EQ(FlowSpeed, 6.0f);
        // The generator reads the real clock again, not 03:00.
        ReseedFromClock();
        const std::int64_t now = MsOfDay(RealUtcTimeOfDay());
        const std::int64_t gap = (now - static_cast<std::int64_t>(RandomSeed) + MsPerDay) % MsPerDay;
        EXPECT_LT(gap, 1000);
    }
    SetModelObserver(nullptr);
}

} // namespace
