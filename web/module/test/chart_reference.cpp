// SPDX-License-Identifier: GPL-3.0-or-later
// kvarnel-chart-reference: the result chart as the desktop lays it out, for
// the web module's tests to hold the module's chart against.
//   kvarnel-chart-reference --start HH:MM:SS.mmm [settings] [--drain]
//       one seeded run of the simulator, then the demonstration chart
//       (hopper I's size classes) of the window's TChart, at the window's
//       size and in its font, as ChartGeometryJson;
//   kvarnel-chart-reference --measure
//       how the chart's three faces measure texts on the desktop, in the
//       flat form kv_chart_measure takes: "width", "height", and per face
//       (label, note, caption) its height, ascent and the advance of every
//       character in 1/64 pixel;
//   kvarnel-chart-reference --measure-table
//       the same as the rows of web/module/ChartFaces.inc, the module's own
//       copy of the measure.
#include "ChartGeometry.h"
#include "CommandSupport.h"
#include "Fonts.h"
#include "ModelState.h"
#include "ReferenceMain.h"
#include "ResultChart.h"
#include "Settings.h"
#include "SettingsOptions.h"
#include "SimCore.h"
#include "stand/Layout.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFontMetricsF>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kvarnel;

namespace {

constexpr const char* Program = "kvarnel-chart-reference";

/// The characters the module knows the width of: ASCII, Latin-1, Cyrillic,
/// the dashes, the ellipsis and the numero sign.
std::vector<char32_t> MeasuredCharacters()
{
    std::vector<char32_t> all;
    for (char32_t c = 0x20; c <= 0x7e; ++c)
        all.push_back(c);
    for (char32_t c = 0xa0; c <= 0xff; ++c)
        all.push_back(c);
    for (char32_t c = 0x400; c <= 0x45f; ++c)
        all.push_back(c);
    for (char32_t c : {0x2013, 0x2014, 0x2026, 0x2116})
        all.push_back(c);
    return all;
}

/// The chart as it stands in the window: its size and the window's font.
struct WindowChart {
    TChart chart;
    WindowChart()
    {
        chart.setFont(platform::WindowTextFont());
        chart.resize(artgen::ChartArea.size());
    }
    QFont Face(ChartFont f) const
    {
        const ChartFace face = ChartFaceOf(f);
        QFont font = chart.font();
        font.setPixelSize(face.PixelSize);
        if (face.Bold)
            font.setBold(true);
        return font;
    }
};

constexpr const char* FaceNames[ChartFontCount] = {"label", "note", "caption"};

int Advance64(const QFontMetricsF& m, char32_t c)
{
    return static_cast<int>(std::lround(m.horizontalAdvance(QString::fromUcs4(&c, 1)) * 64));
}

int PrintMeasure(bool table)
{
    const WindowChart w;
    const std::vector<char32_t> characters = MeasuredCharacters();
    if (!table)
        std::printf("{\"width\":%d,\"height\":%d", w.chart.width(), w.chart.height());
    for (std::size_t f = 0; f < ChartFontCount; ++f) {
        const QFontMetrics whole(w.Face(static_cast<ChartFont>(f)));
        const QFontMetricsF exact(w.Face(static_cast<ChartFont>(f)));
        if (table) {
            std::printf("// %s\n{%d, %d, {", FaceNames[f], whole.height(), whole.ascent());
            for (std::size_t i = 0; i < characters.size(); ++i)
                std::printf("%s{0x%04x, %d},", i % 8 == 0 ? "\n    " : " ", static_cast<unsigned>(characters[i]),
                            Advance64(exact, characters[i]));
            std::printf("\n}},\n");
        } else {
            std::printf(",\"%s.height\":%d,\"%s.ascent\":%d", FaceNames[f], whole.height(), FaceNames[f],
                        whole.ascent());
            for (char32_t c : characters)
                std::printf(",\"%s.%u\":%d", FaceNames[f], static_cast<unsigned>(c), Advance64(exact, c));
        }
    }
    if (!table)
        std::printf("}\n");
    return 0;
}

int PrintChart(const QCommandLineParser& p)
{
    if (!p.isSet(sim::StartOption()))
        throw sim::BadInput{u"missing option --start"_s};
    const ModelStateScope model;
    if (!ApplySettings(sim::SettingsOf(p)))
        throw sim::BadInput{u"the settings were refused"_s};
    const sim::RunResult run =
        sim::SimulateRun(sim::StartOf(p), sim::PassMsOf(p), nullptr, p.isSet(sim::DrainOption()));
    std::uint16_t row[SizeClasses] = {};
    const std::vector<int>& classes = run.Zones[0].Classes;
    for (std::size_t c = 0; c < classes.size(); ++c)
        row[c] = static_cast<std::uint16_t>(classes[c]);
    WindowChart w;
    FillResultChart(w.chart, row, SizeRange);
    std::printf("%s\n", ChartGeometryJson(w.chart.Geometry()).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(u"The result chart's geometry, or its faces' measure, as the desktop makes them."_s);
    p.addHelpOption();
    p.addOptions(sim::SettingsOptions());
    p.addOption(sim::StartOption());
    p.addOption(sim::PassMsOption());
    p.addOption(sim::DrainOption());
    p.addOption({u"measure"_s, u"Print the faces' measure as kv_chart_measure takes it."_s});
    p.addOption({u"measure-table"_s, u"Print the faces' measure as the rows of ChartFaces.inc."_s});
    return reference::RunReference(Program, p, [](const QCommandLineParser& parsed) {
        if (parsed.isSet(u"measure"_s) || parsed.isSet(u"measure-table"_s))
            return PrintMeasure(parsed.isSet(u"measure-table"_s));
        return PrintChart(parsed);
    });
}
