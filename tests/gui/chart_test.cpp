// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultChart.h"

#include "ChartGeometry.h"
#include "ModelState.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <string>
#include <vector>

using namespace kvarnel;
using namespace Qt::Literals::StringLiterals;

namespace {

// These are hopper one's nine size classes. The tallest is 24 at index 6 and the next is 19 at
// index 4, and indexes 1 and 8 are empty, so the tests can check proportional heights and
// zero-height bars.
const std::uint16_t Counts[9] = {3, 0, 7, 1, 19, 7, 24, 7, 0};

class Chart : public ::testing::Test {
protected:
    // The model's state as at start-up, and as the test found it afterwards.
    ModelStateScope model;
    TChart chart;
    // The counters are cleared so every test starts from empty hoppers. Size and disabled state
    // match the stand's chart, and the chart is shown before it is rendered.
    void SetUp() override
    {
        ResetZoneCounters();
        chart.resize(280, 183);
        chart.setEnabled(false); // as on the stand
        chart.show();
    }
    // Only row 1 of SizeHistogram is written; FillResultChart is expected to read that row alone.
    void FillFromCounts()
    {
        for (int c = 0; c < 9; ++c)
            SizeHistogram[1][c] = Counts[c];
        FillResultChart(chart);
    }
    // The image is filled black first, so any pixel the chart leaves unpainted stays black and
    // cannot pass for a painted colour.
    QImage Rendered()
    {
        QImage image(chart.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        chart.render(&image);
        return image;
    }
};

TEST_F(Chart, NineBarsFromHopperOnesRowWithTheirLabels)
{
    EXPECT_TRUE(chart.Series1().Points().empty());
    // A 99 in another zone's row must not appear among the points, which the loop below checks
    // through each point's Y.
    SizeHistogram[2][0] = 99; // other zones are not charted
    FillFromCounts();
    // After a second fill the series must still hold nine points with the same values, not
    // eighteen points or doubled values.
    FillResultChart(chart); // replaces, never adds up

    const auto& points = chart.Series1().Points();
    ASSERT_EQ(points.size(), 9u);
    const char* labels[] = {"<4", "4", "8", "12", "16", "20", "24", "28", "32"};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(points[c].X, c);
        EXPECT_EQ(points[c].Y, Counts[c]);
        EXPECT_EQ(points[c].Label, QString::fromLatin1(labels[c]));
        EXPECT_EQ(points[c].Color, 0x000000FFu);
    }
    // The axis scales to the tallest bar, whose height tells the others'.
    const TChart::Layout layout = chart.PlotLayout();
    EXPECT_GE(layout.AxisMax, 24);
    const QRect tallest = chart.BarFront(6);
    EXPECT_GE(tallest.top(), layout.Front.top());
    // Bar heights are proportional: bar 4 must be 19/24 of bar 6, within one pixel for rounding.
    EXPECT_NEAR(chart.BarFront(4).height(), tallest.height() * 19.0 / 24.0, 1.0);
    EXPECT_EQ(chart.BarFront(1).height(), 0);
}

// With every count at zero the axis still needs a span, so AxisMax must stay above zero.
TEST_F(Chart, EmptyHopperStillShowsNineZeroBars)
{
    FillResultChart(chart);
    ASSERT_EQ(chart.Series1().Points().size(), 9u);
    for (const auto& p : chart.Series1().Points())
        EXPECT_EQ(p.Y, 0);
    EXPECT_GT(chart.PlotLayout().AxisMax, 0);
}

// Add keeps the points sorted by X rather than in the order they were added. Adding X = 2, 0, 1
// with labels b, a, c gives a, c, b.
TEST_F(Chart, PointsStayInAscendingX)
{
    TBarSeries& s = chart.Series1();
    s.Add(2, 5, QStringLiteral("b"), 0xFF);
    s.Add(0, 1, QStringLiteral("a"), 0xFF);
    s.Add(1, 3, QStringLiteral("c"), 0xFF);
    ASSERT_EQ(s.Points().size(), 3u);
    EXPECT_EQ(s.Points()[0].Label, QStringLiteral("a"));
    EXPECT_EQ(s.Points()[1].Label, QStringLiteral("c"));
    EXPECT_EQ(s.Points()[2].Y, 5);
}

// The 3-D view, pixel by pixel: the panel's gradient, the walls in their
// colours and places, and the bars' faces.
TEST_F(Chart, DrawsThePanelWallsAndBarsInThreeDimensions)
{
    FillFromCounts();
    const QImage image = Rendered();
    const TChart::Layout l = chart.PlotLayout();
    const int d = l.Depth;
    // fr and fb are left+width and top+height, one past QRect's right() and bottom(). The wall
    // rectangles below are built from these values.
    const int fl = l.Front.left(), fr = l.Front.left() + l.Front.width();
    const int ft = l.Front.top(), fb = l.Front.top() + l.Front.height();
    ASSERT_GE(d, 10);
    const QRect panel = l.Panel;
    ASSERT_TRUE(chart.rect().contains(panel) && panel.contains(l.Front));

    // Gradient: aqua at the top edge, white at the bottom, both ends of it
    // on the panel's left, where neither labels nor walls lie.
    const QRgb top = image.pixel(panel.left() + 1, panel.top());
    // The top row must be aqua (0, 255, 255), allowing red up to 16 for the gradient's first step.
    EXPECT_LE(qRed(top), 16);
    EXPECT_EQ(qGreen(top), 255);
    EXPECT_EQ(qBlue(top), 255);
    EXPECT_GE(qRed(image.pixel(panel.left() + 1, panel.bottom())), 240);
    // OR with 0xFF00FFFF sets every bit except the green ones, so the result is all ones only when
    // green is 255. The bottom must be white, or at least fully green with red near full.
    EXPECT_EQ(image.pixel(panel.left() + 1, panel.bottom()) | 0xFF00FFFFu, 0xFFFFFFFFu);
    // The back wall is clear: the gradient shows through above the bars.
    const QRgb back = image.pixel(fl + d + (fr - fl) / 2, ft - d + 2);
    EXPECT_EQ(qGreen(back), 255);
    EXPECT_EQ(qBlue(back), 255);

    // Each wall's colour lies within the wall's place only, and fills it.
    struct Wall {
        const char* name;
        QRgb colour;
        QRect place;
        int atLeast;
    } walls[] = {
        {"left wall", qRgb(0, 128, 255), QRect(QPoint(fl, ft - d), QPoint(fl + d, fb)), d * l.Front.height() / 2},
        {"floor", qRgb(128, 128, 255), QRect(QPoint(fl, fb - d), QPoint(fr + d, fb)), d * l.Front.width() / 8},
    };
    // Every pixel is scanned. A wall's exact colour found outside its rectangle fails at once, and
    // the count inside must reach a share of the area: half the left wall, but only an eighth of
    // the floor, which the bars partly hide.
    for (const Wall& w : walls) {
        int inside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == w.colour) {
                    ASSERT_TRUE(w.place.contains(x, y)) << w.name << " colour at " << x << "," << y;
                    ++inside;
                }
        EXPECT_GE(inside, w.atLeast) << w.name;
    }

    // The tallest bar: red at the foot of its front, near white at its top;
    // a darker red side face to its right and a grey top face above.
    const QRect bar = chart.BarFront(6);
    // The bar must be taller than four depths so that the probes at half a depth above its middle
    // and above its top fall on the front, side and top faces.
    ASSERT_GT(bar.height(), 4 * d);
    const int cx = bar.center().x(), mid = bar.center().y();
    // The foot is sampled two pixels above the floor and the head two below the bar's top, inside
    // the vertical gradient from red to near white.
    const QRgb foot = image.pixel(cx, fb - 2), head = image.pixel(cx, bar.top() + 2);
    EXPECT_GE(qRed(foot), 220);
    EXPECT_LE(qGreen(foot), 60);
    EXPECT_LE(qBlue(foot), 60);
    EXPECT_GE(qRed(head), 220);
    EXPECT_GE(qGreen(head), 200);
    EXPECT_GE(qBlue(head), 200);
    const QRgb front = image.pixel(cx, mid - d / 2);
    const QRgb side = image.pixel(bar.left() + bar.width() + d / 2, mid - d / 2);
    EXPECT_GT(qRed(side), qGreen(side) + 30) << "the side is red like the front";
    EXPECT_LT(qRed(side), qRed(front) - 30) << "and darker";
    EXPECT_EQ(qGreen(side), qBlue(side));
    // The top face is probed half a depth up and to the right of the front's top edge. R, G and B
    // must be equal, a grey, darker than 245 and lighter than 150.
    const QRgb lid = image.pixel(cx + d / 2, bar.top() - d / 2);
    EXPECT_EQ(qRed(lid), qGreen(lid));
    EXPECT_EQ(qGreen(lid), qBlue(lid));
    EXPECT_LT(qRed(lid), 245) << "the top face is shaded";
    EXPECT_GT(qRed(lid), 150);

    // Every bar has its label under its front.
    for (std::size_t i = 0; i < 9; ++i) {
        const QRect b = chart.BarFront(i);
        int ink = 0;
        // Ink counts dark pixels (grey below 100) in the strip from the floor line to the panel's
        // bottom, two pixels wider than the bar on each side.
        for (int y = fb + 1; y <= panel.bottom(); ++y)
            for (int x = b.left() - 2; x <= b.right() + 2; ++x)
                ink += qGray(image.pixel(x, y)) < 100;
        EXPECT_GT(ink, 3) << "label of bar " << i;
    }
}

// The chart takes no input, yet its frame keeps its normal colours, and the
// grid line at the axis' top leaves the back wall's top edge solid.
TEST_F(Chart, FrameInNormalColoursAndTheBackWallsTopEdgeSolid)
{
    FillFromCounts();
    const QImage image = Rendered();
    const QPalette& pal = chart.palette();
    // From the outside in along the top edge: the single border's two dark
    // lines, the raised bevel's light line, the lowered bevel's dark line.
    const QPalette::ColorRole rows[] = {QPalette::Dark, QPalette::Shadow, QPalette::Light, QPalette::Dark};
    for (int i = 0; i < 4; ++i) {
        const QRgb normal = pal.color(QPalette::Active, rows[i]).rgb();
        EXPECT_EQ(image.pixel(chart.width() / 2, i), normal) << "row " << i;
        EXPECT_EQ(image.pixel(i, chart.height() / 2), normal) << "column " << i;
    }
    EXPECT_LT(qGray(image.pixel(chart.width() / 2, 0)), 170) << "the border is dark";

    const TChart::Layout l = chart.PlotLayout();
    // The back wall's top edge lies at the front's top minus the depth and runs from left + depth
    // to right + depth. Every pixel along it must be black, so a grid line drawn at the axis' top
    // may not lighten it.
    const int top = l.Front.top() - l.Depth;
    for (int x = l.Front.left() + l.Depth; x <= l.Front.left() + l.Front.width() + l.Depth; ++x)
        ASSERT_EQ(image.pixel(x, top), qRgb(0, 0, 0)) << "back wall's top edge at " << x;
}

} // namespace

// ---- The geometry that the desktop and the web page both paint ---------------

std::vector<ChartPoint> Points(const std::vector<double>& counts, unsigned micrometresStep = 0)
{
    // Each point has its index as X. Its label is (i + 1) × micrometresStep when a step is given
    // (80 gives "80", "160", …) and the index otherwise. Its colour is 0x000000FF, the same value
    // every bar of FillResultChart carries.
    std::vector<ChartPoint> points;
    for (std::size_t i = 0; i < counts.size(); ++i)
        points.push_back({static_cast<double>(i), counts[i],
                          micrometresStep != 0 ? std::to_string((i + 1) * micrometresStep) : std::to_string(i),
                          0x000000FF});
    return points;
}

// The painted chart shows each bar's top edge where the geometry puts it,
// whatever the heights, with no bars at all, and with so many classes that
// the labels stand upright.
TEST_F(Chart, PaintedBarsStandWhereTheGeometrySays)
{
    // (i * 7) % 11 gives values from 0 to 10, with zeros at i = 0, 11 and 22, so the upright set
    // also has zero-height bars.
    std::vector<double> many;
    for (int i = 0; i < 30; ++i)
        many.push_back((i * 7) % 11);
    const struct DataSet {
        const char* name;
        QSize size;
        std::vector<ChartPoint> points;
        bool upright;
    } sets[] = {
        {"hopper I's classes", {280, 183}, Points({3, 0, 7, 1, 19, 7, 24, 7, 0}), false},
        {"one tall among low ones", {280, 183}, Points({1, 2, 150, 3}), false},
        {"larger chart", {400, 300}, Points({5, 40, 12, 33, 0, 1}), false},
        {"empty", {280, 183}, {}, false},
        {"thirty classes", {280, 183}, Points(many, 80), true},
    };
    // The expected top-face colour is white darkened by factor 118, matched exactly against the
    // image.
    const QRgb lid = QColor(Qt::white).darker(118).rgb();
    for (const DataSet& set : sets) {
        SCOPED_TRACE(set.name);
        // The same chart is resized and refilled for each set, so FillChart must replace the
        // earlier set's points.
        chart.resize(set.size);
        FillChart(chart, set.points);
        const ChartGeometry g = chart.Geometry();
        const QImage image = Rendered();
        EXPECT_EQ(g.Layout.UprightLabels, set.upright);
        ASSERT_EQ(g.Bars.size(), set.points.size());
        const int fb = g.Layout.Front.Y + g.Layout.Front.Height, d = g.Layout.Depth;
        ASSERT_GE(d, 10);
        int tall = 0;
        for (std::size_t i = 0; i < g.Bars.size(); ++i) {
            const ChartRect& bar = g.Bars[i].Front;
            const auto faces = std::count_if(g.Shapes.begin(), g.Shapes.end(),
                                             [i](const ChartShape& s) { return s.Bar == static_cast<int>(i); });
            // A zero bar must have zero height and no shapes tagged with its index.
            if (set.points[i].Y == 0) {
                EXPECT_EQ(bar.Height, 0) << "bar " << i;
                EXPECT_EQ(faces, 0) << "a zero bar paints nothing, bar " << i;
                continue;
            }
            // A nonzero bar has exactly three shapes tagged with its index, and its front's bottom
            // lies on the floor line fb.
            EXPECT_EQ(faces, 3) << "bar " << i;
            EXPECT_EQ(bar.Y + bar.Height, fb) << "bar " << i << " stands on the floor";
            // Up the front's middle column from the floor to its black top edge.
            const int x = bar.X + bar.Width / 2;
            // The scan climbs the front's middle column from just above the floor to the first
            // black pixel, stopping at row 0. That pixel must be within one pixel of the
            // geometry's bar.Y.
            int edge = fb - 1;
            while (edge > 0 && image.pixel(x, edge) != qRgb(0, 0, 0))
                --edge;
            EXPECT_LE(std::abs(edge - bar.Y), 1) << "bar " << i << " of " << set.points[i].Y;
            // The top-face probe is only made where the bar is wider than 6 pixels, since on
            // narrower bars half a depth to the right falls outside the face.
            if (bar.Width > 6) {
                // Its top face lies above that edge in the desktop's shade
                // (where the bar is wide enough to hold a point inside).
                EXPECT_EQ(image.pixel(x + d / 2, bar.Y - d / 2), lid) << "bar " << i;
                ++tall;
            }
        }
        // At least one bar must be wide enough for the probe, except when there are no bars or the
        // thirty upright-labelled ones, all of which are too narrow.
        EXPECT_EQ(tall > 0, !set.points.empty() && !set.upright) << "only the thirty bars are too narrow";
        // Every label is written inside its box.
        for (const ChartText& t : g.Texts) {
            const QRect box = QRect(t.Box.X, t.Box.Y, t.Box.Width, t.Box.Height);
            if (t.Role == ChartTextRole::CategoryLabel) {
                EXPECT_EQ(t.Upright, set.upright);
            }
            int ink = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    ink += qGray(image.pixel(x, y)) < 100;
            // Every text, of any role, must leave more than two dark pixels inside its box.
            EXPECT_GT(ink, 2) << "text \"" << t.Text << "\" at " << box.x() << "," << box.y();
        }
        const auto labels = std::count_if(g.Texts.begin(), g.Texts.end(),
                                          [](const ChartText& t) { return t.Role == ChartTextRole::CategoryLabel; });
        EXPECT_EQ(labels, static_cast<long>(set.points.size()));
        // With no bars, the floor shows whole under the axis.
        if (set.points.empty()) {
            // With no bars, the floor's colour must show halfway through its depth, below the
            // middle of the axis.
            EXPECT_EQ(image.pixel(g.Layout.Front.X + g.Layout.Front.Width / 2, fb - d / 2), qRgb(128, 128, 255));
        }
    }
}

// The faces' shades are the desktop's own, QColor::darker, for any colour and
// to the last of Qt's 16 bits, which its gradients use.
TEST(ChartShades, AsQtDarkensThem)
{
    // The colours form a grid in steps of 15, from 0 to 255, which gives 18 values per channel and
    // 5832 colours per factor. ChartDarker must equal QColor::darker in all three 16-bit channels.
    for (const int factor : {100, 118, 140, 175, 300})
        for (int r = 0; r < 256; r += 15)
            for (int g = 0; g < 256; g += 15)
                for (int b = 0; b < 256; b += 15) {
                    const QRgba64 qt = QColor(r, g, b).darker(factor).rgba64();
                    const ChartRgb ours =
                        ChartDarker(ChartRgb8(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                              static_cast<std::uint8_t>(b)),
                                    factor);
                    ASSERT_EQ(ours, (ChartRgb{qt.red(), qt.green(), qt.blue()}))
                        << r << "," << g << "," << b << " by " << factor;
                }
}

/// A decimal comma, as a Russian locale writes numbers.
struct CommaPoint : std::numpunct<char> {
    // With this facet in the global locale, any number written through locale-aware formatting
    // comes out as "0,1". That would break the JSON, so the serialiser is run under it.
    char do_decimal_point() const override { return ','; }
};

// The three 16-bit channels are turned into Qt's "#rrggbb" name, the form the JSON's colours are
// compared against.
QString Hex(ChartRgb c) { return QColor::fromRgba64(c.R, c.G, c.B).name(); }
// Rectangles become [X, Y, Width, Height] and points [X, Y], the array forms the JSON is expected
// to use.
QJsonArray Json(const ChartRect& r) { return {r.X, r.Y, r.Width, r.Height}; }
QJsonArray Json(ChartXY p) { return {p.X, p.Y}; }

// The page gets the geometry as JSON: well formed whatever the texts hold
// and whatever the locale, with every number as the geometry has it.
TEST(ChartJson, CarriesTheGeometryExactly)
{
    ChartInput in;
    in.Width = 280;
    in.Height = 183;
    // 0.1 and 1/3 test exact round trips. The labels hold quotes, a backslash, newline, tab, a
    // 0x01 control, UTF-8 with U+2028, and invalid UTF-8 next to a NaN value. The colour
    // 0x00123456 is stored with red in its lowest byte, so it must appear as "#563412".
    in.Points = {{0, 0.1, "<4", 0x000000FF},
                 {1, 1.0 / 3, "say \"hi\" \\ back\nnext\ttab\x01", 0x00123456},
                 {2, 24, "\xD0\x91\xD1\x83\xD0\xBD\xD0\xBA\xD0\xB5\xD1\x80 I \xE2\x80\xA8", 0x00FF0000},
                 {3, std::nan(""), "bad \xC3\x28 \xED\xA0\x80 \xF8 end", 0x000000FF}};
    in.Caption = "\xD0\x91\xD1\x83\xD0\xBD\xD0\xBA\xD0\xB5\xD1\x80 I";
    in.Notes = {"u = 1,5 mm/s"};
    in.ValueTitle = "count";
    in.CategoryTitle = "size";
    in.Footer = "left in flight: 3";
    ChartMeasure measure;
    // The fake measure gives 5 pixels per byte for label text and 6 for others, so the geometry
    // does not depend on the fonts installed.
    measure.Fonts = {ChartFontMetrics{12, 9}, ChartFontMetrics{13, 10}, ChartFontMetrics{13, 10}};
    measure.Advance = [](ChartFont f, const std::string& text) {
        return static_cast<int>(text.size()) * (f == ChartFont::Label ? 5 : 6);
    };
    const ChartGeometry g = MakeChartGeometry(in, measure);
    // std::locale::global returns the locale it replaced, which is put back at once so later tests
    // run under the usual locale.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const std::string json = ChartGeometryJson(g);
    std::locale::global(old);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " at " << error.offset;
    // Decoding through QString and back gives the same bytes only when the JSON is valid UTF-8,
    // because any invalid byte would come back as U+FFFD.
    ASSERT_EQ(QString::fromUtf8(json.data(), static_cast<qsizetype>(json.size())).toUtf8().toStdString(), json)
        << "valid UTF-8 throughout";
    const QJsonObject o = document.object();
    EXPECT_EQ(o[u"width"_s].toInt(), 280);
    EXPECT_EQ(o[u"height"_s].toInt(), 183);
    const QJsonObject layout = o[u"layout"_s].toObject();
    EXPECT_EQ(layout[u"panel"_s].toArray(), Json(g.Layout.Panel));
    EXPECT_EQ(layout[u"front"_s].toArray(), Json(g.Layout.Front));
    EXPECT_EQ(layout[u"depth"_s].toInt(), g.Layout.Depth);
    EXPECT_EQ(layout[u"axisMax"_s].toDouble(), g.Layout.AxisMax);
    EXPECT_EQ(layout[u"axisStep"_s].toDouble(), g.Layout.AxisStep);
    EXPECT_EQ(layout[u"uprightLabels"_s].toBool(), g.Layout.UprightLabels);
    EXPECT_EQ(o[u"fonts"_s].toObject()[u"caption"_s].toObject()[u"bold"_s].toBool(), true);
    EXPECT_EQ(o[u"fonts"_s].toObject()[u"note"_s].toObject()[u"ascent"_s].toInt(), 10);

    const QJsonArray points = o[u"points"_s].toArray();
    ASSERT_EQ(points.size(), 4);
    // Exact equality requires each number to be written with enough digits to read back the same
    // double.
    EXPECT_EQ(points[0].toObject()[u"y"_s].toDouble(), 0.1) << "to the last bit";
    EXPECT_EQ(points[1].toObject()[u"y"_s].toDouble(), 1.0 / 3);
    EXPECT_TRUE(points[3].toObject()[u"y"_s].isNull()) << "not a number";
    EXPECT_EQ(points[1].toObject()[u"label"_s].toString(), QStringLiteral("say \"hi\" \\ back\nnext\ttab\x01"));
    EXPECT_EQ(points[1].toObject()[u"color"_s].toString(), QStringLiteral("#563412"));
    EXPECT_EQ(points[2].toObject()[u"label"_s].toString(), QStringLiteral("Бункер I \u2028"));
    // Each invalid sequence must come out as U+FFFD. "\xC3\x28" gives one U+FFFD followed by "(",
    // the three surrogate bytes give three, and the lone 0xF8 gives one.
    EXPECT_EQ(points[3].toObject()[u"label"_s].toString(), QStringLiteral("bad \uFFFD( \uFFFD\uFFFD\uFFFD \uFFFD end"));

    const QJsonArray ticks = o[u"ticks"_s].toArray();
    ASSERT_EQ(ticks.size(), static_cast<qsizetype>(g.Ticks.size()));
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].toObject()[u"value"_s].toDouble(), g.Ticks[i].Value);
        EXPECT_EQ(ticks[i].toObject()[u"y"_s].toInt(), g.Ticks[i].Y);
    }
    const QJsonArray bars = o[u"bars"_s].toArray();
    ASSERT_EQ(bars.size(), 4);
    for (qsizetype i = 0; i < bars.size(); ++i)
        EXPECT_EQ(bars[i].toObject()[u"front"_s].toArray(), Json(g.Bars[i].Front)) << "bar " << i;

    const QJsonArray shapes = o[u"shapes"_s].toArray();
    ASSERT_EQ(shapes.size(), static_cast<qsizetype>(g.Shapes.size()));
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        const ChartShape& s = g.Shapes[i];
        const QJsonObject j = shapes[i].toObject();
        SCOPED_TRACE(::testing::Message() << "shape " << i << " " << j[u"part"_s].toString().toStdString());
        if (s.Type == ChartShape::Kind::Rect) {
            EXPECT_EQ(j[u"kind"_s].toString(), QStringLiteral("rect"));
            EXPECT_EQ(j[u"rect"_s].toArray(), Json(s.Box));
        } else {
            QJsonArray corners;
            for (const ChartXY& p : s.Points)
                corners.append(Json(p));
            EXPECT_EQ(j[u"points"_s].toArray(), corners);
        }
        const QJsonObject fill = j[u"fill"_s].toObject();
        switch (s.Fill.Type) {
        case ChartFill::Kind::None:
            // A shape with no fill must have no "fill" key at all, rather than an empty one.
            EXPECT_FALSE(j.contains(u"fill"_s));
            break;
        case ChartFill::Kind::Solid:
            EXPECT_EQ(fill[u"color"_s].toString(), Hex(s.Fill.Color));
            break;
        case ChartFill::Kind::Gradient:
            EXPECT_EQ(fill[u"from"_s].toArray(), Json(s.Fill.FromAt));
            EXPECT_EQ(fill[u"to"_s].toArray(), Json(s.Fill.ToAt));
            EXPECT_EQ(fill[u"fromColor"_s].toString(), Hex(s.Fill.From));
            EXPECT_EQ(fill[u"toColor"_s].toString(), Hex(s.Fill.To));
            break;
        }
        // The "stroke" key must appear exactly when the shape has a stroke, and "dash" exactly
        // when that stroke is dotted.
        EXPECT_EQ(j.contains(u"stroke"_s), s.Stroke.Type != ChartStroke::Kind::None);
        if (s.Stroke.Type != ChartStroke::Kind::None) {
            EXPECT_EQ(j[u"stroke"_s].toObject()[u"color"_s].toString(), Hex(s.Stroke.Color));
        }
        EXPECT_EQ(j[u"stroke"_s].toObject().contains(u"dash"_s), s.Stroke.Type == ChartStroke::Kind::Dotted);
        // toInt(-1) turns a missing "bar" key into -1, so a shape that belongs to no bar must
        // carry -1 in the geometry.
        EXPECT_EQ(j[u"bar"_s].toInt(-1), s.Bar);
    }

    const QJsonArray texts = o[u"texts"_s].toArray();
    ASSERT_EQ(texts.size(), static_cast<qsizetype>(g.Texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const ChartText& t = g.Texts[i];
        const QJsonObject j = texts[i].toObject();
        EXPECT_EQ(j[u"line"_s].toArray(), Json(t.Line)) << "text " << i;
        EXPECT_EQ(j[u"box"_s].toArray(), Json(t.Box)) << "text " << i;
        EXPECT_EQ(j[u"pivot"_s].toArray(), Json(t.Pivot)) << "text " << i;
        EXPECT_EQ(j[u"upright"_s].toBool(), t.Upright) << "text " << i;
        // Only texts that survive a round trip through QString are compared; invalid UTF-8 was
        // already checked above in its repaired form.
        if (QString::fromStdString(t.Text).toStdString() == t.Text) { // well-formed texts come back as they were
            EXPECT_EQ(j[u"text"_s].toString().toStdString(), t.Text) << "text " << i;
        }
    }
    // Exactly one text must have the caption role, with the caption's text, the colour "#000080"
    // and the caption font.
    int captions = 0;
    for (const QJsonValue& text : texts) {
        const QJsonObject j = text.toObject();
        if (j[u"role"_s].toString() != QStringLiteral("caption"))
            continue;
        ++captions;
        EXPECT_EQ(j[u"text"_s].toString(), QStringLiteral("Бункер I"));
        EXPECT_EQ(j[u"color"_s].toString(), QStringLiteral("#000080"));
        EXPECT_EQ(j[u"font"_s].toString(), QStringLiteral("caption"));
    }
    EXPECT_EQ(captions, 1);
}
