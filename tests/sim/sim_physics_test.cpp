// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's physics through the simulator: runs that move the same
// liquid at every pump speed, the ideal chamber against its theory, real
// masses, and numbers a reader can read.
#include "ModelState.h"
#include "SimCommandLine.h"
#include "SimTestHelpers.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kvarnel;
using namespace kvarnel::sim;
using namespace kvarnel::testing;
using namespace Qt::StringLiterals;

namespace {

QJsonObject Ok(const CommandOutput& r)
{
    EXPECT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    return JsonOf(r);
}

TEST(SimPumpSpeed, ASlowerPumpMakesMoreShorterPassesAndAsManyParticles)
{
    const struct {
        const char* hz;
        int passes;
        int spawnEvery;
    } cases[] = {{"50", 1501, 11}, {"20", 3753, 28}, {"10", 7505, 55}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        const QString csv = dir.filePath(u"%1.csv"_s.arg(QLatin1String(c.hz)));
        const QJsonObject o = Ok(Sim({u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s, u"--frequency"_s,
                                      QString::fromLatin1(c.hz), u"--particles"_s, csv}));
        EXPECT_EQ(o[u"passes"_s].toInt(), c.passes);
        EXPECT_EQ(o[u"made"_s].toInt(), 2 + c.passes / c.spawnEvery);
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = file.readAll().trimmed().split('\n');
        ASSERT_GT(rows.size(), 3);
        EXPECT_EQ(rows[3].split(',')[0].toInt(), c.spawnEvery) << "the first particle after the opening pair";
    }
}

/// The share (%) of the particles made caught in each zone, by Size.
std::vector<double> HopperOneShares(const QJsonObject& efficiency)
{
    std::vector<double> shares;
    for (const QJsonValue& s : efficiency[u"sizes"_s].toArray())
        shares.push_back(s[u"zone_pct"_s][0].toDouble());
    return shares;
}

TEST(SimPumpSpeed, ASlowerPumpCatchesEverySizeInHopperOneAtLeastAsOften)
{
    const QStringList liquids[] = {{u"--liquid"_s, u"water"_s},
                                   {u"--liquid"_s, u"water"_s, u"--flow"_s, u"ideal"_s},
                                   {u"--liquid"_s, u"oil"_s, u"--density"_s, u"7850"_s}};
    for (const QStringList& liquid : liquids) {
        SCOPED_TRACE(liquid.join(u' ').toStdString());
        const QStringList series =
            QStringList{u"efficiency"_s, u"--runs"_s, u"40"_s, u"--start"_s, u"09:00:00.000"_s, u"--json"_s} + liquid;
        const auto fast = HopperOneShares(Ok(Sim(series + QStringList{u"--frequency"_s, u"50"_s})));
        const auto slow = HopperOneShares(Ok(Sim(series + QStringList{u"--frequency"_s, u"10"_s})));
        ASSERT_EQ(fast.size(), slow.size());
        for (std::size_t s = 0; s < fast.size(); ++s)
            EXPECT_GE(slow[s], fast[s]) << "Size " << s;
    }
}

// Plug flow: every entry height falls at the particle's own velocity, so the
// simulated hopper I agrees with the theory of the ideal chamber. (The
// finished shares lean a little towards hopper I: of the particles made
// late in a run, those bound further on are still in flight at its end.)
TEST(SimIdealChamberRuns, HopperOneAgreesWithTheTheoryOverAThousandRuns)
{
    const QStringList settings[] = {{u"--frequency"_s, u"30"_s},
                                    {u"--density"_s, u"1250"_s},
                                    {u"--liquid"_s, u"oil"_s, u"--density"_s, u"7850"_s, u"--frequency"_s, u"10"_s}};
    for (const QStringList& s : settings) {
        SCOPED_TRACE(s.join(u' ').toStdString());
        const QJsonObject o = Ok(Sim(QStringList{u"efficiency"_s, u"--runs"_s, u"1000"_s, u"--start"_s,
                                                 u"06:00:00.000"_s, u"--flow"_s, u"ideal"_s, u"--json"_s} +
                                     s));
        int compared = 0;
        for (const QJsonValue& size : o[u"sizes"_s].toArray()) {
            const double finished = size[u"zone_finished_pct"_s][0].toDouble();
            if (finished == 0)
                continue;
            ++compared;
            EXPECT_NEAR(finished, size[u"ideal_zone1_pct"_s].toDouble(), 4.0) << "Size " << size[u"size"_s].toInt();
        }
        EXPECT_GE(compared, 6);
    }
}

TEST(SimIdealChamberRuns, InGlycerinTheParticlesDensityDecides)
{
    // At 10 Hz a 1.12 mm steel sphere settles 0.04 px per step in glycerin
    // while the flow carries it 0.3: from the lowest entries it comes down
    // to wall 3's top (183) before the outlet. Sand of 1350 kg/m³ falls a
    // seventy-fourth of that.
    auto hopperThree = [](const char* density) {
        const QJsonObject o = Ok(Sim({u"efficiency"_s, u"--runs"_s, u"20"_s, u"--start"_s, u"12:00:00.000"_s,
                                      u"--json"_s, u"--liquid"_s, u"glycerin"_s, u"--frequency"_s, u"10"_s, u"--flow"_s,
                                      u"ideal"_s, u"--density"_s, QString::fromLatin1(density)}));
        double share = 0;
        for (const QJsonValue& size : o[u"sizes"_s].toArray())
            share += size[u"zone_finished_pct"_s][2].toDouble();
        return share;
    };
    EXPECT_EQ(hopperThree("1350"), 0.0);
    EXPECT_GT(hopperThree("7850"), 0.0);
}

TEST(SimRun, RealMassesAddUpTheParticleRows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"particles.csv"_s);
    const QJsonObject run = Ok(Sim({u"run"_s, u"--start"_s, u"12:00:00.000"_s, u"--json"_s, u"--liquid"_s, u"oil"_s,
                                    u"--density"_s, u"7850"_s, u"--particles"_s, path}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> rows = file.readAll().trimmed().split('\n');
    rows.removeFirst();
    double mg[ZoneCount + 1] = {};
    for (const QByteArray& row : rows) {
        const QList<QByteArray> f = row.split(',');
        if (f[3] == "in_flight")
            continue;
        const double d = f[1].toInt() * 80e-6; // m
        mg[f[3].toInt()] += 7850 * std::numbers::pi * d * d * d / 6 * 1e6;
    }
    const QJsonArray zones = run[u"zones"_s].toArray();
    double total = 0;
    for (int k = 1; k <= ZoneCount; ++k) {
        const QJsonObject z = zones[k - 1].toObject();
        EXPECT_NEAR(z[u"mass_mg"_s].toDouble(), mg[k], 1e-9 * (1 + mg[k])) << "zone " << k;
        EXPECT_TRUE(z.contains(u"mass"_s)) << "the sum of sizes stays beside it";
        total += mg[k];
    }
    EXPECT_GT(total, 1.0) << "a run of steel particles catches more than a milligram";
}

TEST(SimEfficiency, SmallNumbersKeepThreeSignificantDigits)
{
    const auto r =
        Sim({u"efficiency"_s, u"--runs"_s, u"1"_s, u"--start"_s, u"12:00:00.000"_s, u"--liquid"_s, u"glycerin"_s});
    ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    const QString text = QString::fromUtf8(r.Out);
    EXPECT_FALSE(text.contains(u" 0.00000 "_s) || text.contains(u" 0.00 "_s) || text.contains(u" 0.000 "_s))
        << r.Out.toStdString();
    // Size 14 in glycerin: w = d²·Δρ·g/(18μ) with d 1.12 mm, Δρ 89 kg/m³.
    const double w = 1.12e-3 * 1.12e-3 * 89 * 9.8 / (18 * 1.412f);
    EXPECT_TRUE(text.contains(QString::number(w, 'e', 2))) << QString::number(w, 'e', 2).toStdString();
}

} // namespace
