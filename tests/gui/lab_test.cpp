// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory mode in the window: the setting keys between and during
// runs, the displays, the zone buttons and the lab journal.
#include "WindowFixture.h"

#include "CommandLine.h"
#include "Contact.h"
#include "IdealChamber.h"
#include "Journal.h"
#include "LabMode.h"
#include "Language.h"
#include "ModalWait.h"
#include "Settings.h"
#include "stand/Layout.h"
#include "stand/StandParts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace kvarnel;
using namespace kvarnel::testing;
using platform::MessageKind;

namespace {

const QString StandPicture = QStringLiteral(":/stand.png");

// Reads the whole file as bytes. Binary mode keeps the journal's CRLF line ends intact for Lines
// to split. A file that cannot be opened gives an empty string.
std::string ReadFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits on CRLF only, so a bare LF stays inside a line and a final CRLF adds no empty line. For
// "a\r\nb\r\n", at goes 0, then 3, then 6, which is the size, giving "a" and "b". Empty text gives
// no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        // With no further break, the rest of the text is the last line and jumping to the end
        // stops the loop; otherwise the scan resumes after the two break characters.
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// Splits one CSV line into cells. Commas inside quotes stay in the cell, a doubled quote inside
// quotes becomes one literal quote, and the enclosing quotes are dropped: "\"a\"\"b\",c" gives a"b
// and c. Because it starts with one empty cell, an empty line gives one empty cell and a trailing
// comma gives a trailing empty cell.
std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Tested before the plain quote case so that an inner pair is not taken for a closing
        // quote; the ++i consumes the second quote of the pair.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            cells.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

// Every Lab test starts from a window already in laboratory mode, writing its journal into the
// fixture's temporary folder.
class Lab : public WindowFixture {
protected:
    // Path of journal.csv in the fixture's dir, set in SetUp and read back by the tests that check
    // the journal's rows.
    QString journal;

    void SetUp() override
    {
        WindowFixture::SetUp();
        journal = dir.filePath(QStringLiteral("journal.csv"));
        // JournalPath is virtual and called here, after construction, so a derived fixture's
        // override decides where the lab writes. LabWithBadJournal relies on this to pass a path
        // that cannot be written.
        StartLabMode(*window, JournalPath());
        ASSERT_NE(window->Lab, nullptr);
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        // The keys change the settings that CurrentSettings reports outside the window, so they
        // are put back to the start after every test; otherwise the next test could begin at, say,
        // 10 Hz.
        ApplySettings(StartSettings());
    }
    virtual std::string JournalPath() { return journal.toStdString(); }

    // Presses the key the given number of times in a row. A count past a limit makes the extra
    // presses test the clamping.
    void Click(QWidget* key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ClickOn(key);
    }
    /// The run's end as the worker hands it over, with counters the test set.
    void EndRun(unsigned passes = 1501, bool stopped = false, unsigned made = 138)
    {
        // Calls the lab's end-of-run handler directly, with no worker run, then lets the event
        // loop handle what that queued, so the chart and its annotations are current when the test
        // reads them.
        window->Lab->RunEnded(RunSummary{passes, stopped, made});
        QCoreApplication::processEvents();
    }
    // Grabs what Image1 shows, converted to RGB32 like the stand picture, so that pixel
    // comparisons compare images of one format.
    QImage Shown() { return window->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(Lab, KeysChangeTheSettingsBetweenRunsAndStopAtTheirLimits)
{
    // Each step presses one key a number of times and gives the complete settings expected
    // afterwards.
    struct Step {
        const char* what;
        QWidget* key;
        int times;
        StandSettings expected;
    };
    StandSettings s = StartSettings();
    // Applies the change to the running settings s and returns a copy. The braced array below is
    // initialized in order, so each expectation carries every earlier step's change. A bare s
    // takes the value at that point: the "diameter up at its top" entry already has density 7850.
    auto with = [&s](auto change) {
        change(s);
        return s;
    };
    // Limits traced from the counts. The pump moves by 5 Hz, so 8 presses from 40 reach 10 after 6
    // and the last 2 do nothing. Density moves by 50: 6 of 8 presses take 1350 down to 1050, and
    // 136 of 140 reach 7850. Diameter goes from 15 to 4 in 11 of 13 presses. The knob goes from
    // glycerin to water to oil.
    const Step steps[] = {
        {"pump up at its top", window->SpeedButton3, 1, s},
        {"pump down twice", window->SpeedButton4, 2, with([](StandSettings& x) { x.pumpFrequency = 40; })},
        {"pump down to its bottom and beyond", window->SpeedButton4, 8,
         with([](StandSettings& x) { x.pumpFrequency = 10; })},
        {"pump up once", window->SpeedButton3, 1, with([](StandSettings& x) { x.pumpFrequency = 15; })},
        {"density up", window->SpeedButton5, 1, with([](StandSettings& x) { x.particleDensity = 1350; })},
        {"density down to its bottom and beyond", window->SpeedButton7, 8,
         with([](StandSettings& x) { x.particleDensity = 1050; })},
        {"density up to steel and beyond", window->SpeedButton5, 140,
         with([](StandSettings& x) { x.particleDensity = 7850; })},
        {"diameter up at its top", window->SpeedButton6, 1, s},
        {"diameter down to its bottom and beyond", window->SpeedButton8, 13,
         with([](StandSettings& x) { x.sizeRange = 4; })},
        {"diameter up", window->SpeedButton6, 1, with([](StandSettings& x) { x.sizeRange = 5; })},
        {"glycerin's name", window->LiquidKeys[2], 1, with([](StandSettings& x) { x.liquid = Liquid::Glycerin; })},
        {"knob: glycerin to water", window->KnobKey, 1, with([](StandSettings& x) { x.liquid = Liquid::Water; })},
        {"knob: water to oil", window->KnobKey, 1, with([](StandSettings& x) { x.liquid = Liquid::Oil; })},
        {"oil's name again", window->LiquidKeys[1], 1, s},
        {"flow switch: ideal chamber", window->FlowSwitchKey, 1,
         with([](StandSettings& x) { x.flow = FlowModel::Ideal; })},
        {"drag switch: standard curve", window->DragSwitchKey, 1,
         with([](StandSettings& x) { x.drag = DragLaw::Standard; })},
        {"flow switch: the stand's stream", window->FlowSwitchKey, 1,
         with([](StandSettings& x) { x.flow = FlowModel::Stand; })},
    };
    for (const Step& step : steps) {
        // Labels any failure in this pass with the step's name.
        SCOPED_TRACE(step.what);
        // seen collects the boxes shown; clearing it makes Boxes() report only this step's.
        seen.clear();
        Click(step.key, step.times);
        // Between runs the keys work silently, with no box.
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(CurrentSettings(), step.expected);
        EXPECT_EQ(ParticleDensity, step.expected.particleDensity);
        EXPECT_EQ(SizeRange, step.expected.sizeRange);
        EXPECT_EQ(ChamberFlow, step.expected.flow);
        EXPECT_EQ(SettlingDrag, step.expected.drag);
        // The window's flow speed is derived from the pump frequency through NominalFlowSpeedAt,
        // so it is checked separately from the settings.
        EXPECT_EQ(FlowSpeed, NominalFlowSpeedAt(step.expected.pumpFrequency));
        EXPECT_EQ(window->StaticText2->text(), FlowReadingText(step.expected.pumpFrequency));
        EXPECT_TRUE(window->StaticText2->isEnabled()) << "the lab's reading is live, not greyed";
    }
}

TEST_F(Lab, ReadingsAsTheStandWritesThem)
{
    // One row per settings: the text expected in each of the stand's displays, numbers written
    // with a decimal comma.
    struct Row {
        StandSettings settings;
        const char *liquidDensity, *viscosity, *frequency, *density, *diameter, *flow;
    };
    // Glycerin at 10 Hz with sizeRange 4, set against the start settings. Its row's particle
    // density of 1350 is what SelectLiquid leaves, since nothing else here sets the density.
    StandSettings glycerin = StartSettings();
    SelectLiquid(glycerin, Liquid::Glycerin);
    glycerin.pumpFrequency = 10;
    glycerin.sizeRange = 4;
    // The flow reading is eight characters, right-aligned: 540 at 50 Hz and 108 at 10 Hz, that is
    // 540 × 10 / 50. sizeRange 4 shows 0,24 mm, three sizes of 80 µm.
    const Row rows[] = {
        {StartSettings(), "1000", "0,001", "50,0", "1300", "1,12", "     540"},
        {glycerin, "1261", "1,412", "10,0", "1350", "0,24", "     108"},
    };
    for (const Row& r : rows) {
        const artgen::StandReadings shown = ReadingsFor(r.settings);
        // The liquid's display position is the enum's value.
        EXPECT_EQ(shown.LiquidPosition, static_cast<int>(r.settings.liquid));
        EXPECT_EQ(shown.LiquidDensity.toStdString(), r.liquidDensity);
        EXPECT_EQ(shown.LiquidViscosity.toStdString(), r.viscosity);
        EXPECT_EQ(shown.Frequency.toStdString(), r.frequency);
        EXPECT_EQ(shown.ParticleDensity.toStdString(), r.density);
        EXPECT_EQ(shown.Diameter.toStdString(), r.diameter);
        EXPECT_EQ(FlowReadingText(r.settings.pumpFrequency).toStdString(), r.flow);
    }
    // The picture shows the start settings exactly as they are painted.
    const artgen::StandReadings start = ReadingsFor(StartSettings()), painted;
    EXPECT_EQ(start.LiquidPosition, painted.LiquidPosition);
    EXPECT_EQ(start.LiquidDensity, painted.LiquidDensity);
    EXPECT_EQ(start.LiquidViscosity, painted.LiquidViscosity);
    EXPECT_EQ(start.Frequency, painted.Frequency);
    EXPECT_EQ(start.ParticleDensity, painted.ParticleDensity);
    EXPECT_EQ(start.Diameter, painted.Diameter);
}

// Painted again over the picture, the displays change no pixel at the start
// settings, and only their own areas at others.
TEST_F(Lab, DisplaysArePaintedOnlyWhereTheyLie)
{
    const QImage stand = QImage(StandPicture).convertToFormat(QImage::Format_RGB32);
    // A copy, so that painting the readings leaves stand untouched as the reference.
    QImage again = stand.copy();
    artgen::PaintReadings(again, artgen::StandReadings{});
    ASSERT_EQ(again, stand) << "the start settings repainted differ from the picture";

    // The laboratory's switches cover the name plate, with their shadow.
    const QRect switches = artgen::LabSwitchPanel.adjusted(-6, -6, 8, 8);
    const QImage idle = Shown();
    // Only the 440 by 480 pixels from the top left are compared.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 440; ++x) {
            if (!switches.contains(x, y)) {
                ASSERT_EQ(idle.pixel(x, y), stand.pixel(x, y)) << x << "," << y;
            }
        }

    Click(window->SpeedButton4);  // frequency and the flow meter's float
    Click(window->SpeedButton7);  // particle density
    Click(window->SpeedButton8);  // diameter
    Click(window->LiquidKeys[2]); // knob and plate
    const QImage changed = Shown();
    // One rectangle for each display that the four presses change. Any pixel that changes
    // elsewhere, outside the switch panel, fails the test.
    const QRect areas[] = {
        {8, 8, 164, 212}, {184, 98, 63, 46}, {171, 287, 97, 46}, {304, 287, 86, 47}, {76, 310, 15, 77}};
    int inside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 440; ++x) {
            // Unchanged pixels and the switch panel are skipped. Every other pixel must lie in one
            // of the known areas.
            if (changed.pixel(x, y) == idle.pixel(x, y) || switches.contains(x, y))
                continue;
            const bool known =
                std::any_of(std::begin(areas), std::end(areas), [x, y](const QRect& r) { return r.contains(x, y); });
            ASSERT_TRUE(known) << "changed at " << x << "," << y;
            ++inside;
        }
    // Each area must also differ from the picture, so no display is left unpainted. Requiring more
    // than 200 changed pixels in all keeps the test from passing on a few stray ones.
    for (const QRect& r : areas)
        EXPECT_NE(changed.copy(r), stand.copy(r)) << r.x() << "," << r.y() << " did not change";
    EXPECT_GT(inside, 200);
}

/// The top of the flow meter's red float in the picture shown, y.
int FloatTop(const QImage& shown)
{
    // Scans column 83 downward from y 310 to 386, inside the flow meter's area, and returns the
    // row of the first clearly red pixel. It returns -1 when no red is found there.
    for (int y = 310; y < 387; ++y) {
        const QColor c = shown.pixelColor(83, y);
        if (c.red() > 150 && c.green() < 110 && c.blue() < 110)
            return y;
    }
    return -1;
}

TEST_F(Lab, SwitchesShowTheirChoiceAndTheFloatFollowsTheFlow)
{
    const QImage start = Shown();
    const int atFull = FloatTop(start);
    EXPECT_NEAR(atFull, 339, 1) << "as the picture paints it at 50 Hz";
    // last holds the previous top, so each 5 Hz step is compared with the one before it.
    int last = atFull;
    // Eight presses take the pump from 50 down to 10 Hz. Each one must move the float's top lower,
    // to a larger y.
    for (int hz = 45; hz >= 10; hz -= 5) {
        Click(window->SpeedButton4);
        const int top = FloatTop(Shown());
        EXPECT_GT(top, last) << hz << " Hz: the float sinks as the flow falls";
        last = top;
    }
    // Over the whole range the float falls more than 25 px.
    EXPECT_GT(last - atFull, 25);

    // Each switch repaints its own row, and only in the switch panel.
    for (QWidget* key : {static_cast<QWidget*>(window->FlowSwitchKey), static_cast<QWidget*>(window->DragSwitchKey)}) {
        const QImage before = Shown();
        Click(key);
        const QImage after = Shown();
        // The switch's own geometry is the only place its click may repaint. Every pixel outside
        // it, over 800 by 600, must stay as it was.
        const QRect row = key->geometry();
        EXPECT_NE(after.copy(row), before.copy(row)) << key->objectName().toStdString();
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                if (!row.contains(x, y)) {
                    ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;
                }
            }
    }
    // One click of each switch from the start settings chooses the ideal chamber and the standard
    // drag curve.
    EXPECT_EQ(CurrentSettings().flow, FlowModel::Ideal);
    EXPECT_EQ(CurrentSettings().drag, DragLaw::Standard);
}

TEST_F(Lab, TheMonitorGivesTheTheoryTheSharesAndWhatWasLeftInFlight)
{
    // Eight presses take the pump from 50 Hz to its floor of 10 Hz.
    Click(window->SpeedButton4, 8); // 10 Hz
    Click(window->LiquidKeys[2]);
    Click(window->FlowSwitchKey);
    // The counters, indexed [zone][size], are set by hand after the clicks, and EndRun summarises
    // them.
    ResetZoneCounters();
    SizeCaught[2][3] = 4; // 4 × 27 px³
    SizeCaught[4][1] = 6; // 6 × 1 px³
    SizeCaught[4][0] = 5; // no diameter: in no share
    // 20 were made and 15 counted, the 5 of size 0 included, which leaves 5 in flight for the
    // footer.
    EndRun(7505, false, 20);
    const TChart::Annotations& a = window->Chart1->ChartAnnotations();
    // Four notes: the flow speed, the ideal chamber's cut diameter, this run's d 50 in the charted
    // hopper, and the charted hopper's shares.
    ASSERT_EQ(a.Notes.size(), 4);
    ASSERT_EQ(a.NoteHelp.size(), 4);
    // u = 6 px/step × 10/50 ÷ 4 = 0.3 px/step, 12.5 px/step per m/s.
    EXPECT_EQ(a.Notes[0], QStringLiteral("u = 0,024 м/с"));
    // The ideal chamber's cut may be absent. The note shows it rounded to whole µm, or says there
    // is none.
    const std::optional<double> ideal = IdealCutDiameterUm();
    EXPECT_EQ(a.Notes[1], ideal ? QStringLiteral("d гр идеальной камеры: %1 мкм").arg(std::lround(*ideal))
                                : QStringLiteral("d гр идеальной камеры: нет"));
    EXPECT_EQ(a.Notes[2], QStringLiteral("d 50 % этого опыта в бункере I: не достигнут"));
    EXPECT_EQ(a.Notes[3], QStringLiteral("Бункер I: 0,0 % частиц, 0,0 % их массы"));
    // Each help text must be longer than 30 characters.
    for (const QString& help : a.NoteHelp)
        EXPECT_GT(help.size(), 30) << "each note says what it means";
    EXPECT_EQ(a.ValueTitle, QStringLiteral("Частиц, шт."));
    EXPECT_EQ(a.CategoryTitle, QStringLiteral("Диаметр частиц, мкм"));
    EXPECT_EQ(a.Footer, QStringLiteral("В полёте остались 5 из 20 частиц"));
    const auto& points = window->Chart1->Series1().Points();
    // Bars for sizes 1 to 14, each size worth 80 µm.
    ASSERT_EQ(points.size(), 14u) << "a bar for every diameter from 80 to 1120 µm";
    EXPECT_EQ(points[0].Label, QStringLiteral("80"));
    EXPECT_EQ(points[13].Label, QStringLiteral("1120"));
    // Of 10 counted particles, 114 px³: hopper II holds 4 (108 px³), the
    // outlet 6 (6 px³).
    ClickOn(window->Button2);
    EXPECT_EQ(window->Chart1->ChartAnnotations().Notes[3], QStringLiteral("Бункер II: 40,0 % частиц, 94,7 % их массы"));
    ClickOn(window->Button4);
    EXPECT_EQ(window->Chart1->ChartAnnotations().Notes[3], QStringLiteral("Выход: 60,0 % частиц, 5,3 % их массы"));

    // Water at 50 Hz: u 0.12 m/s; every counted 320 µm particle in hopper I
    // puts the run's own cut there; a stopped run says so.
    Click(window->LiquidKeys[0]);
    // Water is chosen, then eight presses take the pump back up from 10 to 50 Hz.
    Click(window->SpeedButton3, 8);
    ResetZoneCounters();
    SizeCaught[1][4] = 3;
    // Three made and three caught leaves nothing in flight, so the footer is empty.
    EndRun(1501, false, 3);
    const TChart::Annotations& water = window->Chart1->ChartAnnotations();
    EXPECT_EQ(water.Notes[0], QStringLiteral("u = 0,120 м/с"));
    EXPECT_EQ(water.Notes[2], QStringLiteral("d 50 % этого опыта в бункере I: 320 мкм"));
    EXPECT_EQ(water.Notes[3], QStringLiteral("Бункер I: 100,0 % частиц, 100,0 % их массы"));
    EXPECT_TRUE(water.Footer.isEmpty()) << "nothing was left in flight";
    ResetZoneCounters();
    SizeCaught[1][4] = 3;
    // A stopped run with 9 made and 3 caught names itself in the footer and counts 6 in flight.
    EndRun(700, true, 9);
    EXPECT_EQ(window->Chart1->ChartAnnotations().Footer, QStringLiteral("Опыт остановлен: в полёте остались 6 из 9"));

    // The page that is saved and printed names the flow and the drag law,
    // and that the run was stopped.
    Click(window->DragSwitchKey);
    // The drag switch was just pressed for the first time in this test, choosing the standard
    // curve; the flow is still the ideal chamber chosen earlier.
    EndRun(700, true, 9);
    // ChartCaption gives the lines printed under the chart. One of them names both models, and the
    // last begins with the stopped-run phrase.
    const QStringList caption = window->Lab->ChartCaption();
    EXPECT_TRUE(caption.contains(QStringLiteral("Поток: идеальный; Сопротивление: стандартное")))
        << caption.join(u'|').toStdString();
    EXPECT_TRUE(caption.last().startsWith(QStringLiteral("Опыт остановлен "))) << caption.last().toStdString();
}

// WCAG's relative luminance and contrast ratio.
double Luminance(QColor c)
{
    // Converts an sRGB channel to linear light: linear below 0.04045 and a 2.4 power above. The
    // weights 0.2126, 0.7152 and 0.0722 then give 1 for white and 0 for black.
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
// The lighter luminance plus 0.05 over the darker plus 0.05. It runs from 1 for equal colours to
// 21 for black on white, (1 + 0.05) / (0 + 0.05).
double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
/// The ink's contrast in a place where dark text lies on a lighter ground:
/// the darkest pixel against the lightest.
double InkContrast(const QImage& image, const QRect& place)
{
    // Starting from the opposite extremes lets the first pixel replace both. An empty place leaves
    // them as they are and gives 21.
    QColor darkest = Qt::white, lightest = Qt::black;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (Luminance(c) < Luminance(darkest))
                darkest = c;
            if (Luminance(c) > Luminance(lightest))
                lightest = c;
        }
    return Contrast(darkest, lightest);
}

TEST_F(Lab, EveryLiveTextReadsAndNoTwoOverlap)
{
    ResetZoneCounters();
    for (int size = 0; size < 15; ++size) {
        SizeCaught[1][size] = static_cast<std::uint32_t>(size * 3);
        SizeCaught[2][size] = 40;
    }
    EndRun(1501, true, 1200);
    // Each pair is a language and a zone: a filled hopper, an empty one and the outlet, in Russian
    // and in English.
    const std::pair<bool, int> views[] = {{false, 1}, {false, 3}, {false, 4}, {true, 1}, {true, 3}, {true, 4}};
    for (const auto& [english, zone] : views) {
        SCOPED_TRACE(::testing::Message() << (english ? "English" : "Russian") << ", zone " << zone);
        UseLanguage(english ? Language::English : Language::Russian);
        // The zone is chosen after the language, so the chart's texts are measured as they are
        // shown in that language.
        ClickOn(zone == 1 ? window->Button1 : zone == 3 ? window->Button3 : window->Button4);
        const TChart& chart = *window->Chart1;
        const std::vector<QRect> texts = chart.TextRects();
        // At least the four notes, the 14 bar labels and four more texts.
        ASSERT_GE(texts.size(), 4u + 14 + 4);
        // Every text must lie inside the chart, and no two rectangles may intersect. Each pair is
        // checked once, with j after i.
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_TRUE(chart.rect().contains(texts[i])) << "text " << i << " inside the monitor";
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(texts[i].intersects(texts[j])) << "texts " << i << " and " << j;
        }
        // The notes are no smaller than the value axis' labels, the last rect
        // but the titles'.
        EXPECT_GE(chart.NoteRect(0).height(), texts[1 + 4].height());
        // Every text's rectangle in the rendered chart must reach a ratio of 4.5 between its
        // darkest and lightest pixel.
        const QImage picture = window->ChartPicture(1);
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_GE(InkContrast(picture, texts[i]), 4.5) << "text " << i;
    }
    // Russian is set again before the window-wide checks below, which expect the Russian switch
    // words.
    UseLanguage(Language::Russian);

    // The flow meter's live reading and the switches' unchosen words.
    const QImage flow = window->StaticText2->grab().toImage();
    EXPECT_GE(InkContrast(flow, flow.rect()), 4.5) << "the flow meter's reading";
    const QImage stand = Shown();
    const QRect rightWord = window->FlowSwitchKey->geometry().adjusted(183, 4, 0, -4); // «идеальный», not chosen
    // Starts at white's luminance, 1, and ends as the darkest pixel of the unchosen word, which is
    // then set against the panel's grey ground.
    double darkest = 1;
    for (int y = rightWord.top(); y <= rightWord.bottom(); ++y)
        for (int x = rightWord.left(); x <= rightWord.right(); ++x)
            darkest = std::min(darkest, Luminance(stand.pixelColor(x, y)));
    EXPECT_GE((Luminance(artgen::PanelGrey) + 0.05) / (darkest + 0.05), 4.5) << "an unchosen switch word";

    // Each note and each switch says what it means, and the notes take Tab.
    for (QWidget* key : {static_cast<QWidget*>(window->FlowSwitchKey), static_cast<QWidget*>(window->DragSwitchKey)}) {
        // The tooltip and the accessible description are the same text, so what a mouse user
        // hovers over and what a screen reader reads agree.
        EXPECT_FALSE(key->toolTip().isEmpty());
        EXPECT_EQ(key->accessibleDescription(), key->toolTip());
    }
    // The notes are the labels whose object names begin with ChartNote.
    const auto notes = window->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^ChartNote")));
    ASSERT_EQ(notes.size(), 4);
    for (QLabel* note : notes) {
        EXPECT_EQ(note->focusPolicy(), Qt::TabFocus);
        EXPECT_FALSE(note->toolTip().isEmpty());
        EXPECT_EQ(note->accessibleDescription(), note->toolTip());
        // Each note lies within the chart, with one pixel of allowance on the left and right.
        EXPECT_TRUE(window->Chart1->geometry().contains(note->geometry().adjusted(1, 0, -1, 0)));
    }
    // A note's accessible name is its displayed text.
    EXPECT_EQ(notes[1]->accessibleName(), window->Chart1->ChartAnnotations().Notes[1]);
}

// After the last particle is fed the chamber drains and the monitor says so.
TEST_F(Lab, TheMonitorSaysWhileTheChamberDrains)
{
    // The flag is raised only around the emit, so the drain notice depends on a run being in
    // progress while the signal is handled.
    RunInProgress = true;
    emit window->ChamberDraining();
    RunInProgress = false;
    // While the chamber drains, the footer says so and the notes are cleared.
    EXPECT_EQ(window->Chart1->ChartAnnotations().Footer, QStringLiteral("Подача окончена: камера опорожняется"));
    EXPECT_TRUE(window->Chart1->ChartAnnotations().Notes.isEmpty());

    // The word comes through the event loop: one that arrives after the
    // run's end leaves the results.
    ResetZoneCounters();
    // A run with nothing made ends before the late signal arrives, so the footer stays empty and
    // the four notes stay.
    EndRun(1501, false, 0);
    emit window->ChamberDraining();
    EXPECT_TRUE(window->Chart1->ChartAnnotations().Footer.isEmpty());
    EXPECT_EQ(window->Chart1->ChartAnnotations().Notes.size(), 4);
}

TEST_F(Lab, DuringARunEveryKeyShowsTheNoticeAndTheRunGoesOn)
{
    // SpeedButton1 starts a run on the worker.
    ClickOn(window->SpeedButton1);
    ASSERT_TRUE(RunInProgress);
    // Eleven setting keys, each tried while the run goes on.
    QWidget* keys[] = {window->SpeedButton3,  window->SpeedButton4,  window->SpeedButton5, window->SpeedButton6,
                       window->SpeedButton7,  window->SpeedButton8,  window->KnobKey,      window->LiquidKeys[0],
                       window->LiquidKeys[2], window->FlowSwitchKey, window->DragSwitchKey};
    for (QWidget* key : keys) {
        seen.clear();
        ClickOn(key);
        const auto boxes = Boxes();
        // Each press gives exactly one warning carrying the lab's notice, and no setting changes.
        ASSERT_EQ(boxes.size(), 1u) << key->objectName().toStdString();
        EXPECT_EQ(boxes[0].kind, MessageKind::Warning);
        EXPECT_EQ(boxes[0].text, LabNotice());
    }
    EXPECT_EQ(CurrentSettings(), StartSettings());
    // The worker slows the flow first thing, once it has started.
    EXPECT_TRUE(WaitFor([] { return FlowSpeed == RunFlowSpeed(); }, 5000));
    EXPECT_TRUE(RunInProgress);
    // SpeedButton2 stops the run. Once its results are in, the flow is back at nominal speed.
    ClickOn(window->SpeedButton2);
    ASSERT_TRUE(WaitForResults());
    EXPECT_EQ(FlowSpeed, NominalFlowSpeed);
}

TEST_F(Lab, ZoneButtonsChartTheirRowsAndEachRunStartsAtHopperOne)
{
    // Indexed by zone − 1.
    QPushButton* buttons[] = {window->Button1, window->Button2, window->Button3, window->Button4};
    // Before any run there is nothing to chart.
    ClickOn(window->Button3);
    // A zone button can be checked before any run, and the chart stays empty.
    EXPECT_TRUE(window->Chart1->Series1().Points().empty());
    EXPECT_TRUE(window->Button3->isChecked());

    ResetZoneCounters();
    // Each count encodes its zone and size as zone × 100 + size, so a bar's value tells which
    // counter it came from.
    for (int zone = 1; zone <= ZoneCount; ++zone)
        for (int size = 0; size < 15; ++size)
            SizeCaught[zone][size] = static_cast<std::uint32_t>(zone * 100 + size);
    EndRun();
    const char* captions[] = {"Бункер I", "Бункер II", "Бункер III", "Выход"};
    // Checks the charted zone. Bar c holds size c + 1: zone 2's first bar is 201, labelled 80. It
    // also checks the caption, ChartedZone, and that only that zone's button is checked.
    auto expectCharted = [&](int zone, std::size_t points) {
        SCOPED_TRACE(captions[zone - 1]);
        const auto& charted = window->Chart1->Series1().Points();
        ASSERT_EQ(charted.size(), points);
        for (std::size_t c = 0; c < points; ++c) {
            EXPECT_EQ(charted[c].Y, zone * 100 + static_cast<int>(c) + 1) << "Size 0 has no bar";
            EXPECT_EQ(charted[c].Label, QString::number((c + 1) * 80));
        }
        EXPECT_EQ(window->Chart1->Caption().toStdString(), captions[zone - 1]);
        EXPECT_EQ(window->Lab->ChartedZone(), zone);
        for (int b = 1; b <= ZoneCount; ++b)
            EXPECT_EQ(buttons[b - 1]->isChecked(), b == zone) << "button " << b;
    };
    expectCharted(1, 14);
    // Zones in an order that comes back to 4 and 1. Choosing a zone shows no box.
    for (int zone : {4, 2, 3, 1, 4}) {
        seen.clear();
        ClickOn(buttons[zone - 1]);
        EXPECT_TRUE(Boxes().empty());
        expectCharted(zone, 14);
    }
    // A new run's end goes back to hopper I, whatever zone was charted.
    EndRun();
    expectCharted(1, 14);

    // The bars follow the run's size range: Sizes up to 7, 80 to 560 µm; a
    // later change of the range leaves that run's chart.
    Click(window->SpeedButton8, 7);
    // Seven presses took sizeRange from 15 to 8, so this run's chart has 7 bars, 80 to 560 µm.
    ASSERT_EQ(SizeRange, 8);
    EndRun();
    expectCharted(1, 7);
    // Raising the range again and choosing the outlet still gives 7 bars: the chart keeps the
    // range of the run it shows.
    Click(window->SpeedButton6, 7);
    ClickOn(window->Button4);
    expectCharted(4, 7);
}

// The window's end-of-run step hands the run to the lab within itself: by the
// time the step is over, the lab's chart of hopper I is shown in place of the
// demonstration's and the journal has the run's row, before any event runs.
TEST_F(Lab, TheEndOfRunStepLeavesTheLabsChartAndRow)
{
    // Hopper III is charted first, so the step has to switch back to hopper I.
    ClickOn(window->Button3);
    ResetZoneCounters();
    SizeCaught[1][0] = 5;
    SizeCaught[1][1] = 2;
    SizeCaught[3][2] = 7;
    // The window's own end-of-run step, called directly, with no event processed afterwards.
    window->EndOfRun(RunSummary{1501, false, 20});
    EXPECT_EQ(resultsShown, 1);
    EXPECT_EQ(window->Chart1->Caption(), QStringLiteral("Бункер I"));
    EXPECT_TRUE(window->Button1->isChecked());
    const auto& points = window->Chart1->Series1().Points();
    ASSERT_EQ(points.size(), 14u);
    EXPECT_EQ(points[0].Label, QStringLiteral("80")) << "the lab's classes by diameter in µm";
    // The five of size 0 are not charted; the first bar is size 1, which holds 2.
    EXPECT_EQ(points[0].Y, 2);
    // 20 made less 5 + 2 + 7 counted leaves 6 in flight; the particles of size 0 count as caught
    // here.
    EXPECT_EQ(window->Chart1->ChartAnnotations().Footer, QStringLiteral("В полёте остались 6 из 20 частиц"));
    // The journal already holds its header and this run's row, two lines in all.
    EXPECT_EQ(Lines(ReadFile(journal)).size(), 2u);
}

TEST_F(Lab, JournalGetsTheHeaderOnceAndARowPerRun)
{
    // Glycerin at 40 Hz for both runs.
    Click(window->LiquidKeys[2]);
    Click(window->SpeedButton4, 2);
    for (int run = 0; run < 2; ++run) {
        // The first run goes to its end, and the second is stopped at once. WaitForResults(run +
        // 1) waits until that many results in all have arrived.
        ClickOn(window->SpeedButton1);
        ASSERT_TRUE(RunInProgress);
        if (run == 1)
            ClickOn(window->SpeedButton2);
        ASSERT_TRUE(WaitForResults(run + 1));
    }
    EXPECT_TRUE(Boxes().empty());
    const auto lines = Lines(ReadFile(journal));
    // The header and one row per run.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0] + "\r\n", JournalHeader());
    const auto header = Cells(lines[0]);
    // 16 leading cells, then for each zone a count, a mass and 14 size classes: 16 + 4 × 16 = 80.
    // The outlet's last class sits at 16 + 3 × 16 + 2 + 13 = 79.
    ASSERT_EQ(header.size(), 16u + 4 * (2 + 14));
    EXPECT_EQ(header[1], "Жидкость");
    EXPECT_EQ(header[10], "Поток");
    EXPECT_EQ(header[13], "В полёте, шт.");
    EXPECT_EQ(header[14], "Проходов при опорожнении");
    EXPECT_EQ(header[15], "Частиц нулевого диаметра, шт.");
    EXPECT_EQ(header[17], "Бункер I: масса, мг");
    EXPECT_EQ(header[18], "Бункер I: d 80 мкм, шт.");
    EXPECT_EQ(header[79], "Выход: d 1120 мкм, шт.");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const auto cells = Cells(lines[run + 1]);
        ASSERT_EQ(cells.size(), header.size());
        // The time written as yyyy-mm-dd hh:mm:ss.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                        .match(QString::fromStdString(cells[0]))
                        .hasMatch())
            << cells[0];
        // The journal uses a decimal point, unlike the displays' comma. The flow of 432 is 540 ×
        // 40 / 50.
        const std::vector<std::string> settings{"Глицерин", "1261", "1.412", "1350", "40", "432", "1.12"};
        EXPECT_EQ(std::vector<std::string>(cells.begin() + 1, cells.begin() + 8), settings);
        // 40 Hz: 1501 × 50 / 40 passes, rounded.
        // The first run drains the chamber after feeding; the second is
        // stopped while feeding and does not.
        if (run == 0) {
            EXPECT_EQ(cells[8], "1876");
            EXPECT_EQ(cells[9], "0");
            // A drained run records drain passes.
            EXPECT_GT(std::stoi(cells[14]), 0);
            EXPECT_EQ(cells[13], "0") << "a drained run leaves nothing in flight";
        } else {
            // A stop during feeding leaves fewer passes than a full run.
            EXPECT_LT(std::stoi(cells[8]), 1876);
            EXPECT_EQ(cells[9], "1");
            EXPECT_EQ(cells[14], "0");
        }
        // Flow and drag are both the stand's own, since neither switch was pressed.
        EXPECT_EQ(cells[10], "стенд");
        EXPECT_EQ(cells[11], "стенд");
    }
    // The last run's counters, zone by zone.
    const auto cells = Cells(lines[2]);
    unsigned caughtAll = 0;
    for (int zone = 1; zone <= ZoneCount; ++zone) {
        // Zone z's block starts at 16 + (z − 1) × 16: its count, then its mass to three decimals
        // as %.3f prints it, then sizes 1 to 14.
        const std::size_t at = 16 + (zone - 1) * 16;
        unsigned caught = 0;
        // The count sums every size slot, size 0 included, while the classes start at size 1.
        for (int size = 0; size < SizeSlots; ++size)
            caught += SizeCaught[zone][size];
        caughtAll += caught;
        EXPECT_EQ(cells[at], std::to_string(caught)) << zone;
        char mg[32];
        std::snprintf(mg, sizeof mg, "%.3f", CaughtMassMg(zone));
        EXPECT_EQ(cells[at + 1], mg) << zone;
        for (int c = 0; c < 14; ++c)
            EXPECT_EQ(cells[at + 2 + c], std::to_string(SizeCaught[zone][c + 1])) << zone << "/" << c;
    }
    // Cell 15 holds SizeMade[0], the number of size-0 particles made.
    EXPECT_EQ(cells[15], std::to_string(SizeMade[0]));
    // Made less in flight equals the sum of the zones' counts.
    EXPECT_EQ(std::stoul(cells[12]) - std::stoul(cells[13]), caughtAll) << "made less in flight is what was caught";
}

TEST(Journal, FieldsQuotedNumbersWithADotAndEmptyCellsBeyondTheClasses)
{
    JournalRecord r;
    // The quote and the comma in the time make the cell quoted, with its inner quotes doubled.
    r.When = "2026-12-17 04:05:06 \"x\", y";
    r.Settings = StartSettings();
    // sizeRange 4 writes a diameter of 0.24. ClassCount 3 fills classes 1 to 3 in each zone and
    // leaves empty cells up to class 14.
    r.Settings.sizeRange = 4;
    r.ClassCount = 3;
    r.Passes = 12;
    r.Stopped = true;
    for (int z = 0; z < ZoneCount; ++z)
        for (unsigned c = 0; c < JournalClasses; ++c)
            r.Zones[z].Classes[c] = c + 1;
    const std::string row = JournalRow(r);
    // rfind at position 0 is a starts-with check; the expected text stops partway into the second
    // zone. Each zone's count and mass show 0 and 0.000 even though its classes are set: the row
    // writes the record's own fields, not sums of the classes.
    EXPECT_EQ(row.rfind("\"2026-12-17 04:05:06 \"\"x\"\", "
                        "y\",\"Вода\",1000,0.001,1300,50,540,0.24,12,1,\"стенд\",\"стенд\",0,0,0,0,0,"
                        "0.000,1,2,3,,,,,,,,,,,,0,0.000,1,",
                        0),
              0u)
        << row;
    // The row ends in CRLF, which is cut off before the 80 cells are counted.
    EXPECT_EQ(Cells(row.substr(0, row.size() - 2)).size(), 80u);
}

// The zones' and liquids' names in both languages: in the chart's caption,
// the journal's header and its rows.
TEST(Journal, ZoneAndLiquidNamesInEitherLanguage)
{
    const struct {
        int zone;
        const char *russian, *english;
    } zones[] = {{1, "Бункер I", "Hopper I"},
                 {2, "Бункер II", "Hopper II"},
                 {3, "Бункер III", "Hopper III"},
                 {4, "Выход", "Outlet"}};
    const struct {
        Liquid liquid;
        const char *russian, *english;
    } liquids[] = {
        {Liquid::Water, "Вода", "Water"}, {Liquid::Oil, "Масло", "Oil"}, {Liquid::Glycerin, "Глицерин", "Glycerin"}};
    // Its destructor sets Russian again even when an ASSERT below ends the test early.
    struct RussianAfter {
        ~RussianAfter() { UseLanguage(Language::Russian); }
    } restore;
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Russian");
        UseLanguage(english ? Language::English : Language::Russian);
        ASSERT_EQ(CurrentLanguage() == Language::English, english);
        // The header without its CRLF, split into cells.
        const auto header = Cells(JournalHeader(english).substr(0, JournalHeader(english).size() - 2));
        ASSERT_EQ(header.size(), 16u + 4 * (2 + 14));
        for (const auto& z : zones) {
            const std::string name = english ? z.english : z.russian;
            EXPECT_EQ(ZoneCaption(z.zone).toStdString(), name);
            // Each zone's block starts with its count column, named after the zone.
            EXPECT_EQ(header[16 + (z.zone - 1) * 16], name + (english ? ": particles, count" : ": частиц, шт."));
        }
        for (const auto& l : liquids) {
            JournalRecord r;
            r.Settings = StartSettings();
            SelectLiquid(r.Settings, l.liquid);
            r.English = english;
            // The liquid's name is the row's second cell, and it matches the stand's display name
            // in the same language.
            EXPECT_EQ(Cells(JournalRow(r))[1], english ? l.english : l.russian);
            EXPECT_EQ(artgen::LiquidName(static_cast<int>(l.liquid)).toStdString(), english ? l.english : l.russian);
        }
    }
}

// Rows never go under another header: a journal is taken only when it is
// empty, missing or begins with the header this stand would write.
TEST(Journal, AJournalWithOtherColumnsIsRefused)
{
    // The folder and the journal inside it are removed when the test ends.
    const QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("j.csv")).toStdString();
    // Replaces the file's whole content with the given text.
    const auto write = [&path](const std::string& text) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    // CheckJournalHeader returns an empty string when rows may be added, and a message otherwise.
    EXPECT_EQ(CheckJournalHeader(path, false), "") << "missing";
    write("");
    EXPECT_EQ(CheckJournalHeader(path, false), "") << "empty";
    // The header followed by a row is accepted, but the same file is refused when the English flag
    // is set.
    write(JournalHeader(false) + "\"row\"\r\n");
    EXPECT_EQ(CheckJournalHeader(path, false), "");
    EXPECT_NE(CheckJournalHeader(path, true), "") << "a Russian journal for an English stand";
    // Last version's header: nine size classes per zone and no drain column.
    std::string old = JournalHeader(false);
    old.replace(old.find("\"Проходов при опорожнении\","), std::strlen("\"Проходов при опорожнении\","), "");
    write(old);
    EXPECT_NE(CheckJournalHeader(path, false), "");
    // Only the first 40 bytes of the header.
    write(JournalHeader(false).substr(0, 40));
    EXPECT_NE(CheckJournalHeader(path, false), "") << "a header cut short";
}

// ---- A journal written by more than one stand, or cut short ------------------------------

/// A row that tells itself apart by its time.
JournalRecord RecordAt(const char* when)
{
    // The start settings, with only the time set.
    JournalRecord r;
    r.When = when;
    r.Settings = StartSettings();
    return r;
}

void WriteText(const std::string& path, const std::string& text)
{
    // Replaces the file's content with the text, in binary mode so no line ends are changed.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string TextOf(const std::string& path) { return ReadFile(QString::fromStdString(path)); }

TEST(Journal, ARowAlwaysBeginsALineOfItsOwn)
{
    const QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("j.csv")).toStdString();
    const std::string header = JournalHeader(false), earlier = "\"earlier\",1";
    const std::string row = JournalRow(RecordAt("2026-12-17 04:05:06"));
    // Three cases: a last line without a break gets CRLF before the row, a last line with one is
    // followed directly by the row, and an empty file gets the header first.
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"a last line without its break", header + earlier, header + earlier + "\r\n" + row},
        {"a last line with its break", header + earlier + "\r\n", header + earlier + "\r\n" + row},
        {"an empty file", "", header + row},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, c.before);
        // An empty string means the append succeeded.
        EXPECT_EQ(AppendToJournal(path, RecordAt("2026-12-17 04:05:06")), "");
        EXPECT_EQ(TextOf(path), c.after);
    }
}

/// Another stand's append, in a process of its own, with a file-size limit
/// of `limit` bytes when not 0.
class OtherStand {
public:
    // fork runs in the initializer. The child, which sees pid_ as 0, makes its append and never
    // returns from this constructor; the parent keeps the child's pid.
    OtherStand(const std::string& path, const char* when, rlim_t limit = 0) : path_(path), pid_(fork())
    {
        // The child then closes every descriptor from 3 upward. Inherited descriptors, a
        // HeldLock's among them, share the parent's open file descriptions and so its flock locks.
        if (pid_ != 0)
            return;
        // Another stand shares no descriptor with this one, and so no lock.
        close_range(3, ~0u, 0);
        if (limit != 0) {
            // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of killing
            // the child, so AppendToJournal itself sees the failure.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit size{limit, limit};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        // _exit skips the parent's copies of exit handlers and stream buffers. The status is 0
        // only when the append reported no failure.
        _exit(AppendToJournal(path, RecordAt(when)).empty() ? 0 : 1);
    }
    // Reaps the child, so that a test ending early leaves no zombie process.
    ~OtherStand() { Wrote(); }
    OtherStand(const OtherStand&) = delete;
    OtherStand& operator=(const OtherStand&) = delete;

    /// Whether it has the journal open for writing (waiting for the lock),
    /// or is done.
    bool Arrived()
    {
        // A child that has already exited counts as arrived.
        if (Ended())
            return true;
        // The links under /proc's fd folder point at resolved paths, so they are compared with the
        // journal's canonical path.
        const QString journal = QFileInfo(QString::fromStdString(path_)).canonicalFilePath();
        const QString proc = QStringLiteral("/proc/%1/").arg(pid_);
        // Walks every descriptor the child has open.
        for (const QString& fd :
             QDir(proc + QStringLiteral("fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(proc + QStringLiteral("fd/") + fd) != journal)
                continue;
            QFile info(proc + QStringLiteral("fdinfo/") + fd);
            if (!info.open(QIODevice::ReadOnly))
                continue;
            // fdinfo gives the open flags in octal. After masking with O_ACCMODE, only a
            // write-only descriptor to the journal counts.
            const auto flags =
                QRegularExpression(QStringLiteral("flags:\\s*([0-7]+)")).match(QString::fromLatin1(info.readAll()));
            if ((flags.captured(1).toInt(nullptr, 8) & O_ACCMODE) == O_WRONLY)
                return true;
        }
        return false;
    }
    /// Waits for its end: whether its row was written.
    bool Wrote()
    {
        // Blocks in waitpid, retrying when a signal interrupts it. Once the child has ended, no
        // second wait is made.
        while (!ended_ && waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        ended_ = true;
        // The row counts as written only when the child exited normally with status 0.
        return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }

private:
    bool Ended()
    {
        // Checks without blocking whether the child has exited, and remembers it if so.
        if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_)
            ended_ = true;
        return ended_;
    }

    std::string path_;
    pid_t pid_;
    // -1 until a waitpid fills it in.
    int status_ = -1;
    bool ended_ = false;
};

/// Holds the journal's lock as a stand in the middle of its append does;
/// read-only, so that a child's copy of it is never taken for the child's
/// own append.
class HeldLock {
public:
    // Opens the journal read-only with O_CLOEXEC and takes an exclusive flock at once, failing the
    // test if another holder already has it.
    explicit HeldLock(const std::string& path) : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    /// Appends as the stand holding the lock.
    void Append(const std::string& text)
    {
        // A separate write-only descriptor in append mode. flock is advisory, so this write goes
        // through while fd_ holds the lock, just as the holder's own append would.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
    }
    void Release()
    {
        // Closing the descriptor releases the lock. Setting fd_ to -1 makes a second call, such as
        // the destructor's, do nothing.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_;
};

TEST(Journal, StandsSharingAJournalWriteOneAfterAnother)
{
    const QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("shared.csv")).toStdString();
    const std::string header = JournalHeader(false);
    const std::string first = JournalRow(RecordAt("2026-12-17 10:00:00"));
    const std::string second = JournalRow(RecordAt("2026-12-17 10:00:01"));
    {
        SCOPED_TRACE("two stands at the first row of an empty journal");
        WriteText(path, "");
        // Both children start while the lock is held, so neither can write until it is released.
        HeldLock lock(path);
        OtherStand one(path, "2026-12-17 10:00:00"), two(path, "2026-12-17 10:00:01");
        // Both children must have the journal open for writing before the lock is released, so
        // both are waiting on it at the same time.
        ASSERT_TRUE(WaitFor([&] { return one.Arrived() && two.Arrived(); }));
        lock.Release();
        EXPECT_TRUE(one.Wrote());
        EXPECT_TRUE(two.Wrote());
        const std::string text = TextOf(path);
        // The header appears once, with the two rows in whichever order the children got the lock.
        EXPECT_TRUE(text == header + first + second || text == header + second + first) << "the header once: " << text;
    }
    {
        // The other stand's row goes in while this one waits; this one's
        // row, cut by the limit, is taken back as far as it began.
        SCOPED_TRACE("a stand under a file-size limit beside another");
        const std::string before = header + first;
        WriteText(path, before);
        HeldLock lock(path);
        // The limit leaves room for before, plus one row, plus all but 10 bytes of a second row.
        // The child's row is built like second, from a time of the same length, so after the
        // parent's row it runs 10 bytes past the limit.
        OtherStand limited(path, "2026-12-17 10:00:01", before.size() + 2 * second.size() - 10);
        ASSERT_TRUE(WaitFor([&] { return limited.Arrived(); }));
        // While the child waits, the lock holder appends its own row, so the file grows beyond
        // what the child saw when it opened it.
        lock.Append(second);
        lock.Release();
        // The child's cut row is gone, and the parent's row is the last line.
        EXPECT_FALSE(limited.Wrote()) << "its row did not fit after the other's";
        EXPECT_EQ(TextOf(path), before + second);
    }
}

TEST(Journal, AnAppendGivesUpOnALockHeldTooLong)
{
    const QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("held.csv")).toStdString();
    const std::string before = JournalHeader(false) + JournalRow(RecordAt("2026-12-17 10:00:00"));
    WriteText(path, before);
    // Held for the whole test, so the append can never get the lock.
    const HeldLock lock(path);
    const auto start = std::chrono::steady_clock::now();
    const std::string failure = AppendToJournal(path, RecordAt("2026-12-17 10:00:01"));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The append gives up with a message mentioning the lock, and only after waiting at least
    // JournalLockWaitMs; the journal is unchanged.
    EXPECT_NE(failure.find("locked"), std::string::npos) << failure;
    EXPECT_GE(waited, std::chrono::milliseconds(JournalLockWaitMs)) << "it waited for the other stand";
    EXPECT_EQ(TextOf(path), before);
}

// A small file system of its own, filled up.
class FullDisk {
public:
    // Mounts a 64 KiB tmpfs over its temporary folder, which needs root, then fills it with 4 KiB
    // blocks until a write fails for lack of space. If the folder or the mount fails, Mounted
    // stays false.
    FullDisk()
    {
        folder_ = QFile::encodeName(dir_.path()).toStdString();
        if (!dir_.isValid() || mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") != 0)
            return;
        mounted_ = true;
        const int fd = ::open(Path("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'x');
        // Stops at the first failed write, including on a descriptor that could not be opened.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    // The destructor body runs before the members' destructors, so the tmpfs is detached before
    // dir_ removes the folder beneath it.
    ~FullDisk()
    {
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Mounted() const { return mounted_; }
    std::string Path(const char* name) const { return folder_ + "/" + name; }

private:
    QTemporaryDir dir_;
    std::string folder_;
    bool mounted_ = false;
};

// The chart's picture on a disk that fills up half way: a failure that
// names why, and the file that was there stays whole; nothing else is left.
TEST(ChartPicture, ASaveThatCannotFinishLeavesTheFileAsItWas)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    const FullDisk disk;
    ASSERT_TRUE(disk.Mounted());
    // Room for a small picture, not for a large one.
    const std::string filler = disk.Path("filler");
    struct stat st {};
    ASSERT_EQ(::stat(filler.c_str(), &st), 0);
    // Frees 24 KiB of the filler, which is room for a small picture.
    ASSERT_EQ(::truncate(filler.c_str(), st.st_size - 24 * 1024), 0);
    const QString keep = QString::fromStdString(disk.Path("keep.png"));
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    // An empty QString from SavePicture means the save succeeded.
    ASSERT_EQ(SavePicture(small, keep), QString());
    const QByteArray before = [&keep] {
        QFile f(keep);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(before.isEmpty());

    // 400 × 400 pixels from a linear congruential sequence. PNG cannot compress this into the 24
    // KiB left, so the save runs out of space partway through.
    QImage noise(400, 400, QImage::Format_RGB32);
    std::uint32_t seed = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, seed = seed * 1664525u + 1013904223u);
    EXPECT_NE(SavePicture(noise, keep), QString()) << "a full disk is reported";
    QFile after(keep);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The save failed, yet keep.png still holds its earlier bytes.
    EXPECT_EQ(after.readAll(), before) << "the picture that was there is whole";
    // Only filler and keep.png remain, listed by name, so no partial or temporary file is left.
    const QStringList left = QDir(QString::fromStdString(disk.Path(""))).entryList(QDir::Files);
    EXPECT_EQ(left, (QStringList{QStringLiteral("filler"), QStringLiteral("keep.png")}));
}

TEST(Journal, AFirstRowThatCannotBeWrittenLeavesNoJournal)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    const FullDisk disk;
    ASSERT_TRUE(disk.Mounted());
    const std::string path = disk.Path("journal.csv");
    // Checking the path succeeds on a full disk; only the write fails.
    EXPECT_EQ(CheckJournalPath(path), "") << "a full disk still takes a new name";
    // The failure is strerror's text for ENOSPC, and no journal file is left behind.
    EXPECT_EQ(AppendToJournal(path, RecordAt("2026-12-17 10:00:00")), std::strerror(ENOSPC));
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "no empty journal is left";
    // An empty journal the user made stays.
    WriteText(path, "");
    // An empty file that existed before the append is kept after the same failure.
    EXPECT_EQ(AppendToJournal(path, RecordAt("2026-12-17 10:00:00")), std::strerror(ENOSPC));
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

// A journal that cannot be written: one error box naming the file and the
// reason, and the run's results stay on the screen.
struct Unwritable {
    // Names the case in the test's name and in its printout.
    const char* what;
    // Builds the bad journal inside the fixture's folder and returns the path the lab will be
    // given.
    std::function<std::string(const QString& dir)> make; // returns the path
    // The text the error box must end with: strerror's message for the failure.
    const char* reason;
    bool ordinaryUser = false; // the run's end writes as nobody, even under root
};

// Root writes through a file's mode. Dropping this thread's filesystem user
// to nobody drops root's file powers with it, for the journal's write at a
// run's end, which happens on this (the window's) thread.
class FileSystemUser {
public:
    // Changes nothing unless the process runs as root; an ordinary user is already bound by the
    // file's mode.
    explicit FileSystemUser(bool ordinary) : active_(ordinary && geteuid() == 0)
    {
        // Switches the filesystem user for this thread only, so the window's file checks apply to
        // that user from here on.
        if (active_)
            setfsuid(65534);
    }
    ~FileSystemUser()
    {
        // Gives root's filesystem user back when the test's scope ends.
        if (active_)
            setfsuid(0);
    }
    FileSystemUser(const FileSystemUser&) = delete;
    FileSystemUser& operator=(const FileSystemUser&) = delete;

private:
    bool active_;
};

// Lets gtest print a parameter by its what field instead of its bytes.
void PrintTo(const Unwritable& u, std::ostream* os) { *os << u.what; }

class LabWithBadJournal : public Lab, public ::testing::WithParamInterface<Unwritable> {
protected:
    // Called by Lab::SetUp, so make runs at that point and StartLabMode is given the bad path.
    std::string JournalPath() override { return GetParam().make(dir.path()); }
};

TEST_P(LabWithBadJournal, OneErrorBoxAndTheResultsStay)
{
    // Held for the whole test, covering the journal write at the run's end on this thread.
    const FileSystemUser user(GetParam().ordinaryUser);
    // Starts a run and stops it at once, so the results and the journal write follow soon after.
    ClickOn(window->SpeedButton1);
    ClickOn(window->SpeedButton2);
    ASSERT_TRUE(WaitForResults());
    // Waits up to 2 s for the error box, then processes events once more so that a second box, if
    // one were queued, would appear before the boxes are counted.
    ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }, 2000));
    QCoreApplication::processEvents();
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, MessageKind::Error);
    const QString path = QString::fromStdString(window->Lab->JournalPath());
    EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
    // The box names the file by the lab's own path and ends with the system's reason.
    EXPECT_TRUE(boxes[0].text.endsWith(QString::fromLatin1(GetParam().reason))) << boxes[0].text.toStdString();
    // The results stay: hopper I's 14 bars are shown and the start key is enabled for another run.
    EXPECT_EQ(window->Chart1->Series1().Points().size(), 14u);
    EXPECT_EQ(window->Chart1->Caption(), QStringLiteral("Бункер I"));
    EXPECT_TRUE(window->SpeedButton1->isEnabled());
}

// Four journals: the fixture's folder itself, a file in a folder that does not exist, a FIFO, and
// a read-only file.
INSTANTIATE_TEST_SUITE_P(
    Journals, LabWithBadJournal,
    ::testing::Values(Unwritable{"folder", [](const QString& d) { return d.toStdString(); }, "Is a directory"},
                      Unwritable{"missing folder",
                                 [](const QString& d) { return (d + QStringLiteral("/no/journal.csv")).toStdString(); },
                                 "No such file or directory"},
                      Unwritable{"pipe nobody reads",
                                 [](const QString& d) {
                                     // A FIFO that no process reads; the expected reason is the
                                     // text for ENXIO.
                                     const std::string p = (d + QStringLiteral("/pipe.csv")).toStdString();
                                     mkfifo(p.c_str(), 0600);
                                     return p;
                                 },
                                 "No such device or address"},
                      Unwritable{"read-only file",
                                 [](const QString& d) {
                                     // Paired with ordinaryUser, because root would write through
                                     // the file's mode.
                                     const std::string p = (d + QStringLiteral("/ro.csv")).toStdString();
                                     std::ofstream(p) << "";
                                     chmod(p.c_str(), 0444);
                                     chmod(QFile::encodeName(d).constData(), 0755); // nobody may look in
                                     return p;
                                 },
                                 "Permission denied", true}),
    [](const ::testing::TestParamInfo<Unwritable>& info) {
        // gtest names may hold only letters, digits and underscores, so spaces and hyphens become
        // underscores: "read-only file" becomes read_only_file.
        std::string name = info.param.what;
        for (char& c : name)
            if (c == ' ' || c == '-')
                c = '_';
        return name;
    });

// Without the laboratory the selector is part of the picture.
TEST_F(WindowFixture, DefaultModeSelectorIsPictureAndKeysShowTheDemonstrationNotice)
{
    // Without laboratory mode, the knob and the liquid names are clicked at their picture
    // coordinates, and each click gives one information box.
    for (QPoint p : {artgen::KnobKey().center(), artgen::LiquidNameKey(2).center()}) {
        seen.clear();
        ClickAt(p);
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, MessageKind::Information);
    }
    seen.clear();
    // A setting key gives a warning and changes nothing. The zone buttons are not checkable, and
    // the chart has no caption.
    ClickOn(window->SpeedButton4);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].kind, MessageKind::Warning);
    EXPECT_EQ(CurrentSettings(), StartSettings());
    EXPECT_FALSE(window->Button1->isCheckable());
    EXPECT_TRUE(window->Chart1->Caption().isEmpty());
}

// The selector is the stand's top-left panel: first from the keyboard, and
// Space on a liquid's name chooses it.
TEST_F(Lab, TheSelectorComesFirstFromTheKeyboard)
{
    // Keyboard focus needs an active window, even on the offscreen platform.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Starting from Button5, five Tabs must pass through the knob, the three liquid names and then
    // SpeedButton3.
    window->Button5->setFocus(Qt::TabFocusReason);
    QWidget* const order[] = {window->KnobKey, window->LiquidKeys[0], window->LiquidKeys[1], window->LiquidKeys[2],
                              window->SpeedButton3};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    window->LiquidKeys[2]->setFocus(Qt::TabFocusReason);
    // Space on glycerin's name chooses it, and the names read by assistive tools change with it.
    QTest::keyClick(window->LiquidKeys[2], Qt::Key_Space);
    EXPECT_EQ(CurrentSettings().liquid, Liquid::Glycerin);
    EXPECT_EQ(window->LiquidKeys[2]->accessibleName(), QStringLiteral("Жидкость: Глицерин"));
    EXPECT_EQ(window->LiquidReading->accessibleName(),
              QStringLiteral("Жидкость: Глицерин, плотность 1261 кг/м³, вязкость 1,412 Па·с"));
}

// --- The chart kept: Qt's dialogs in the stand's language -----------------

QStringList ButtonTexts(const QWidget& dialog)
{
    // The button texts are sorted, so the order of buttons in the layout does not matter. A dialog
    // without a button box gives an empty list.
    QStringList texts;
    if (const auto* box = dialog.findChild<QDialogButtonBox*>())
        for (const QAbstractButton* button : box->buttons())
            texts << button->text();
    texts.sort();
    return texts;
}

/// What Qt's dialogs say in each language, as Qt's translations have them.
struct DialogTexts {
    Language language;
    const char* name;
    // The expected texts: the save title, its buttons joined with |, three field labels, the
    // overwrite question, the print title and the print buttons.
    QString saveTitle, saveKeys, fileName, lookIn, fileType, overwrite, printTitle, printKeys;
};

void PrintTo(const DialogTexts& t, std::ostream* os) { *os << t.name; }

class LabDialogs : public Lab, public ::testing::WithParamInterface<DialogTexts> {
protected:
    // A home folder of the test's own.
    QTemporaryDir home;
    // The variables' old values, restored in TearDown.
    QByteArray oldHome, oldConfig;

    void Prepare() override
    {
        // The language and the environment are set before Lab::Prepare is called.
        UseLanguage(GetParam().language);
        // A home of the test's own, whose Pictures folder Qt finds where a
        // user's is when no user-dirs file names another.
        oldHome = qgetenv("HOME");
        // Unsetting XDG_CONFIG_HOME makes Qt look for the user-dirs file under the new HOME.
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_CONFIG_HOME");
        Lab::Prepare();
    }
    void TearDown() override
    {
        // Lab's teardown runs first, while HOME still points at the test's folder.
        Lab::TearDown();
        qputenv("HOME", oldHome);
        // A null value means the variable was not set, so it is unset again rather than set to an
        // empty value.
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
        UseLanguage(Language::Russian);
    }
    QString Pictures() const { return home.filePath(QStringLiteral("Pictures")); }
};

TEST_P(LabDialogs, TheSaveDialogSpeaksTheStandsLanguageAndOpensInPicturesElseHome)
{
    const DialogTexts& t = GetParam();
    EndRun();
    // First with the home folder alone, then with a Pictures folder created in it.
    for (const bool pictures : {false, true}) {
        SCOPED_TRACE(pictures ? "with Pictures" : "without Pictures");
        if (pictures) {
            ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
        }
        const QString folder = pictures ? Pictures() : home.path();
        // The callback inspects the dialog once it is open: its texts, save mode, overwrite
        // question left on, the png default suffix and the starting folder.
        WhenOpen<QFileDialog> save([&](QFileDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), t.saveTitle.toStdString());
            EXPECT_EQ(ButtonTexts(d).join(u'|').toStdString(), t.saveKeys.toStdString());
            EXPECT_EQ(d.labelText(QFileDialog::FileName).toStdString(), t.fileName.toStdString());
            EXPECT_EQ(d.labelText(QFileDialog::LookIn).toStdString(), t.lookIn.toStdString());
            EXPECT_EQ(d.labelText(QFileDialog::FileType).toStdString(), t.fileType.toStdString());
            // The desktop's own dialog would speak the desktop's language.
            EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_FALSE(d.testOption(QFileDialog::DontConfirmOverwrite));
            EXPECT_EQ(d.defaultSuffix(), QStringLiteral("png"));
            // Canonical paths, so that links in the temporary folder's path do not matter.
            EXPECT_EQ(d.directory().canonicalPath().toStdString(), QDir(folder).canonicalPath().toStdString());
            const auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // The proposed name is kvarnel-, the date, six digits of time and .png.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^kvarnel-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.png$"))
                            .match(name->text())
                            .hasMatch())
                << name->text().toStdString();
        });
        window->Lab->SaveChart();
        EXPECT_TRUE(save.seen) << "no save dialog";
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(QDir(Pictures()).entryList(QDir::Files), QStringList()) << "a closed dialog saves nothing";
}

// A name typed without ".png" is checked for overwriting as the file that
// will be written, and written as that.
TEST_P(LabDialogs, ANameWithoutItsSuffixIsAskedAboutAndSavedAsPng)
{
    const DialogTexts& t = GetParam();
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
    // chart.png already exists, holding text that is not a picture.
    const QString chart = Pictures() + QStringLiteral("/chart.png");
    {
        QFile old(chart);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older chart");
    }
    EndRun();
    QString question;
    // The dialog is filled in from within its callback: the name is typed without a suffix, and
    // the overwrite question is set up to be answered Yes before Save is clicked.
    WhenOpen<QFileDialog> save([&](QFileDialog& d) {
        auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* box = d.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(name != nullptr && box != nullptr);
        name->setText(QStringLiteral("chart"));
        WhenOpen<QMessageBox> overwrite([&](QMessageBox& q) {
            question = q.text();
            q.button(QMessageBox::Yes)->click();
        });
        box->button(QDialogButtonBox::Save)->click();
        EXPECT_TRUE(overwrite.seen) << "saved over chart.png without asking";
    });
    window->Lab->SaveChart();
    ASSERT_TRUE(save.seen);
    // The question names chart.png, so the suffix was added before the overwrite check.
    EXPECT_EQ(question.toStdString(), t.overwrite.toStdString());
    EXPECT_TRUE(Boxes().empty());
    const QImage saved(chart);
    // The old text was replaced by an image at least 560 px wide, and no file named plain chart
    // exists.
    EXPECT_GE(saved.width(), 560) << "chart.png is not the chart's page";
    EXPECT_FALSE(QFile::exists(Pictures() + QStringLiteral("/chart")));
}

TEST_P(LabDialogs, ThePrintDialogSpeaksTheStandsLanguage)
{
    const DialogTexts& t = GetParam();
    EndRun();
    WhenOpen<QPrintDialog> print([&](QPrintDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), t.printTitle.toStdString());
        EXPECT_EQ(ButtonTexts(d).join(u'|').toStdString(), t.printKeys.toStdString());
    });
    window->Lab->PrintChart();
    EXPECT_TRUE(print.seen) << "no print dialog";
    EXPECT_TRUE(Boxes().empty());
}

// Qt's dialog texts for the Russian and the English stand.
INSTANTIATE_TEST_SUITE_P(
    BothLanguages, LabDialogs,
    ::testing::Values(DialogTexts{Language::Russian, "Russian", QStringLiteral("Сохранить диаграмму"),
                                  QStringLiteral("&Сохранить|Отмена"), QStringLiteral("&Имя файла:"),
                                  QStringLiteral("Перейти к:"), QStringLiteral("Типы файлов:"),
                                  QStringLiteral("chart.png уже существует.\nЗаменить его?"), QStringLiteral("Печать"),
                                  QStringLiteral("&Параметры >>|&Печать|Отмена")},
                      DialogTexts{Language::English, "English", QStringLiteral("Save the chart"),
                                  QStringLiteral("&Save|Cancel"), QStringLiteral("File &name:"),
                                  QStringLiteral("Look in:"), QStringLiteral("Files of type:"),
                                  QStringLiteral("chart.png already exists.\nDo you want to replace it?"),
                                  QStringLiteral("Print"), QStringLiteral("&Options >>|&Print|Cancel")}),
    [](const ::testing::TestParamInfo<DialogTexts>& info) { return std::string(info.param.name); });

// In the scaled view the stand lies in its host's scene; Qt's dialogs are
// windows of their own over the host, not drawn inside the scene.
class ScaledLab : public Lab {
protected:
    void Prepare() override
    {
        // Set before Lab::Prepare, after which the test expects the window to sit in the scaled
        // view; it is reset after teardown so later tests are unaffected.
        KeepDisplay = true;
        Lab::Prepare();
    }
    void TearDown() override
    {
        Lab::TearDown();
        KeepDisplay = false;
    }
};

TEST_F(ScaledLab, QtsDialogsAreWindowsOverTheHost)
{
    // Boxes are owned by the host, which must be a different widget from the window, and the
    // window must sit in a graphics proxy.
    QWidget* const host = platform::BoxOwner();
    ASSERT_TRUE(host != nullptr && host != window && window->graphicsProxyWidget() != nullptr) << "no scaled view";
    EndRun();
    for (const bool print : {false, true}) {
        SCOPED_TRACE(print ? "print" : "save");
        bool inScene = true;
        QWidget* owner = nullptr;
        // One check serves both dialog types, both being QDialogs: whether the dialog sits in a
        // graphics proxy, and which widget is its parent.
        const auto look = [&](QDialog& d) {
            inScene = d.graphicsProxyWidget() != nullptr;
            owner = d.parentWidget();
        };
        bool seen = false;
        if (print) {
            WhenOpen<QPrintDialog> open(look);
            window->Lab->PrintChart();
            seen = open.seen;
        } else {
            WhenOpen<QFileDialog> open(look);
            window->Lab->SaveChart();
            seen = open.seen;
        }
        ASSERT_TRUE(seen) << "no dialog";
        EXPECT_FALSE(inScene);
        EXPECT_EQ(owner, host);
    }
}

// --- Settings of the site ------------------------------------------------

class SiteSettings : public Lab {
protected:
    QTemporaryDir system, user;

    // Writes Kvarnel/kvarnel.conf under the folder, creating Kvarnel first.
    static void Write(const QTemporaryDir& folder, const char* text)
    {
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Kvarnel")));
        QFile file(folder.filePath(QStringLiteral("Kvarnel/kvarnel.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void Prepare() override
    {
        // The administrator's file sets contact lines and four laboratory settings.
        Write(system, "[Contact]\n"
                      "Address=1 University Street, Town\n"
                      "Persons=Dr A. Smith\n"
                      "[Laboratory]\n"
                      "Liquid=oil\n"
                      "Frequency=40\n"
                      "ParticleDensity=1500\n"
                      "MaxDiameter=0.8\n");
        // The user's own file wins, key by key; what the stand cannot take
        // is left out.
        Write(user, "[Contact]\n"
                    "Persons=Lab assistant on duty\n"
                    "[Laboratory]\n"
                    "Frequency=35\n"
                    "MaxDiameter=0.5\n"
                    "ParticleDensity=lots\n");
        // The user's folder and then the system's replace the usual places, and the files are read
        // before Lab::Prepare.
        UseSettingsFolders(user.path(), system.path());
        ReadSiteSettings();
        Lab::Prepare();
    }
    void TearDown() override
    {
        Lab::TearDown();
        // With no arguments the usual folders return, and reading them again drops the test's
        // values.
        UseSettingsFolders();
        ReadSiteSettings();
    }
};

TEST_F(SiteSettings, TheAdministratorsContactLinesAndLabSettingsUnderTheUsersOwn)
{
    // Four lines: the administrator's address, the placeholder department, the user's persons and
    // the placeholder e-mail.
    EXPECT_EQ(ContactLines(),
              QStringList({QStringLiteral("1 University Street, Town"), QStringLiteral("Кафедра процессов и аппаратов"),
                           QStringLiteral("Lab assistant on duty"), QStringLiteral("E-mail: lab@example.org")}));
    seen.clear();
    // A click near the bottom left opens the contact box, whose lines are joined with \r after a
    // Russian heading.
    ClickAt(QPoint(20, 580));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("По вопросам приобретения обращаться:\r1 University Street, "
                                            "Town\rКафедра процессов и аппаратов\rLab assistant on duty\r"
                                            "E-mail: lab@example.org"));

    // The user's density and diameter are refused: the stand's own stand.
    StandSettings expected = StartSettings();
    // Oil comes from the administrator and 35 Hz from the user. The density stays at its start
    // value, not the administrator's 1500, so a refused key of the user's also hides the
    // administrator's value; the diameter behaves the same way.
    expected.liquid = Liquid::Oil;
    expected.pumpFrequency = 35;
    EXPECT_EQ(CurrentSettings(), expected);
    EXPECT_EQ(window->StaticText2->text(), FlowReadingText(35));

    // The administrator's alone.
    UseSettingsFolders(QString(), system.path());
    // With only the system folder, the administrator's frequency, density and diameter all apply.
    ReadSiteSettings();
    expected.pumpFrequency = 40;
    expected.particleDensity = 1500;
    expected.sizeRange = SizeRangeForDiameterMm(0.8);
    EXPECT_EQ(LabStartSettings(), expected);
    EXPECT_EQ(ContactLines().at(2), QStringLiteral("Dr A. Smith"));

    // Without the files, the placeholders and the start settings.
    UseSettingsFolders();
    ReadSiteSettings();
    EXPECT_EQ(LabStartSettings(), StartSettings());
    EXPECT_EQ(ContactLines().at(0), QStringLiteral("000000, г. Город, ул. Примерная, д. 1"));
}

// The settings files alone: what is read of them, what the contact box
// shows, and which file a line on standard error names.
class SettingsFiles : public ::testing::Test {
protected:
    // system and user are declared first, so they exist when the file paths below are built from
    // them.
    QTemporaryDir system, user;
    QString systemFile = system.filePath(QStringLiteral("Kvarnel/kvarnel.conf"));
    QString userFile = user.filePath(QStringLiteral("Kvarnel/kvarnel.conf"));

    void SetUp() override
    {
        ASSERT_TRUE(QDir(system.path()).mkpath(QStringLiteral("Kvarnel")));
        ASSERT_TRUE(QDir(user.path()).mkpath(QStringLiteral("Kvarnel")));
        UseSettingsFolders(user.path(), system.path());
    }
    void TearDown() override
    {
        UseSettingsFolders();
        ReadSiteSettings();
    }
    static void Write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }
    /// Reads the files as the program does and returns what it said on
    /// standard error. A read that hangs fails the test; a writer then opens
    /// the user's file, in case it is a FIFO, so that the read ends.
    std::string ReadFiles()
    {
        // Set by the reader thread and read by the waiting one.
        std::atomic<bool> done{false};
        ::testing::internal::CaptureStderr();
        // Runs on a thread of its own, so a read blocked on a FIFO cannot stall the test.
        std::thread reader([&done] {
            ReadSiteSettings();
            done = true;
        });
        const bool inTime = WaitFor([&done] { return done.load(); }, 5000);
        if (!inTime) {
            // Opening a FIFO for reading waits for a writer; opening it for writing without
            // blocking lets that reader's open finish. On a regular file the descriptor is simply
            // closed.
            const int fd = ::open(QFile::encodeName(userFile).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        // Joined before standard error is released, so all the read's output is captured.
        reader.join();
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(inTime) << "the settings files were still being read after 5 s";
        return said;
    }
};

TEST_F(SettingsFiles, OnlyARegularFileOfAtMost64KiBIsReadAndAnotherIsNamedOnce)
{
    Write(systemFile, "[Contact]\nPersons=the administrator's\n");
    // sized pads key with '#', filler and '\n' to exactly size bytes: key + 1 + (size − key − 2) +
    // 1. For 65536 that is exactly 64 KiB.
    const QByteArray key = "[Contact]\nPersons=the user's\n";
    // Padded with a comment to the size given.
    auto sized = [&key](qsizetype size) { return key + '#' + QByteArray(size - key.size() - 2, 'x') + '\n'; };
    struct Row {
        const char* Name;
        std::function<void(const QString&)> Make;
        const char* Why; ///< empty when the user's file is read
    };
    // The FIFO, the folder and the link to a device are refused as not regular, and 64 KiB plus a
    // byte as too large. Exactly 64 KiB, and a link to a regular file, are read.
    const Row rows[] = {
        {"a FIFO with no writer", [](const QString& f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f), 0644), 0); },
         "not a regular file"},
        {"a folder", [](const QString& f) { ASSERT_TRUE(QDir().mkdir(f)); }, "not a regular file"},
        {"a link to a device", [](const QString& f) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), f)); },
         "not a regular file"},
        {"64 KiB and a byte", [&](const QString& f) { Write(f, sized(64 * 1024 + 1)); }, "larger than 64 KiB"},
        {"64 KiB", [&](const QString& f) { Write(f, sized(64 * 1024)); }, ""},
        {"a link to a regular file",
         [&](const QString& f) {
             Write(user.filePath(QStringLiteral("elsewhere.conf")), key);
             ASSERT_TRUE(QFile::link(user.filePath(QStringLiteral("elsewhere.conf")), f));
         },
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Removes the previous row's file or folder, whichever it was; the other call has nothing
        // to remove.
        QFile::remove(userFile);
        QDir().rmdir(userFile);
        row.Make(userFile);
        const std::string said = ReadFiles();
        // An empty Why marks a file that must be read without a word on standard error.
        if (*row.Why == '\0') {
            EXPECT_EQ(said, "");
            EXPECT_EQ(ContactLines().at(2), QStringLiteral("the user's"));
            continue;
        }
        // Left out as a whole, the administrator's file counts, and the line
        // is said once, however often the settings are asked for.
        EXPECT_EQ(said, "kvarnel: " + userFile.toStdString() + " ignored: " + row.Why + "\n");
        ::testing::internal::CaptureStderr();
        // Standard error is captured again to show that asking for the settings later prints
        // nothing more.
        EXPECT_EQ(ContactLines().at(2), QStringLiteral("the administrator's"));
        EXPECT_EQ(LabStartSettings(), StartSettings());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(SettingsFiles, ContactLinesAreShortLinesOfVisibleCharacters)
{
    struct Row {
        const char* Name;
        QByteArray Value; ///< as written in the file, UTF-8
        QString Shown;
    };
    // 199 characters and an ellipsis, 200 in all: the form that a value longer than 200 characters
    // takes.
    const QString cut = QString(199, u'x') + QChar(0x2026);
    // Controls, separators and invisible characters do not reach the line. Between words they
    // leave a single space, and at the ends nothing. Cyrillic letters count as characters, not
    // UTF-8 bytes, so 200 of them fit. A value with nothing visible gives the placeholder.
    const Row rows[] = {
        {"C0 controls and DEL", "Dr\x01 A.\tSmith\x1b[31m\x7f", QStringLiteral("Dr A. Smith [31m")},
        {"C1 controls: CSI and NEL",
         "Dr\xc2\x9b"
         "31m A.\xc2\x85Smith",
         QStringLiteral("Dr 31m A. Smith")},
        {"a line separator", "Dr A.\xe2\x80\xa8Smith", QStringLiteral("Dr A. Smith")},
        {"a right-to-left override, a zero-width space, a byte-order mark",
         "\xe2\x80\xae"
         "Dr A.\xe2\x80\x8b Smith\xef\xbb\xbf",
         QStringLiteral("Dr A. Smith")},
        {"a private-use and an unassigned character", "Dr A. Smith\xee\x80\x80\xcd\xb8", QStringLiteral("Dr A. Smith")},
        {"only controls: the placeholder", "\x01\x02\xc2\x9b",
         QStringLiteral("Ответственный за лабораторный практикум")},
        {"200 characters, kept", QByteArray(200, 'y'), QString(200, u'y')},
        {"201 characters, cut", QByteArray(201, 'x'), cut},
        {"60,000 characters, cut", QByteArray(60000, 'x'), cut},
        {"200 Cyrillic letters, kept", QString(200, QChar(0x416)).toUtf8(), QString(200, QChar(0x416))},
        {"a quoted value with a comma", "\"Dr A. Smith, Dr B. Jones\"", QStringLiteral("Dr A. Smith, Dr B. Jones")},
        {"an unquoted list", "Dr A. Smith, Dr B. Jones", QStringLiteral("Dr A. Smith, Dr B. Jones")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // CRLF line ends in the file. The e-mail line after the tested value shows that the value
        // does not spill into it.
        Write(userFile, "[Contact]\r\nPersons=" + row.Value + "\r\nEmail=E-mail: lab@example.edu\r\n");
        // None of these values draws a complaint.
        EXPECT_EQ(ReadFiles(), "");
        const QStringList lines = ContactLines();
        EXPECT_EQ(lines.at(2).toStdString(), row.Shown.toStdString());
        EXPECT_EQ(lines.at(3).toStdString(), "E-mail: lab@example.edu");
    }
}

TEST_F(SettingsFiles, AValueTheStandCannotTakeIsNamedWithTheFileThatHoldsIt)
{
    // The system's frequency of 12 and the user's density cannot be taken, while the system's oil
    // is kept.
    Write(systemFile, "[Laboratory]\nFrequency=12\nLiquid=oil\n");
    Write(userFile, "[Laboratory]\nParticleDensity=lots\n");
    // Reading prints nothing. The complaints come when the settings are asked for, each naming its
    // file and key, the system file's first.
    EXPECT_EQ(ReadFiles(), "");
    ::testing::internal::CaptureStderr();
    StandSettings expected = StartSettings();
    expected.liquid = Liquid::Oil;
    EXPECT_EQ(LabStartSettings(), expected);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "kvarnel: " + systemFile.toStdString() +
                  ": Laboratory/Frequency ignored: pump frequency 12 Hz is not one of 10..50 Hz in steps of 5\n"
                  "kvarnel: " +
                  userFile.toStdString() + ": Laboratory/ParticleDensity ignored: not a whole number\n");
}

TEST(SettingsFolders, TheUsersFileThenEachOfXdgConfigDirsOrElseEtcXdg)
{
    // The old values, restored at the end of the test.
    const QByteArray home = qgetenv("XDG_CONFIG_HOME"), dirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_HOME", "/home/u/conf");
    qputenv("XDG_CONFIG_DIRS", "/site/a:/site/b");
    // The user's file first, then each folder of XDG_CONFIG_DIRS in order, each with
    // Kvarnel/kvarnel.conf.
    EXPECT_EQ(SiteSettingsFiles(), QStringList({QStringLiteral("/home/u/conf/Kvarnel/kvarnel.conf"),
                                                QStringLiteral("/site/a/Kvarnel/kvarnel.conf"),
                                                QStringLiteral("/site/b/Kvarnel/kvarnel.conf")}));
    qunsetenv("XDG_CONFIG_DIRS");
    // Without XDG_CONFIG_DIRS the second place is /etc/xdg, the XDG default.
    EXPECT_EQ(SiteSettingsFiles().value(1), QStringLiteral("/etc/xdg/Kvarnel/kvarnel.conf"));
    qputenv("XDG_CONFIG_HOME", home);
    qputenv("XDG_CONFIG_DIRS", dirs);
}

} // namespace
