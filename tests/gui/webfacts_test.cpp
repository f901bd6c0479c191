// SPDX-License-Identifier: GPL-3.0-or-later
// What kvarnel-webfacts exports for the web page: where the stand's layout
// puts every control, what the desktop window itself says and does in each
// language, the limits at which the model's own steps stop, and the scene's
// pixels.
#include "Sanitizers.h"
#include "WindowFixture.h"

#include "ChamberScene.h"
#include "Graphics.h"
#include "LabMode.h"
#include "Language.h"
#include "Settings.h"
#include "stand/Layout.h"
#include "stand/StandParts.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace kvarnel;
using namespace kvarnel::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs the kvarnel-webfacts tool once as a child process on the built scene picture, parses the
// facts.json it writes, and checks each exported fact against the desktop program itself. The
// facts cover control rectangles from the stand layout, names and texts in both languages, limits
// found by stepping the start settings until refused, the scene PNG's pixels, and lab reading
// sheets against painted readings. WebFactsWindow then compares them with a live window:
// accessible text, geometry, enabled state, tab order and message boxes. Export keeps one result
// for the whole program, and every test begins with ASSERT_EXPORTED, which skips under
// ThreadSanitizer and otherwise fails with the recorded problem.
struct Exported {
    // Held through unique_ptr because QTemporaryDir cannot be copied, which keeps Exported movable
    // out of the initialising lambda; the directory, and every file the tool wrote into it, lives
    // as long as the static.
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    // Left empty when the tool fails; when parsing fails it is the empty object that a non-object
    // document yields.
    QJsonObject facts;
    // An empty problem means success, and that is all ASSERT_EXPORTED tests.
    std::string problem; ///< why there are no facts
};

/// The tool's output for the built scene picture, made once for the program.
const Exported& Export()
{
    // A function-local static, so the lambda runs once, on the first call. A failure is stored
    // rather than thrown, so every later test reports the same problem without running the tool
    // again.
    static const Exported exported = [] {
        Exported e;
        QProcess tool;
        // The tool is told where to write its output and which scene picture to read, the same one
        // LoadScenePicture reads in the tests below.
        tool.start(QStringLiteral(KVARNEL_WEBFACTS), {u"--out"_s, e.dir->path(), u"--scene"_s, BuiltScenePicture()});
        // A timeout after 120 s, a crash or a nonzero exit code all count as failure, and the
        // tool's stderr is kept for the message.
        if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            e.problem = "kvarnel-webfacts failed: " + tool.readAllStandardError().toStdString();
            return e;
        }
        QFile file(e.dir->filePath(u"facts.json"_s));
        QJsonParseError error{};
        // A file that cannot be opened gives a null document, which is not an object and so also
        // ends in a problem.
        const QJsonDocument document =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
        if (!document.isObject())
            e.problem = "facts.json does not parse: " + error.errorString().toStdString();
        // Assigned even when parsing failed; the non-empty problem stops any test from reading it.
        e.facts = document.object();
        return e;
    }();
    return exported;
}

using kvarnel::test::UnderThreadSanitizer;

// ThreadSanitizer cannot follow a child started from a threaded process (its
// fork handling fails inside clone); the tool is a single-threaded program
// that every other tree tests.
#define ASSERT_EXPORTED()                                                                                              \
    do {                                                                                                               \
        if (UnderThreadSanitizer)                                                                                      \
            GTEST_SKIP() << "the export tool runs as a child process, which ThreadSanitizer cannot follow";            \
        ASSERT_TRUE(Export().problem.empty()) << Export().problem;                                                     \
    } while (false)

// A reference into the static, valid for the rest of the program.
const QJsonObject& Facts() { return Export().facts; }

// Only an array of exactly four entries makes a rectangle, read as x, y, width, height, so
// [10,20,30,40] is QRect(10,20,30,40). Anything else, including a missing value, gives a null
// QRect, which is empty and so fails the tests' non-empty and containment checks.
QRect RectOf(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    return a.size() == 4 ? QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()) : QRect();
}

/// A control's rectangle in a language: its own there if it has one.
QRect RectIn(const QJsonObject& control, const char* language)
{
    // A language's own object, such as control["en"], may carry a "rect" that overrides the
    // control's shared one; without it the shared rectangle is used.
    const QJsonObject said = control[QLatin1String(language)].toObject();
    return RectOf(said.contains(u"rect"_s) ? said[u"rect"_s] : control[u"rect"_s]);
}

/// "x,y wxh", for messages that can be read.
std::string RectText(const QRect& r)
{
    // For example QRect(3,4,50,6) gives "3,4 50x6". Comparing these strings makes a failing
    // expectation print both rectangles legibly.
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Gives an empty string for a control without an id.
std::string Id(const QJsonObject& control) { return control[u"id"_s].toString().toStdString(); }

QString AccessibleText(QWidget* w, QAccessible::Text which)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    // With no accessible interface for the widget, the text is empty, which then fails against any
    // non-empty exported name.
    return a == nullptr ? QString() : a->text(which);
}

TEST(WebFacts, ControlsLieWhereTheStandsLayoutPutsThem)
{
    ASSERT_EXPORTED();
    const QJsonObject facts = Facts();
    // Every exported rectangle must lie within this rectangle of the stand's size.
    const QRect stand(QPoint(0, 0), artgen::StandSize);
    EXPECT_EQ(QSize(facts[u"stand"_s][u"width"_s].toInt(), facts[u"stand"_s][u"height"_s].toInt()), stand.size());
    EXPECT_EQ(RectText(RectOf(facts[u"chamberWindow"_s])), RectText(artgen::ChamberWindow));
    EXPECT_EQ(RectText(RectOf(facts[u"chartArea"_s])), RectText(artgen::ChartArea));
    const QJsonObject scene = facts[u"scene"_s].toObject();
    EXPECT_EQ(scene[u"width"_s].toInt(), ComposedWidth);
    EXPECT_EQ(scene[u"height"_s].toInt(), ComposedHeight);
    // The band is compared as a raw four-entry array in the order shown, not through RectOf, which
    // would read the entries as x, y, width, height.
    EXPECT_EQ(scene[u"band"_s].toArray(), (QJsonArray{0, artgen::BandTop, artgen::BandWidth, artgen::BandBottom}));

    // Where the layout puts each action's control; the liquids' names, and
    // so their keys, are as long as the language writes them.
    const auto layout = [](bool lab) {
        // Expected rectangle per action. Each match is erased from the map, so a second control
        // with the same action is reported as unexpected or repeated, and whatever remains at the
        // end is reported missing.
        std::map<QString, QRect> places{
            {u"stand"_s, artgen::StandFrame},
            {u"start"_s, artgen::StartKey},
            {u"stop"_s, artgen::StopKey},
            {u"pumpUp"_s, artgen::PumpUpKey},
            {u"pumpDown"_s, artgen::PumpDownKey},
            {u"densityUp"_s, artgen::DensityUpKey},
            {u"densityDown"_s, artgen::DensityDownKey},
            {u"diameterUp"_s, artgen::DiameterUpKey},
            {u"diameterDown"_s, artgen::DiameterDownKey},
            {u"zone1"_s, artgen::ZoneButton1},
            {u"zone2"_s, artgen::ZoneButton2},
            {u"zone3"_s, artgen::ZoneButton3},
            {u"outlet"_s, artgen::OutletButton},
            {u"exit"_s, artgen::ExitButton},
            {u"chart"_s, artgen::ChartArea},
            {u"banner"_s, artgen::BannerText},
            {u"liquidReading"_s, artgen::SelectorPanel},
            {u"frequencyReading"_s, artgen::FrequencyDisplay},
            {u"densityReading"_s, artgen::DensityDisplay},
            {u"diameterReading"_s, artgen::DiameterDisplay},
            {u"flowReading"_s, artgen::FlowReading},
        };
        // The lab list adds the liquid knob, one key per liquid name and the two model switches.
        if (lab)
            places.insert({{u"liquidNext"_s, artgen::KnobKey()},
                           {u"liquidWater"_s, artgen::LiquidNameKey(0)},
                           {u"liquidOil"_s, artgen::LiquidNameKey(1)},
                           {u"liquidGlycerin"_s, artgen::LiquidNameKey(2)},
                           {u"flowSwitch"_s, artgen::FlowSwitchKey},
                           {u"dragSwitch"_s, artgen::DragSwitchKey}});
        return places;
    };
    const std::pair<const char*, Language> languages[] = {{"ru", Language::Russian}, {"en", Language::English}};
    for (const auto& [language, spoken] : languages) {
        // The language is switched before the layout lambda runs, because LiquidNameKey's
        // rectangles follow the length of each language's liquid names.
        UseLanguage(spoken);
        for (const char* list : {"controls", "labControls"}) {
            SCOPED_TRACE(std::string(list) + " " + language);
            // Rebuilt for every list and language, so the erasures of one pass never affect the
            // next.
            std::map<QString, QRect> expected = layout(list == std::string("labControls"));
            for (const QJsonValue& value : facts[QLatin1String(list)].toArray()) {
                const QJsonObject control = value.toObject();
                const QString action = control[u"action"_s].toString();
                const QRect r = RectIn(control, language);
                // Every control, chart notes included, must have a non-empty rectangle wholly
                // inside the stand.
                EXPECT_TRUE(!r.isEmpty() && stand.contains(r)) << Id(control);
                // Chart notes have no fixed place and may be many, so they are kept out of the map
                // and need only lie inside the chart area.
                if (action == u"chartNote") {
                    EXPECT_TRUE(artgen::ChartArea.contains(r)) << Id(control);
                    continue;
                }
                const auto found = expected.find(action);
                if (found == expected.end()) {
                    ADD_FAILURE() << "unexpected or repeated: " << action.toStdString();
                    continue;
                }
                // The banner's label is sized to its text.
                if (action == u"banner") {
                    // Only the top-left corners are compared, through zero-sized rectangles, since
                    // the banner's size follows its text; the whole label must still fit in the
                    // banner strip.
                    EXPECT_EQ(RectText(QRect(r.topLeft(), QSize())),
                              RectText(QRect(artgen::BannerText.topLeft(), QSize())));
                    EXPECT_TRUE(artgen::BannerStrip.contains(r));
                } else {
                    EXPECT_EQ(RectText(r), RectText(found->second)) << Id(control);
                }
                expected.erase(found);
            }
            for (const auto& [action, r] : expected)
                ADD_FAILURE() << "missing: " << action.toStdString();
        }
    }
    // Puts back the Russian language that the other tests run in.
    UseLanguage(Language::Russian);
}

TEST(WebFacts, BothLanguagesNameEveryControlAndEveryTextDiffersBetweenThem)
{
    ASSERT_EXPORTED();
    const QJsonObject facts = Facts();
    for (const char* list : {"controls", "labControls"}) {
        const QJsonArray controls = facts[QLatin1String(list)].toArray();
        ASSERT_FALSE(controls.isEmpty()) << list;
        for (const QJsonValue& value : controls) {
            const QJsonObject control = value.toObject();
            const QString ru = control[u"ru"_s][u"name"_s].toString();
            const QString en = control[u"en"_s][u"name"_s].toString();
            EXPECT_FALSE(ru.isEmpty()) << list << " " << Id(control);
            EXPECT_FALSE(en.isEmpty()) << list << " " << Id(control);
            // Each control's Russian and English names must differ, so an untranslated name fails
            // here.
            EXPECT_NE(ru.toStdString(), en.toStdString()) << list << " " << Id(control);
        }
    }
    const QJsonObject ru = facts[u"texts"_s][u"ru"_s].toObject();
    const QJsonObject en = facts[u"texts"_s][u"en"_s].toObject();
    // QJsonObject returns its keys sorted, so joining them compares the two key sets exactly.
    EXPECT_EQ(ru.keys().join(u' ').toStdString(), en.keys().join(u' ').toStdString());
    // The window's title is the program's name in either language; the
    // chart page's line of the laws and its date format hold places only.
    const std::set<QString> same{u"windowTitle"_s, u"chartPageLaws"_s, u"chartPageWhen"_s};
    for (const QString& key : ru.keys()) {
        EXPECT_FALSE(ru[key].toString().isEmpty()) << key.toStdString();
        EXPECT_FALSE(en[key].toString().isEmpty()) << key.toStdString();
        if (!same.contains(key)) {
            EXPECT_NE(ru[key].toString().toStdString(), en[key].toString().toStdString()) << key.toStdString();
        }
    }
    // The readings' formats carry their value's place.
    for (const char* key : {"readingFrequency", "readingDensity", "readingDiameter", "readingFlow",
                            "readingFrequencyName", "readingDensityName", "readingDiameterName", "readingFlowName"})
        for (const QJsonObject& texts : {ru, en})
            EXPECT_EQ(texts[QLatin1String(key)].toString().count(u"%1"_s), 1) << key;
    // Only the Russian liquid reading's format is checked for its leading "%1, " and for a "%3"
    // place.
    EXPECT_TRUE(ru[u"readingLiquid"_s].toString().startsWith(u"%1, "_s));
    EXPECT_TRUE(ru[u"readingLiquid"_s].toString().contains(u"%3"_s));
}

TEST(WebFacts, LimitsAreWhereTheModelsStepsStop)
{
    ASSERT_EXPORTED();
    const QJsonObject limits = Facts()[u"limits"_s].toObject();
    const StandSettings start = StartSettings();
    // Steps a copy of the start settings in one direction until refused.
    const auto walk = [](StandSettings s, bool (*step)(StandSettings&, int), int direction) {
        while (step(s, direction)) {
        }
        return s;
    };

    const QJsonObject frequency = limits[u"frequency"_s].toObject();
    EXPECT_EQ(frequency[u"start"_s].toInt(), start.pumpFrequency);
    EXPECT_EQ(frequency[u"min"_s].toInt(), walk(start, StepPumpFrequency, -1).pumpFrequency);
    EXPECT_EQ(frequency[u"max"_s].toInt(), walk(start, StepPumpFrequency, +1).pumpFrequency);
    StandSettings once = start;
    ASSERT_TRUE(StepPumpFrequency(once, -1));
    // The step size is the difference after one accepted downward step from the start, which
    // requires the start to lie above the minimum; the ASSERT stops the test otherwise.
    EXPECT_EQ(frequency[u"step"_s].toInt(), start.pumpFrequency - once.pumpFrequency);

    const QJsonObject density = limits[u"density"_s].toObject();
    EXPECT_EQ(density[u"start"_s].toInt(), start.particleDensity);
    EXPECT_EQ(density[u"min"_s].toInt(), walk(start, StepParticleDensity, -1).particleDensity);
    EXPECT_EQ(density[u"max"_s].toInt(), walk(start, StepParticleDensity, +1).particleDensity);
    once = start;
    ASSERT_TRUE(StepParticleDensity(once, -1));
    EXPECT_EQ(density[u"step"_s].toInt(), start.particleDensity - once.particleDensity);
    const QJsonObject minByLiquid = density[u"minByLiquid"_s].toObject();
    // One minimum per liquid, keyed by the liquid's key.
    EXPECT_EQ(minByLiquid.size(), LiquidCount);
    for (int i = 0; i < LiquidCount; ++i) {
        const LiquidData& liquid = LiquidInfo(static_cast<Liquid>(i));
        StandSettings in = start;
        // Selecting the liquid first matters, because the lowest density the steps accept depends
        // on the liquid.
        SelectLiquid(in, liquid.id);
        EXPECT_EQ(minByLiquid[QLatin1String(liquid.key)].toInt(), walk(in, StepParticleDensity, -1).particleDensity)
            << liquid.key;
        // Heavier than the liquid by at least the step.
        EXPECT_GE(minByLiquid[QLatin1String(liquid.key)].toInt(), liquid.density + 50) << liquid.key;
    }

    const QJsonObject diameter = limits[u"diameter"_s].toObject();
    // Size range to millimetres: (r - 1) * 0.08, so range 15 gives 1.12, 11 gives 0.80, 4 gives
    // 0.24 and 8 gives 0.56, the diameters the lab cases below pair with those ranges.
    const auto mm = [](std::uint8_t sizeRange) { return (sizeRange - 1) * 0.08; };
    EXPECT_NEAR(diameter[u"start"_s].toDouble(), mm(start.sizeRange), 1e-9);
    EXPECT_NEAR(diameter[u"min"_s].toDouble(), mm(walk(start, StepSizeRange, -1).sizeRange), 1e-9);
    EXPECT_NEAR(diameter[u"max"_s].toDouble(), mm(walk(start, StepSizeRange, +1).sizeRange), 1e-9);
    EXPECT_NEAR(diameter[u"step"_s].toDouble(), 0.08, 1e-9);

    // The flow meter's reading at the start is what the window shows.
    const QJsonArray controls = Facts()[u"controls"_s].toArray();
    // Searches the Russian-language controls list; if no flow reading is exported, the ASSERT
    // below stops the test.
    const auto flow = std::find_if(controls.begin(), controls.end(),
                                   [](const QJsonValue& c) { return c[u"action"_s].toString() == u"flowReading"; });
    ASSERT_NE(flow, controls.end());
    const QJsonValue reading = *flow;
    // The reading's text is trimmed and parsed; a text that is not a whole number parses as 0.
    EXPECT_EQ(limits[u"flow"_s][u"start"_s].toInt(), reading[u"ru"_s][u"text"_s].toString().trimmed().toInt());
}

TEST(WebFacts, ScenePngDecodesToTheDesktopsScenePixels)
{
    ASSERT_EXPORTED();
    QFile file(Export().dir->filePath(Facts()[u"pictures"_s][u"scene"_s].toString()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();

    // 8-bit RGB, and nothing that tells a browser to correct its colours.
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    std::vector<QByteArray> chunks;
    // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so the
    // next chunk begins 12 + length bytes on; the loop stops once fewer than 12 bytes remain.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        chunks.push_back(png.mid(at + 4, 4));
        if (chunks.back() == "IHDR") {
            // IHDR data starts 8 bytes into the chunk with width and height of four bytes each, so
            // bit depth is at offset 16 and colour type at 17; in the PNG standard colour type 2
            // is truecolour RGB with no alpha.
            EXPECT_EQ(png[at + 16], 8) << "bit depth";
            EXPECT_EQ(png[at + 17], 2) << "colour type";
        }
        at += 12 + qsizetype(length);
    }
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks.back(), "IEND");
    // Gamma, chromaticity, sRGB and ICC chunks would let a browser adjust colours, and tRNS would
    // add transparency, so each must be absent.
    for (const char* type : {"gAMA", "cHRM", "sRGB", "iCCP", "tRNS"})
        EXPECT_EQ(std::count(chunks.begin(), chunks.end(), QByteArray(type)), 0) << type;

    platform::TBitmap desktop;
    LoadScenePicture(desktop, BuiltScenePicture());
    // Cropped to the composed size, because LoadScenePicture may hand back a picture larger than
    // the area the export covers.
    const QImage expected = desktop.Canvas()->Image().copy(0, 0, ComposedWidth, ComposedHeight);
    const QImage decoded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(decoded.size(), QSize(ComposedWidth, ComposedHeight));
    EXPECT_EQ(decoded, expected);
}

TEST(WebFacts, LabReadingsPutTogetherFromTheSheetsAreWhatTheDesktopPaints)
{
    ASSERT_EXPORTED();
    const QJsonObject atlas = Facts()[u"labReadings"_s].toObject();
    const QJsonArray parts = atlas[u"parts"_s].toArray();
    // Exactly six parts, each inside the stand and no two overlapping; starting j after i checks
    // each pair once.
    ASSERT_EQ(parts.size(), 6);
    const QRect stand(QPoint(0, 0), artgen::StandSize);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QRect a = RectOf(parts[i][u"rect"_s]);
        EXPECT_TRUE(stand.contains(a)) << RectText(a);
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(a.intersects(RectOf(parts[j][u"rect"_s])))
                << parts[i][u"part"_s].toString().toStdString() << " and "
                << parts[j][u"part"_s].toString().toStdString();
    }

    struct Case {
        StandSettings Settings;
        const char* Liquid;
        double DiameterMm;
        const char* FlowDrag;
    };
    // Starts from a default-constructed StandSettings and sets only the fields the readings depend
    // on.
    const auto settings = [](Liquid liquid, int density, int frequency, int sizeRange, FlowModel flow, DragLaw drag) {
        StandSettings s;
        s.liquid = liquid;
        s.particleDensity = density;
        s.pumpFrequency = frequency;
        s.sizeRange = static_cast<std::uint8_t>(sizeRange);
        s.flow = flow;
        s.drag = drag;
        return s;
    };
    // Between them the four cases cover all three liquids and every flow-model and drag-law pair.
    const Case cases[] = {
        {settings(Liquid::Water, 1300, 50, 15, FlowModel::Stand, DragLaw::Stand), "water", 1.12, "stand/stand"},
        {settings(Liquid::Oil, 7850, 10, 11, FlowModel::Ideal, DragLaw::Stand), "oil", 0.80, "ideal/stand"},
        {settings(Liquid::Glycerin, 1300, 25, 4, FlowModel::Stand, DragLaw::Standard), "glycerin", 0.24,
         "stand/standard"},
        {settings(Liquid::Water, 1050, 35, 8, FlowModel::Ideal, DragLaw::Standard), "water", 0.56, "ideal/standard"},
    };
    // Its destructor puts Russian back even when an ASSERT below returns from the test early.
    struct RussianAfter {
        ~RussianAfter() { UseLanguage(Language::Russian); }
    } russianAfter;
    for (const auto& [language, code] : {std::pair{Language::Russian, "ru"}, std::pair{Language::English, "en"}}) {
        UseLanguage(language);
        const QImage desktopStand = QImage(StandPictureResource()).convertToFormat(QImage::Format_RGB32);
        // Each language has its own sheet, since the readings carry language-dependent text.
        const QImage sheet = QImage(Export().dir->filePath(atlas[u"pictures"_s][QLatin1String(code)].toString()), "PNG")
                                 .convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(sheet.isNull()) << code;
        for (const Case& c : cases) {
            QImage composed = desktopStand.copy();
            QPainter p(&composed);
            for (const QJsonValue part : parts) {
                const QString by = part[u"by"_s].toString();
                // A part's "by" names the setting it shows; any other value falls through to the
                // flow/drag pair such as "ideal/stand".
                const QJsonValue wanted = by == u"liquid"       ? QJsonValue(QLatin1String(c.Liquid))
                                          : by == u"frequency"  ? QJsonValue(c.Settings.pumpFrequency)
                                          : by == u"density"    ? QJsonValue(c.Settings.particleDensity)
                                          : by == u"diameterMm" ? QJsonValue(c.DiameterMm)
                                                                : QJsonValue(QLatin1String(c.FlowDrag));
                const QJsonArray values = part[u"values"_s].toArray();
                qsizetype at = 0;
                // Finds the wanted value's index in the part's list, comparing numbers within 1e-9
                // so that a diameter like 0.56 matches despite rounding, and everything else by
                // exact equality.
                while (at < values.size() && !(values[at].isDouble() && wanted.isDouble()
                                                   ? std::abs(values[at].toDouble() - wanted.toDouble()) < 1e-9
                                                   : values[at] == wanted))
                    ++at;
                ASSERT_LT(at, values.size()) << by.toStdString() << " has no picture for the case";
                const QRect area = RectOf(part[u"rect"_s]);
                // The sheet stacks one image per value in a column starting at sheetX: value index
                // at lies at y = at * height, so with a 20-pixel-high part the third value starts
                // at y 40.
                p.drawImage(area.topLeft(), sheet,
                            QRect(part[u"sheetX"_s].toInt(), static_cast<int>(at) * area.height(), area.width(),
                                  area.height()));
            }
            p.end();
            QImage desktop = desktopStand.copy();
            // The desktop's own painting of the same settings; the page's assembly must match it
            // in every pixel.
            artgen::PaintReadings(desktop, ReadingsFor(c.Settings));
            int differing = 0;
            for (int y = 0; y < desktop.height(); ++y)
                for (int x = 0; x < desktop.width(); ++x)
                    differing += composed.pixel(x, y) != desktop.pixel(x, y);
            EXPECT_EQ(differing, 0) << code << " " << c.Liquid << " " << c.Settings.pumpFrequency << " Hz";
        }
    }
}

// --- Against the desktop's own window ----------------------------------------

/// The window as the program starts it, in `language`, pressed as a user
/// would: what the page was told must be what this window says and does.
class WebFactsWindow : public WindowFixture {
protected:
    // Indexes the facts' per-language objects; the English fixture sets it to "en".
    const char* language = "ru";

    void CheckThePageAgainstTheWindow()
    {
        ASSERT_EXPORTED();
        const QJsonObject facts = Facts();
        const QJsonObject texts = facts[u"texts"_s][QLatin1String(language)].toObject();
        EXPECT_EQ(texts[u"windowTitle"_s].toString().toStdString(), window->windowTitle().toStdString());
        EXPECT_EQ(texts[u"banner"_s].toString().toStdString(), window->StaticText1->text().toStdString());

        std::vector<QJsonObject> controls;
        std::vector<std::string> tabOrder;
        for (const QJsonValue& value : facts[u"controls"_s].toArray()) {
            const QJsonObject control = value.toObject();
            controls.push_back(control);
            // The exported id is the widget's object name, so every exported control must exist in
            // the window.
            QWidget* w = window->findChild<QWidget*>(control[u"id"_s].toString());
            ASSERT_NE(w, nullptr) << Id(control);
            const QJsonObject said = control[QLatin1String(language)].toObject();
            EXPECT_EQ(said[u"name"_s].toString().toStdString(), AccessibleText(w, QAccessible::Name).toStdString())
                << Id(control);
            EXPECT_EQ(said[u"description"_s].toString().toStdString(),
                      AccessibleText(w, QAccessible::Description).toStdString())
                << Id(control);
            // The widget's geometry must equal the language's rectangle, including any override
            // RectIn picks.
            EXPECT_EQ(RectText(RectIn(control, language)), RectText(w->geometry())) << Id(control);
            EXPECT_EQ(control[u"enabled"_s].toBool(), w->isEnabled()) << Id(control);
            // Only enabled tab stops count, in the order the export lists them.
            if (control[u"tabStop"_s].toBool() && control[u"enabled"_s].toBool())
                tabOrder.push_back(Id(control));
        }

        // Tab goes round the page's order from its first key.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_FALSE(tabOrder.empty());
        std::vector<std::string> reached;
        // Records the focused widget before each Tab, as many times as the order has entries,
        // stopping early if focus is lost.
        for (std::size_t i = 0; i < tabOrder.size() && QApplication::focusWidget() != nullptr; ++i) {
            reached.push_back(QApplication::focusWidget()->objectName().toStdString());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(reached, tabOrder);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // After exactly that many presses focus must be back on the first key, which shows that
        // Tab wraps round and that no extra widget sits in the cycle.
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), tabOrder.front())
            << "Tab did not come round";

        // Every key but the start key (a run) clicked, the exit key last:
        // the box each shows is the page's.
        std::stable_partition(controls.begin(), controls.end(),
                              [](const QJsonObject& c) { return c[u"action"_s].toString() != u"exit"; });
        // Maps the box kinds the page names to the desktop's; at() throws on a kind not listed,
        // which fails the test.
        const std::map<QString, platform::MessageKind> kinds{{u"warning"_s, platform::MessageKind::Warning},
                                                             {u"information"_s, platform::MessageKind::Information},
                                                             {u"error"_s, platform::MessageKind::Error}};
        for (const QJsonObject& control : controls) {
            const QString kind = control[u"kind"_s].toString();
            // Only keys and pictures are clicked, and never the start key.
            if (control[u"action"_s].toString() == u"start" || (kind != u"key" && kind != u"picture"))
                continue;
            // An unavailable key lets the click through to the stand.
            QWidget* w = window->findChild<QWidget*>(control[u"id"_s].toString());
            if (!w->isEnabled())
                continue;
            seen.clear();
            ClickOn(w);
            if (!control.contains(u"box"_s)) {
                EXPECT_TRUE(Boxes().empty()) << Id(control);
                continue;
            }
            // The box may appear after the click returns, so the test waits up to two seconds,
            // then requires exactly one box whose kind matches and whose text equals the
            // language's text under the key the page names.
            ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }, 2000)) << Id(control);
            const std::vector<Seen> boxes = Boxes();
            ASSERT_EQ(boxes.size(), 1u) << Id(control);
            const QJsonObject box = control[u"box"_s].toObject();
            EXPECT_EQ(boxes[0].kind, kinds.at(box[u"kind"_s].toString())) << Id(control);
            EXPECT_EQ(boxes[0].text.toStdString(), texts[box[u"text"_s].toString()].toString().toStdString())
                << Id(control);
        }
    }
};

class WebFactsEnglishWindow : public WebFactsWindow {
protected:
    void Prepare() override
    {
        // Set before the base preparation runs, so the window is made in English and the English
        // facts are checked.
        language = "en";
        UseLanguage(Language::English);
        WebFactsWindow::Prepare();
    }
    void TearDown() override
    {
        // The base teardown runs first, then Russian is restored for the tests that follow.
        WebFactsWindow::TearDown();
        UseLanguage(Language::Russian);
    }
};

TEST_F(WebFactsWindow, RussianPageSaysAndDoesWhatTheWindowDoes) { CheckThePageAgainstTheWindow(); }

TEST_F(WebFactsEnglishWindow, EnglishPageSaysAndDoesWhatTheWindowDoes) { CheckThePageAgainstTheWindow(); }

} // namespace
