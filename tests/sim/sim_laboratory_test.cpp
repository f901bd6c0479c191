// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's way of counting through the simulator: runs that drain
// the chamber, classes by diameter, shares of every counted particle and the
// cut sizes, checked against the run's own particles and hand-made physics.
#include "CommandSupport.h"
#include "IdealChamber.h"
#include "ModelState.h"
#include "Settings.h"
#include "SettlingLaw.h"
#include "SimCommandLine.h"
#include "SimTestHelpers.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <vector>

using namespace kvarnel;
using namespace kvarnel::sim;
using namespace kvarnel::testing;
using namespace Qt::StringLiterals;

namespace {

// One row of --particles.
struct Particle {
    // The pass on which the particle was made; a fed run and a drained run of the same options
    // must report the same value for each row index.
    int PassMade = 0;
    // The diameter class, 80 µm per Size; Size 0 is a particle of zero diameter, which the run
    // reports apart and leaves out of every class and share.
    int Size = 0;
    // The entry height, compared row by row between a fed and a drained run.
    int EntryY = 0;
    int Zone = 0; ///< 0 while in flight
    // 0 for a particle still in flight, like Zone, because RunWithParticles stores 0 in both for
    // an "in_flight" row.
    int PassCaught = 0;
};

// The run's JSON report beside the rows of its --particles file, kept in file order so two runs
// can be compared by index.
struct RunOutput {
    QJsonObject Json;
    std::vector<Particle> Particles;
};

// Runs `run --json --particles <temp file>` with the options, then parses the CSV into Particle
// rows. Failures are EXPECTs, not ASSERTs, so the function still returns and the calling test goes
// on to report what differs.
RunOutput RunWithParticles(const QStringList& options)
{
    // The directory and the CSV in it are removed when dir leaves scope, so the file has to be
    // read before returning.
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"particles.csv"_s);
    const auto r = Sim(QStringList{u"run"_s, u"--json"_s, u"--particles"_s, path} + options);
    EXPECT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
    RunOutput out{JsonOf(r), {}};
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // trimmed() drops the trailing newline so the split yields no empty last row; removeFirst then
    // drops the header row.
    QList<QByteArray> rows = file.readAll().trimmed().split('\n');
    rows.removeFirst();
    for (const QByteArray& row : rows) {
        const QList<QByteArray> f = row.split(',');
        // A particle in flight writes "in_flight" in the zone column and has no catch pass, so
        // both are stored as 0, which the tests read as "not caught".
        const bool flying = f[3] == "in_flight";
        out.Particles.push_back(
            {f[0].toInt(), f[1].toInt(), f[2].toInt(), flying ? 0 : f[3].toInt(), flying ? 0 : f[4].toInt()});
    }
    return out;
}

// Converts a JSON array to ints in order; a value that is not an array gives an empty vector.
std::vector<int> Ints(const QJsonValue& array)
{
    std::vector<int> v;
    for (const QJsonValue& x : array.toArray())
        v.push_back(x.toInt());
    return v;
}

/// The chart's class of a Size: Size / 2 rounded half to even.
int ChartClass(int size)
{
    // Worked: Size 4 gives 2; Size 5 gives below 2, which is even, so 2 (2.5 to 2); Size 7 gives
    // below 3, which is odd, so 4 (3.5 to 4); Size 1 gives 0.
    if (size % 2 == 0)
        return size / 2;
    const int below = (size - 1) / 2;
    return below % 2 == 0 ? below : below + 1;
}

/// Sizes 0 .. largest for a largest diameter in mm (80 µm a Size).
int LargestSize(double mm) { return static_cast<int>(std::lround(mm / 0.08)); }

// One setting for the drain tests: its command-line options, plus the largest diameter and
// particle density the hand calculations must assume for them, because the tests do not read these
// back from the run.
struct LabCase {
    QStringList Options;
    // 1.12 mm gives LargestSize 14, so Sizes 0 to 14 and diameters 80 to 1120 µm.
    double MaxDiameterMm = 1.12;
    int DensityKgM3 = 1300;
};

// The settings the drain must empty the chamber at, the slowest flows and
// the most viscous liquid among them.
const LabCase DrainCases[] = {
    {{u"--start"_s, u"10:00:00.000"_s}},
    {{u"--start"_s, u"10:00:00.000"_s, u"--frequency"_s, u"10"_s}},
    {{u"--start"_s, u"07:30:00.000"_s, u"--liquid"_s, u"oil"_s, u"--density"_s, u"7850"_s, u"--frequency"_s, u"10"_s},
     1.12,
     7850},
    {{u"--start"_s, u"07:30:00.000"_s, u"--liquid"_s, u"glycerin"_s, u"--frequency"_s, u"10"_s}, 1.12, 1350},
    {{u"--start"_s, u"16:45:00.000"_s, u"--flow"_s, u"ideal"_s, u"--drag"_s, u"standard"_s, u"--frequency"_s, u"25"_s}},
    {{u"--start"_s, u"16:45:00.000"_s, u"--max-diameter"_s, u"0.56"_s, u"--density"_s, u"1050"_s}, 0.56, 1050},
};

// Runs each case with and without --drain and compares the rows: the drain may only add passes
// after the feeding, catching what was left in flight, and must not change any particle that was
// already caught.
TEST(SimDrain, TheChamberEmptiesAfterTheSameFeeding)
{
    for (const LabCase& c : DrainCases) {
        SCOPED_TRACE(c.Options.join(u' ').toStdString());
        const RunOutput fed = RunWithParticles(c.Options);
        // Appending --drain keeps the options otherwise the same; the row comparison relies on
        // both runs writing the same particles in the same order.
        const RunOutput drained = RunWithParticles(c.Options + QStringList{u"--drain"_s});
        const QJsonObject& d = drained.Json;
        EXPECT_FALSE(fed.Json[u"drain"_s].toBool());
        EXPECT_EQ(fed.Json[u"drain_passes"_s].toInt(), 0);
        EXPECT_TRUE(d[u"drain"_s].toBool());
        EXPECT_EQ(d[u"in_flight"_s].toInt(), 0);

        // The feeding is the same run: the same passes, the same particles,
        // and each one caught during it has the same fate.
        const int passes = d[u"passes"_s].toInt();
        EXPECT_EQ(passes, fed.Json[u"passes"_s].toInt());
        ASSERT_EQ(drained.Particles.size(), fed.Particles.size());
        // flyingAtTheEnd counts the fed run's particles still in flight; lastCaught is the latest
        // catch pass seen in the drained run.
        int flyingAtTheEnd = 0, lastCaught = 0;
        for (std::size_t i = 0; i < fed.Particles.size(); ++i) {
            const Particle& a = fed.Particles[i];
            const Particle& b = drained.Particles[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(a.PassMade, b.PassMade);
            EXPECT_EQ(a.Size, b.Size);
            EXPECT_EQ(a.EntryY, b.EntryY);
            // ASSERT stops at the first particle the drain left uncaught instead of reporting
            // every following row.
            ASSERT_NE(b.Zone, 0) << "nothing is left in flight";
            lastCaught = std::max(lastCaught, b.PassCaught);
            if (a.Zone == 0) {
                ++flyingAtTheEnd;
                // A particle that was in flight when the feeding ended can only be caught in a
                // drain pass, and drain passes are numbered after the last fed pass.
                EXPECT_GT(b.PassCaught, passes) << "caught while draining";
            } else {
                EXPECT_EQ(a.Zone, b.Zone);
                EXPECT_EQ(a.PassCaught, b.PassCaught);
            }
        }
        // Guards against a case passing vacuously because nothing was left in flight to drain.
        ASSERT_GT(flyingAtTheEnd, 0) << "the case drains something";
        EXPECT_EQ(flyingAtTheEnd, fed.Json[u"in_flight"_s].toInt());
        // The drain ends on the pass that catches the last particle, within
        // its cap of as many passes as the run fed.
        EXPECT_EQ(lastCaught, passes + d[u"drain_passes"_s].toInt());
        // drain_passes must stay strictly below the number of fed passes.
        EXPECT_LT(d[u"drain_passes"_s].toInt(), passes);
    }
}

// For each case, fed and drained, rebuilds per-Size and per-zone counts from the particle file and
// checks the JSON's diameters, made counts, per-zone by_diameter, chart classes and counted total
// against them.
TEST(SimDrain, ClassesByDiameterCountEveryParticleOfNonzeroDiameter)
{
    for (const LabCase& c : DrainCases) {
        for (const bool drain : {false, true}) {
            SCOPED_TRACE(c.Options.join(u' ').toStdString() + (drain ? " --drain" : ""));
            const RunOutput run = RunWithParticles(c.Options + (drain ? QStringList{u"--drain"_s} : QStringList()));
            const QJsonObject& o = run.Json;
            // For the default 1.12 mm this is 14, so diameters_um must be 80, 160, … 1120.
            const int largest = LargestSize(c.MaxDiameterMm);

            std::vector<int> diameters;
            for (int s = 1; s <= largest; ++s)
                diameters.push_back(80 * s);
            EXPECT_EQ(Ints(o[u"diameters_um"_s]), diameters) << "80 µm steps up to the largest, no more";

            // What the run's own particles say, by Size and zone.
            std::vector<int> made(largest + 1, 0);
            // Indexed [zone][Size]; zone 0 collects the particles still in flight, so only rows 1
            // to ZoneCount hold caught particles.
            std::vector<std::vector<int>> caught(ZoneCount + 1, std::vector<int>(largest + 1, 0));
            for (const Particle& p : run.Particles) {
                // Checked before indexing, because a Size above largest would write past the end
                // of made and caught.
                ASSERT_LE(p.Size, largest);
                ++made[p.Size];
                ++caught[p.Zone][p.Size];
            }
            EXPECT_EQ(o[u"zero_diameter_made"_s].toInt(), made[0]);
            EXPECT_GT(made[0], 0) << "zero-diameter particles are made and must be left out";
            // made_by_diameter starts at Size 1, so its index i holds Size i + 1; Size 0 goes only
            // to zero_diameter_made.
            EXPECT_EQ(Ints(o[u"made_by_diameter"_s]), std::vector<int>(made.begin() + 1, made.end()));

            int counted = 0;
            std::vector<int> sumOverZones(largest + 1, 0);
            const QJsonArray zones = o[u"zones"_s].toArray();
            for (int k = 1; k <= ZoneCount; ++k) {
                SCOPED_TRACE(k);
                // The JSON's zones array is 0-based while k is the 1-based zone number used in the
                // particle file.
                const QJsonObject z = zones[k - 1].toObject();
                const std::vector<int> byDiameter = Ints(z[u"by_diameter"_s]);
                EXPECT_EQ(byDiameter, std::vector<int>(caught[k].begin() + 1, caught[k].end()));

                // The chart's classes are the same particles grouped by Size / 2
                // half to even, with those of zero diameter in class 0.
                const std::vector<int> classes = Ints(z[u"classes"_s]);
                std::vector<int> regrouped(classes.size(), 0);
                // Zero-diameter particles caught in this zone count in chart class 0, although
                // by_diameter leaves them out.
                regrouped[0] = caught[k][0];
                for (int s = 1; s <= largest; ++s) {
                    // Checks the class index before writing; for Size 14, ChartClass gives 7, so
                    // classes must have at least 8 entries.
                    ASSERT_LT(static_cast<std::size_t>(ChartClass(s)), regrouped.size());
                    regrouped[static_cast<std::size_t>(ChartClass(s))] += byDiameter[s - 1];
                    sumOverZones[s] += byDiameter[s - 1];
                    counted += byDiameter[s - 1];
                }
                EXPECT_EQ(classes, regrouped);
            }
            EXPECT_EQ(o[u"counted"_s].toInt(), counted);
            // Only a drained run must account for every particle made, because a fed run can end
            // with some in flight; the `&& drain` in the loop condition skips the loop for fed
            // runs.
            for (int s = 1; s <= largest && drain; ++s)
                EXPECT_EQ(sumOverZones[s], made[s]) << "Size " << s << ": every particle made is in a zone";
        }
    }
}

// Recomputes each zone's share by number and by mass from the particle file; uncaught and
// zero-diameter particles are left out of both the zone sums and the totals.
TEST(SimRunShares, ByNumberAndByMassOfEveryCountedParticle)
{
    for (const LabCase& c : DrainCases) {
        for (const bool drain : {false, true}) {
            SCOPED_TRACE(c.Options.join(u' ').toStdString() + (drain ? " --drain" : ""));
            const RunOutput run = RunWithParticles(c.Options + (drain ? QStringList{u"--drain"_s} : QStringList()));
            double count[ZoneCount + 1] = {}, mass[ZoneCount + 1] = {};
            double totalCount = 0, totalMass = 0;
            for (const Particle& p : run.Particles) {
                if (p.Zone == 0 || p.Size == 0)
                    continue;
                // The diameter in metres: Size 7 gives 560 µm, i.e. 5.6e-4 m.
                const double d = p.Size * 80e-6;
                // Sphere mass ρπd³/6 at the case's density; for d = 5.6e-4 m and 1300 kg/m³ this
                // is about 1.195e-7 kg.
                const double m = c.DensityKgM3 * std::numbers::pi * d * d * d / 6;
                count[p.Zone] += 1;
                mass[p.Zone] += m;
                totalCount += 1;
                totalMass += m;
            }
            // A zero total would turn every expected share into a division by zero.
            ASSERT_GT(totalCount, 0);
            const QJsonArray zones = run.Json[u"zones"_s].toArray();
            double shares = 0, massShares = 0;
            for (int k = 1; k <= ZoneCount; ++k) {
                SCOPED_TRACE(k);
                const QJsonObject z = zones[k - 1].toObject();
                EXPECT_NEAR(z[u"share_pct"_s].toDouble(), 100 * count[k] / totalCount, 1e-9);
                EXPECT_NEAR(z[u"mass_share_pct"_s].toDouble(), 100 * mass[k] / totalMass, 1e-9);
                shares += z[u"share_pct"_s].toDouble();
                massShares += z[u"mass_share_pct"_s].toDouble();
            }
            // The shares are taken of counted particles only, so they must add up to 100 in fed
            // runs as well as drained ones.
            EXPECT_NEAR(shares, 100, 1e-9);
            EXPECT_NEAR(massShares, 100, 1e-9);
        }
    }
}

// ---- cut sizes -------------------------------------------------------------------------------

/// The stand's settling velocity, m/s: Stokes below Ar 3.6, above it
/// Re = Ar / (18 + 0.575 √Ar).
double StandVelocity(double d, double liquidDensity, double viscosity, double particleDensity)
{
    // Ar is the Archimedes number d³·g·ρl·(ρp − ρl)/μ²; below 3.6 the Stokes velocity
    // d²·Δρ·g/(18μ) is used.
    const double g = 9.8;
    const double ar = d * d * d * g * liquidDensity * (particleDensity - liquidDensity) / (viscosity * viscosity);
    if (ar < 3.6)
        return d * d * (particleDensity - liquidDensity) * g / (18 * viscosity);
    // Worked: Ar 100 gives √Ar 10 and Re = 100/(18 + 5.75) ≈ 4.21; the velocity follows from Re =
    // w·ρl·d/μ.
    const double re = ar / (18 + 0.575 * std::sqrt(ar));
    return re * viscosity / (liquidDensity * d);
}

/// The ideal chamber's cut diameter, µm: a particle entering at the band's
/// top just reaches wall 1's top (less half a pixel) in the settling steps
/// the plug flow leaves it.
double HandCutUm(const StandSettings& s)
{
    // ApplySettings runs inside the scope and before Partitions, InletTop and the liquid data are
    // read, so this order has to be kept.
    const ModelStateScope scope;
    EXPECT_TRUE(ApplySettings(s));
    const LiquidData& liquid = LiquidInfo(s.liquid);
    // The fall in pixels from the inlet band's top to half a pixel above wall 1's top.
    const double fall = Partitions[1].Top - 0.5 - InletTop;
    // Rounds the diameter to the nearest Size to get the ideal chamber's settling steps, but uses
    // the exact diameter for the velocity, then compares the distance fallen in those steps with
    // fall.
    const auto reaches = [&](double um) {
        const auto steps = IdealSettlingSteps(static_cast<unsigned>(std::lround(um / 80)));
        const double w = StandVelocity(um * 1e-6, liquid.density, liquid.viscosity, s.particleDensity);
        return w * PixelsPerStepPerMetrePerSecond * steps >= fall;
    };
    // Bisection down to 0.001 µm; high is checked to reach at the start and only ever moves to a
    // midpoint that reaches, so the result reaches. This relies on reaches being monotone in
    // diameter.
    double low = 1, high = 9000;
    EXPECT_TRUE(reaches(high));
    while (high - low > 1e-3)
        (reaches((low + high) / 2) ? high : low) = (low + high) / 2;
    return high;
}

/// Where hopper I's share of the counted particles of a diameter first
/// reaches one half, interpolated from the diameter before.
std::optional<double> HandRunCut(const QJsonObject& run)
{
    // Walks the diameters in increasing order; hopper I's share at each one is zone 1's count over
    // the count of all zones at that diameter.
    const std::vector<int> diameters = Ints(run[u"diameters_um"_s]);
    const QJsonArray zones = run[u"zones"_s].toArray();
    std::optional<std::pair<double, double>> before;
    for (std::size_t i = 0; i < diameters.size(); ++i) {
        double inOne = 0, counted = 0;
        for (int k = 0; k < ZoneCount; ++k) {
            const double n = Ints(zones[k][u"by_diameter"_s])[i];
            counted += n;
            inOne += k == 0 ? n : 0;
        }
        if (counted == 0)
            continue;
        const double share = inOne / counted;
        // Worked from the test below: before (560, 1/9) and now (640, 1) give 560 + 80·(0.5 −
        // 1/9)/(1 − 1/9) = 595. With no earlier diameter, the first one to reach one half is
        // returned unchanged.
        if (share >= 0.5) {
            if (!before)
                return diameters[i];
            return before->first + (diameters[i] - before->first) * (0.5 - before->second) / (share - before->second);
        }
        before = {diameters[i], share};
    }
    // No diameter reaches one half; the test then expects run_cut_um to be null.
    return std::nullopt;
}

// Four settings, fed and drained: ideal_cut_um must lie within 1 µm of HandCutUm and be a whole
// number, and run_cut_um must equal HandRunCut's interpolation, or be null when HandRunCut finds
// none.
TEST(SimRunCutSizes, TheIdealChambersByItsFormulaAndTheRunsOwn)
{
    // Each case gives the same settings twice, as command-line options for the simulator and as a
    // StandSettings for HandCutUm; `{}` relies on StandSettings' defaults matching the command
    // line's.
    const struct {
        QStringList Options;
        StandSettings Settings;
    } cases[] = {
        // The transitional regime of the stand's law.
        {{u"--start"_s, u"10:00:00.000"_s}, {}},
        // Stokes: steel in oil and in glycerin at the slowest pump; in
        // glycerin the cut lies beyond the largest particle.
        {{u"--start"_s, u"10:00:00.000"_s, u"--liquid"_s, u"oil"_s, u"--density"_s, u"7850"_s, u"--frequency"_s,
          u"10"_s},
         {Liquid::Oil, 7850, 10}},
        {{u"--start"_s, u"10:00:00.000"_s, u"--liquid"_s, u"glycerin"_s, u"--density"_s, u"7850"_s, u"--frequency"_s,
          u"10"_s, u"--flow"_s, u"ideal"_s},
         {Liquid::Glycerin, 7850, 10, 15, FlowModel::Ideal}},
        {{u"--start"_s, u"10:00:00.000"_s, u"--frequency"_s, u"30"_s, u"--density"_s, u"1250"_s, u"--flow"_s,
          u"ideal"_s},
         {Liquid::Water, 1250, 30, 15, FlowModel::Ideal}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Options.join(u' ').toStdString());
        for (const bool drain : {false, true}) {
            const auto r = Sim(QStringList{u"run"_s, u"--json"_s} + c.Options +
                               (drain ? QStringList{u"--drain"_s} : QStringList()));
            ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
            const QJsonObject o = JsonOf(r);
            ASSERT_TRUE(o[u"ideal_cut_um"_s].isDouble());
            // HandCutUm is recomputed for both drain variants; the expected ideal cut does not
            // depend on draining.
            EXPECT_NEAR(o[u"ideal_cut_um"_s].toDouble(), HandCutUm(c.Settings), 1.0);
            // Equality with its own rounding shows the value is reported in whole µm.
            EXPECT_EQ(o[u"ideal_cut_um"_s].toDouble(), std::round(o[u"ideal_cut_um"_s].toDouble())) << "to 1 µm";
            const std::optional<double> runCut = HandRunCut(o);
            if (runCut)
                EXPECT_NEAR(o[u"run_cut_um"_s].toDouble(), *runCut, 1e-9);
            else
                EXPECT_TRUE(o[u"run_cut_um"_s].isNull());
        }
    }

    // Glycerin at full flow: not even a 10 mm sphere settles onto wall 1 in
    // time, and hopper I catches nothing.
    const QJsonObject none =
        JsonOf(Sim({u"run"_s, u"--json"_s, u"--start"_s, u"10:00:00.000"_s, u"--liquid"_s, u"glycerin"_s}));
    // Both cuts are reported as null here rather than as numbers.
    EXPECT_TRUE(none[u"ideal_cut_um"_s].isNull());
    EXPECT_TRUE(none[u"run_cut_um"_s].isNull());

    // A hand-worked drained run at the start settings: of the 560 µm
    // particles 1 in 9 reach hopper I, of the 640 µm every one, so the cut is
    // 560 + 80 × (1/2 − 1/9) / (1 − 1/9) = 595 µm.
    const QJsonObject start = JsonOf(Sim({u"run"_s, u"--json"_s, u"--start"_s, u"10:00:00.000"_s, u"--drain"_s}));
    const QJsonArray zones = start[u"zones"_s].toArray();
    // Index 6 is Size 7, i.e. 560 µm, because by_diameter and made_by_diameter start at Size 1.
    ASSERT_EQ(Ints(zones[0][u"by_diameter"_s])[6], 1);
    ASSERT_EQ(Ints(start[u"made_by_diameter"_s])[6], 9);
    EXPECT_NEAR(start[u"run_cut_um"_s].toDouble(), 560 + 80 * (0.5 - 1.0 / 9) / (1 - 1.0 / 9), 1e-9);
}

// ---- the text ----------------------------------------------------------------------------------

QString Number(double v, int decimals) { return QString::number(v, 'f', decimals); }

// The plain start run prints the chart-label table; each lab option set, whether a drain or a
// changed setting, switches to the laboratory table, whose lines are matched against the JSON of
// the same options.
TEST(SimRunText, TheLaboratorysTableWithADrainOrAnySetting)
{
    const QStringList start{u"run"_s, u"--start"_s, u"10:00:00.000"_s};
    const QString plain = QString::fromUtf8(Sim(start).Out);
    EXPECT_TRUE(plain.contains(u"Caught by size class (chart label)"_s));
    EXPECT_FALSE(plain.contains(u"d [µm]"_s));

    const QStringList lab[] = {{u"--drain"_s},
                               {u"--frequency"_s, u"50"_s},
                               {u"--liquid"_s, u"oil"_s, u"--density"_s, u"7850"_s},
                               {u"--max-diameter"_s, u"0.56"_s, u"--drain"_s}};
    for (const QStringList& options : lab) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const auto r = Sim(start + options);
        ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
        const QString text = QString::fromUtf8(r.Out);
        // The --json run with the same options supplies the numbers the text must show, which
        // assumes both runs give identical results.
        const QJsonObject o = JsonOf(Sim(start + options + QStringList{u"--json"_s}));
        EXPECT_FALSE(text.contains(u"chart label"_s));
        EXPECT_TRUE(text.contains(u"\nSettings: water"_s) || text.contains(u"\nSettings: oil"_s));
        // The drain sentence must appear exactly when --drain was given.
        EXPECT_EQ(
            text.contains(u" passes, then %1 passes draining without feeding\n"_s.arg(o[u"drain_passes"_s].toInt())),
            options.contains(u"--drain"_s));
        EXPECT_TRUE(text.contains(QRegularExpression(
            u"\n  of zero diameter: +%1 \\(in no class and no share\\)\n"_s.arg(o[u"zero_diameter_made"_s].toInt()))));
        EXPECT_TRUE(text.contains(
            QRegularExpression(u"\nIn flight when the run ended: +%1\n"_s.arg(o[u"in_flight"_s].toInt()))));

        const QJsonArray zones = o[u"zones"_s].toArray();
        static const char* const names[] = {"hopper I", "hopper II", "hopper III", "outlet"};
        for (int k = 1; k <= ZoneCount; ++k) {
            const QJsonObject z = zones[k - 1].toObject();
            const std::vector<int> byDiameter = Ints(z[u"by_diameter"_s]);
            int counted = 0;
            for (int n : byDiameter)
                counted += n;
            // A zone row: number, name, caught, counted, share to one decimal, mass in mg to
            // three, mass share to one, separated by " +" (one or more spaces). caught includes
            // zero-diameter particles; counted sums only by_diameter.
            EXPECT_TRUE(text.contains(QRegularExpression(u"\n%1 %2 +%3 +%4 +%5 +%6 +%7 "_s.arg(k)
                                                             .arg(QLatin1String(names[k - 1]))
                                                             .arg(z[u"caught"_s].toInt())
                                                             .arg(counted)
                                                             .arg(Number(z[u"share_pct"_s].toDouble(), 1))
                                                             .arg(Number(z[u"mass_mg"_s].toDouble(), 3))
                                                             .arg(Number(z[u"mass_share_pct"_s].toDouble(), 1)))))
                << "zone " << k << "\n"
                << text.toStdString();
        }
        // One row per diameter, and none beyond the largest.
        const std::vector<int> diameters = Ints(o[u"diameters_um"_s]);
        const std::vector<int> made = Ints(o[u"made_by_diameter"_s]);
        for (std::size_t i = 0; i < diameters.size(); ++i) {
            // A diameter row: diameter, made, then each zone's count; the trailing space in the
            // match stops a number from matching as the prefix of a longer one.
            QString row = u"\n +%1 +%2"_s.arg(diameters[i]).arg(made[i]);
            for (int k = 0; k < ZoneCount; ++k)
                row += u" +%1"_s.arg(Ints(zones[k][u"by_diameter"_s])[i]);
            EXPECT_TRUE(text.contains(QRegularExpression(row + u" "_s))) << diameters[i] << " µm";
        }
        // No row may start with the 80 µm step after the largest diameter.
        EXPECT_FALSE(text.contains(QRegularExpression(u"\n +%1 "_s.arg(diameters.back() + 80))));
        EXPECT_TRUE(text.contains(
            u"Cut size of the ideal chamber, by its formula to 1 µm: %1 µm\n"_s.arg(o[u"ideal_cut_um"_s].toDouble())));
        // The run cut is printed with no decimals, or as "none" when null.
        const QString runCut = o[u"run_cut_um"_s].isNull() ? u"none"_s : Number(o[u"run_cut_um"_s].toDouble(), 0);
        EXPECT_TRUE(text.contains(
            u"The run's own 50 % cut size of hopper I, interpolated between diameters: %1"_s.arg(runCut)));
    }
}

// ---- efficiency --------------------------------------------------------------------------------

TEST(SimEfficiencyDrain, NoneInFlightTheSameParticlesAndTheRunsOwnCounts)
{
    // Two runs starting 10 s before midnight. The drained series' per-Size shares are checked
    // against two single drained runs started where the series' runs start.
    const QStringList series{u"efficiency"_s, u"--runs"_s, u"2"_s, u"--start"_s, u"23:59:50.000"_s, u"--json"_s};
    const QJsonObject fed = JsonOf(Sim(series));
    const QJsonObject drained = JsonOf(Sim(series + QStringList{u"--drain"_s}));
    EXPECT_FALSE(fed.contains(u"drain"_s));
    EXPECT_TRUE(drained[u"drain"_s].toBool());

    // Run 1 starts one run's feeding after run 0, drained or not.
    std::vector<std::vector<int>> caught(15, std::vector<int>(ZoneCount, 0)); // by Size and zone
    {
        const ModelStateScope scope;
        // 10,000 ms before the day's end, the same instant as "23:59:50.000".
        const std::int64_t start = utc::MsPerDay - 10'000;
        // The second start is the first advanced by utc::AdvanceMs over RunPasses(), one run's
        // feeding later per the comment above.
        for (const std::int64_t at : {start, utc::AdvanceMs(start, RunPasses(), 5)}) {
            const QJsonObject run = JsonOf(Sim({u"run"_s, u"--json"_s, u"--drain"_s, u"--start"_s, FormatTime(at)}));
            const QJsonArray zones = run[u"zones"_s].toArray();
            for (int k = 0; k < ZoneCount; ++k) {
                const std::vector<int> byDiameter = Ints(zones[k][u"by_diameter"_s]);
                // caught[0] gets each zone's caught count less its per-diameter counts, leaving
                // the zero-diameter particles; row s + 1 takes by_diameter index s, i.e. Size s +
                // 1.
                caught[0][k] += zones[k][u"caught"_s].toInt();
                for (std::size_t s = 0; s < byDiameter.size(); ++s) {
                    caught[s + 1][k] += byDiameter[s];
                    caught[0][k] -= byDiameter[s];
                }
            }
        }
    }
    const QJsonArray fedSizes = fed[u"sizes"_s].toArray();
    const QJsonArray sizes = drained[u"sizes"_s].toArray();
    // 15 rows: Sizes 0 to 14.
    ASSERT_EQ(sizes.size(), 15);
    for (qsizetype s = 0; s < sizes.size(); ++s) {
        SCOPED_TRACE(s);
        const QJsonObject row = sizes[s].toObject();
        const int made = row[u"made"_s].toInt();
        EXPECT_EQ(made, fedSizes[s][u"made"_s].toInt());
        // A Size never made has no share to check and would divide by zero below.
        if (made == 0)
            continue;
        // Exact equality: a drained series leaves nothing in flight.
        EXPECT_EQ(row[u"in_flight_pct"_s].toDouble(), 0.0);
        double sum = 0;
        for (int k = 0; k < ZoneCount; ++k) {
            const double pct = row[u"zone_pct"_s][k].toDouble();
            // With nothing in flight, the share of the finished particles equals the share of
            // those made.
            EXPECT_EQ(row[u"zone_finished_pct"_s][k].toDouble(), pct);
            sum += pct;
            // The share is the two drained runs' particles of this Size.
            EXPECT_NEAR(pct, 100.0 * caught[static_cast<std::size_t>(s)][k] / made, 1e-9) << "zone " << k + 1;
        }
        EXPECT_NEAR(sum, 100, 1e-9);
    }

    // Every worker drains every run it takes, batch after batch.
    const QJsonObject many = JsonOf(Sim({u"efficiency"_s, u"--runs"_s, u"37"_s, u"--jobs"_s, u"2"_s, u"--drain"_s,
                                         u"--start"_s, u"08:00:00.000"_s, u"--json"_s}));
    // 37 runs over 2 jobs; every Size row must still show none in flight.
    for (const QJsonValue& row : many[u"sizes"_s].toArray())
        EXPECT_EQ(row[u"in_flight_pct"_s].toDouble(), 0.0) << "Size " << row[u"size"_s].toInt();

    // The text and a --vary series say so.
    const QByteArray text = Sim({u"efficiency"_s, u"--runs"_s, u"1"_s, u"--drain"_s}).Out;
    EXPECT_TRUE(text.contains(", each drained\n")) << text.left(200).toStdString();
    const QJsonObject vary = JsonOf(
        Sim({u"efficiency"_s, u"--runs"_s, u"2"_s, u"--drain"_s, u"--vary"_s, u"frequency=10,50"_s, u"--json"_s}));
    EXPECT_TRUE(vary[u"drain"_s].toBool());
    for (const QJsonValue& table : vary[u"tables"_s].toArray()) {
        for (const QJsonValue& row : table[u"sizes"_s].toArray()) {
            // Sizes never made are skipped, as above.
            if (row[u"made"_s].toInt() > 0) {
                EXPECT_EQ(row[u"in_flight_pct"_s].toDouble(), 0.0);
            }
        }
    }
}

// Each plot must label its share axis by drain and --vary, and carry the "drained the chamber"
// note exactly when --drain is given; the same SVG path is rewritten by each case.
TEST(SimEfficiencyDrain, PlotsNameTheirShares)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QStringList Options;
        const char* Says;
    } cases[] = {
        {{}, "Share of the finished particles [%]"},
        {{u"--drain"_s}, "Share of the particles made [%]"},
        {{u"--vary"_s, u"frequency=20,50"_s}, "Finished here [%]"},
        {{u"--vary"_s, u"frequency=20,50"_s, u"--drain"_s}, "Caught here [%]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Options.join(u' ').toStdString());
        const QString svg = dir.filePath(u"plot.svg"_s);
        const auto r = Sim(QStringList{u"efficiency"_s, u"--runs"_s, u"2"_s, u"--plot"_s, svg} + c.Options);
        ASSERT_EQ(r.ExitCode, ExitOk) << r.Err.toStdString();
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray image = file.readAll();
        EXPECT_TRUE(image.contains(c.Says));
        EXPECT_EQ(image.contains("drained the chamber"), c.Options.contains(u"--drain"_s));
    }
}

} // namespace
