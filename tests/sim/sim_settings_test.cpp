// SPDX-License-Identifier: GPL-3.0-or-later
// The stand's settings on the simulator's command line, and efficiency --vary.
#include "ModelRun.h"
#include "ModelState.h"
#include "Settings.h"
#include "SimCommandLine.h"
#include "SimTestHelpers.h"
#include "SimulatedClock.h"
#include "Trace.h"

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>

using namespace kvarnel;
using namespace kvarnel::sim;
using namespace kvarnel::testing;
using namespace Qt::StringLiterals;

namespace {

// Options naming the values the program starts with. The next test requires that adding them
// changes no output byte.
const QStringList StartOptions{u"--liquid"_s,    u"water"_s, u"--density"_s,      u"1300"_s,
                               u"--frequency"_s, u"50"_s,    u"--max-diameter"_s, u"1.12"_s};

TEST(SimSettings, StartSettingsGiveTheSameBytesAsNoOptions)
{
    const QStringList commands[] = {
        {u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s},
        {u"trace"_s, u"--size"_s, u"14"_s, u"--y"_s, u"60"_s},
        {u"efficiency"_s, u"--runs"_s, u"3"_s, u"--start"_s, u"12:00:00.000"_s, u"--csv"_s},
        {u"efficiency"_s, u"--runs"_s, u"3"_s, u"--start"_s, u"12:00:00.000"_s},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.join(u' ').toStdString());
        // Each command runs once without the options and once with them appended; stdout must be
        // identical.
        const auto plain = Sim(c);
        ASSERT_EQ(plain.ExitCode, ExitOk) << plain.Err.toStdString();
        const auto given = Sim(c + StartOptions);
        EXPECT_EQ(given.ExitCode, ExitOk);
        EXPECT_EQ(given.Out, plain.Out);
    }
}

// The model's own run from noon at the given settings.
struct RunAtNoon : SimulatedClock {
    // Sized ZoneCount + 1 so zones can be indexed from 1. Index 0 stays 0.
    int Caught[ZoneCount + 1] = {};

    // The clock starts at 12 h in milliseconds: 12 × 3,600,000 = 43,200,000.
    explicit RunAtNoon(const StandSettings& s) : SimulatedClock(12LL * 3'600'000)
    {
        // Settings are applied, the clock installed and the run executed in that order, all within
        // the lifetime of this scope object.
        const ModelStateScope scope;
        EXPECT_TRUE(ApplySettings(s));
        Install();
        ExecuteRun(*this);
        for (int k = 1; k <= ZoneCount; ++k)
            Caught[k] = std::accumulate(std::begin(SizeHistogram[k]), std::end(SizeHistogram[k]), 0);
    }
};

TEST(SimSettings, RunAndTraceFollowTheOptions)
{
    const struct {
        QStringList options;
        StandSettings settings;
    } cases[] = {
        {{u"--liquid"_s, u"glycerin"_s}, {Liquid::Glycerin, 1350, 50, 15}},
        {{u"--liquid"_s, u"oil"_s, u"--density"_s, u"2650"_s}, {Liquid::Oil, 2650, 50, 15}},
        {{u"--frequency"_s, u"25"_s}, {Liquid::Water, 1300, 25, 15}},
        {{u"--max-diameter"_s, u"0.56"_s, u"--density"_s, u"1050"_s}, {Liquid::Water, 1050, 50, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(u' ').toStdString());
        const RunAtNoon model(c.settings);
        // The executable's JSON must agree with the in-process run at the same settings, both in
        // particles made and in each zone's catch.
        const auto r = Sim(QStringList{u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s} + c.options);
        ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
        const QJsonObject o = JsonOf(r);
        EXPECT_EQ(o[u"made"_s].toInt(), static_cast<int>(model.ParticlesMade));
        const QJsonArray zones = o[u"zones"_s].toArray();
        ASSERT_EQ(zones.size(), ZoneCount);
        for (int k = 1; k <= ZoneCount; ++k)
            EXPECT_EQ(zones[k - 1].toObject()[u"caught"_s].toInt(), model.Caught[k]) << "zone " << k;

        const ModelStateScope scope;
        ApplySettings(c.settings);
        // Traces the largest size the settings allow, sizeRange - 1. The default case gives 14;
        // the 0.56 mm case, with sizeRange 8, gives 7.
        const auto lone = TraceLoneParticle(c.settings.sizeRange - 1u, 60, 10000);
        const auto t = Sim(QStringList{u"trace"_s, u"--size"_s, QString::number(c.settings.sizeRange - 1), u"--y"_s,
                                       u"60"_s, u"--json"_s} +
                           c.options);
        ASSERT_EQ(t.ExitCode, ExitOk) << t.Err.toStdString();
        const QJsonObject capture = JsonOf(t)[u"caught"_s].toObject();
        // Checked before `lone` is dereferenced below; the ASSERT ends this test if no capture was
        // found.
        ASSERT_TRUE(lone.has_value());
        EXPECT_EQ(capture[u"zone"_s].toInt(), lone->Zone);
        EXPECT_EQ(capture[u"step"_s].toInt(), static_cast<int>(lone->Step));
    }
    EXPECT_EQ(RunAtNoon({Liquid::Glycerin, 1350, 50, 15}).Caught[1], 0) << "glycerin catches nothing in hopper I";
}

TEST(SimSettings, ValuesOutsideTheLimitsExitTwoWithOneLine)
{
    const struct {
        QStringList args;
        const char* named;
    } cases[] = {
        {{u"--liquid"_s, u"mercury"_s}, "'mercury' for --liquid: expected water, oil or glycerin"},
        {{u"--density"_s, u"1000"_s}, "particle density 1000 kg/m³ is not one of 1050..7850"},
        {{u"--liquid"_s, u"glycerin"_s, u"--density"_s, u"1300"_s}, "not one of 1350..7850 kg/m³"},
        {{u"--density"_s, u"7900"_s}, "particle density 7900"},
        {{u"--flow"_s, u"plug"_s}, "'plug' for --flow: expected stand or ideal"},
        {{u"--drag"_s, u"newton"_s}, "'newton' for --drag: expected stand or standard"},
        {{u"--vary"_s, u"liquid=water,water"_s}, "water and water give the same liquid"},
        {{u"--vary"_s, u"max-diameter=1.12,1.120"_s}, "1.12 and 1.120 give the same max-diameter"},
        {{u"--density"_s, u"1325"_s}, "steps of 50"},
        {{u"--density"_s, u"-50"_s}, "'-50' for --density"},
        {{u"--frequency"_s, u"5"_s}, "pump frequency 5 Hz is not one of 10..50 Hz"},
        {{u"--frequency"_s, u"47"_s}, "steps of 5"},
        {{u"--max-diameter"_s, u"1.20"_s}, "largest diameter 1.20 mm is not one of 0.24..1.12 mm"},
        {{u"--max-diameter"_s, u"0.30"_s}, "largest diameter 0.30 mm"},
        {{u"--max-diameter"_s, u"1,12"_s}, "'1,12' for --max-diameter"},
        {{u"--vary"_s, u"colour=red"_s}, "'colour=red' for --vary"},
        {{u"--vary"_s, u"frequency=20,,50"_s}, "'frequency=20,,50' for --vary"},
        {{u"--vary"_s, u"frequency"_s}, "'frequency' for --vary"},
        {{u"--vary"_s, u"frequency=10,15,20,25,30,35,40,45,50"_s}, "1 to 8 values"},
        {{u"--vary"_s, u"frequency=20,55"_s}, "pump frequency 55 Hz"},
        // A pattern's $ would take a value ending in a line break.
        {{u"--vary"_s, u"frequency=10\n,20"_s, u"--csv"_s}, "'10\\n' for --vary frequency"},
        {{u"--density"_s, u"1300\n"_s}, "'1300\\n' for --density"},
        {{u"--max-diameter"_s, u"0.56\n"_s}, "'0.56\\n' for --max-diameter"},
        {{u"--vary"_s, u"liquid=water,mud"_s}, "'mud' for --vary liquid"},
        {{u"--vary"_s, u"density=1300"_s, u"--density"_s, u"1400"_s}, "--vary density and --density exclude"},
        {{u"--vary"_s, u"liquid=water,glycerin"_s, u"--density"_s, u"1300"_s}, "not one of 1350..7850"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // Every bad value goes through efficiency with one run. It must give ExitBadInput, an
        // empty stdout, and one stderr line containing the expected fragment.
        const auto r = Sim(QStringList{u"efficiency"_s, u"--runs"_s, u"1"_s} + c.args);
        EXPECT_EQ(r.ExitCode, ExitBadInput);
        EXPECT_TRUE(r.Out.isEmpty());
        EXPECT_EQ(r.Err.count('\n'), 1);
        EXPECT_TRUE(r.Err.contains(c.named)) << r.Err.toStdString();
    }
    // The same size 14 that the defaults accept is rejected once --max-diameter 0.56 shrinks the
    // size range to 8.
    const auto trace = Sim({u"trace"_s, u"--size"_s, u"14"_s, u"--y"_s, u"60"_s, u"--max-diameter"_s, u"0.56"_s});
    EXPECT_EQ(trace.ExitCode, ExitBadInput) << "Size 14 is beyond the largest diameter";
    EXPECT_TRUE(trace.Err.contains("'14' for --size")) << trace.Err.toStdString();
}

// Each value's table is the table that the value alone gives.
TEST(SimVary, OneTablePerValueInEveryFormat)
{
    const QStringList series{u"efficiency"_s, u"--runs"_s, u"2"_s, u"--start"_s, u"12:00:00.000"_s};
    const QStringList vary{u"--vary"_s, u"frequency=20,50"_s};
    const QString values[] = {u"20"_s, u"50"_s};

    // The JSON holds the varied setting's name and one table per value, in the order given.
    const auto json = Sim(series + vary + QStringList{u"--json"_s});
    ASSERT_EQ(json.ExitCode, ExitOk) << json.Err.toStdString();
    const QJsonObject o = JsonOf(json);
    EXPECT_EQ(o[u"vary"_s].toString(), u"frequency"_s);
    const QJsonArray tables = o[u"tables"_s].toArray();
    ASSERT_EQ(tables.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QJsonObject table = tables[i].toObject();
        EXPECT_EQ(table[u"value"_s].toString(), values[i]);
        EXPECT_EQ(table[u"settings"_s].toObject()[u"pump_frequency_hz"_s].toInt(), values[i].toInt());
        EXPECT_EQ(table[u"settings"_s].toObject()[u"flow_l_h"_s].toInt(), FlowReadingLitresPerHour(values[i].toInt()));
        // Once "value" is removed, each table must equal the JSON of a single run at that
        // frequency alone.
        table.remove(u"value"_s);
        QJsonObject alone = JsonOf(Sim(series + QStringList{u"--json"_s, u"--frequency"_s, values[i]}));
        // At 50, the start value, the single run has no "settings" object, so the table's own is
        // copied in before comparing.
        if (values[i] == u"50"_s)
            alone.insert(u"settings"_s, table[u"settings"_s]); // the start settings are not named alone
        EXPECT_EQ(table, alone) << "value " << values[i].toStdString();
    }

    const auto csv = Sim(series + vary + QStringList{u"--csv"_s});
    ASSERT_EQ(csv.ExitCode, ExitOk) << csv.Err.toStdString();
    QByteArray expected;
    for (int i = 0; i < 2; ++i) {
        const QList<QByteArray> lines =
            Sim(series + QStringList{u"--csv"_s, u"--frequency"_s, values[i]}).Out.split('\n');
        for (qsizetype l = 0; l < lines.size(); ++l)
            if (!lines[l].isEmpty() && (l > 0 || i == 0))
                expected += (l == 0 ? QByteArray("frequency_hz") : values[i].toUtf8()) + ',' + lines[l] + '\n';
    }
    EXPECT_EQ(csv.Out, expected);

    const auto text = Sim(series + vary);
    ASSERT_EQ(text.ExitCode, ExitOk) << text.Err.toStdString();
    // The text form prints one full report per value, each under a "== frequency=… ==" heading,
    // with a blank line between reports.
    EXPECT_EQ(text.Out.count("Cut size of the ideal chamber"), 2);
    EXPECT_TRUE(text.Out.startsWith("== frequency=20 ==\nSettings: water")) << text.Out.left(200).toStdString();
    EXPECT_TRUE(text.Out.contains("\n\n== frequency=50 ==\n"));
}

TEST(SimVary, PlotIsOnePngWithACurvePerValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(u"vary.png"_s);
    const auto r = Sim({u"efficiency"_s, u"--runs"_s, u"3"_s, u"--start"_s, u"12:00:00.000"_s, u"--vary"_s,
                        u"frequency=20,35,50"_s, u"--plot"_s, png});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    // With the plot going to a file, stdout still carries one text report per value.
    EXPECT_EQ(r.Out.count("Cut size of the ideal chamber"), 3);
    QImageReader reader(png);
    EXPECT_EQ(reader.format(), "png");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1200, 800));
    // Each value's colour is on the page: blue, vermilion, bluish green.
    const QColor colours[] = {QColor(0x00, 0x72, 0xb2), QColor(0xd5, 0x5e, 0x00), QColor(0x00, 0x9e, 0x73)};
    // Counts pixels that exactly match each curve colour. More than 200 means that value's curve
    // was drawn, not just a legend mark.
    for (const QColor& want : colours) {
        int seen = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                seen += image.pixelColor(x, y).rgb() == want.rgb();
        EXPECT_GT(seen, 200) << want.name().toStdString();
    }
}

} // namespace
