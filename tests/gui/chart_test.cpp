// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultChart.h"

#include "ModelState.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace kvarnel;

namespace {

const std::uint16_t Counts[9] = {3, 0, 7, 1, 19, 7, 24, 7, 0};

class Chart : public ::testing::Test {
protected:
    // The model's state as at start-up, and as the test found it afterwards.
    ModelStateScope model;
    TChart chart;
    void SetUp() override
    {
        ResetZoneCounters();
        chart.resize(280, 183);
        chart.setEnabled(false); // as on the stand
        chart.show();
    }
    void FillFromCounts()
    {
        for (int c = 0; c < 9; ++c)
            SizeHistogram[1][c] = Counts[c];
        FillResultChart(chart);
    }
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
    SizeHistogram[2][0] = 99; // other zones are not charted
    FillFromCounts();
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
    EXPECT_NEAR(chart.BarFront(4).height(), tallest.height() * 19.0 / 24.0, 1.0);
    EXPECT_EQ(chart.BarFront(1).height(), 0);
}

TEST_F(Chart, EmptyHopperStillShowsNineZeroBars)
{
    FillResultChart(chart);
    ASSERT_EQ(chart.Series1().Points().size(), 9u);
    for (const auto& p : chart.Series1().Points())
        EXPECT_EQ(p.Y, 0);
    EXPECT_GT(chart.PlotLayout().AxisMax, 0);
}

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
    const int fl = l.Front.left(), fr = l.Front.left() + l.Front.width();
    const int ft = l.Front.top(), fb = l.Front.top() + l.Front.height();
    ASSERT_GE(d, 10);
    const QRect panel = l.Panel;
    ASSERT_TRUE(chart.rect().contains(panel) && panel.contains(l.Front));

    // Gradient: aqua at the top edge, white at the bottom, both ends of it
    // on the panel's left, where neither labels nor walls lie.
    const QRgb top = image.pixel(panel.left() + 1, panel.top());
    EXPECT_LE(qRed(top), 16);
    EXPECT_EQ(qGreen(top), 255);
    EXPECT_EQ(qBlue(top), 255);
    EXPECT_GE(qRed(image.pixel(panel.left() + 1, panel.bottom())), 240);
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
    ASSERT_GT(bar.height(), 4 * d);
    const int cx = bar.center().x(), mid = bar.center().y();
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
    const QRgb lid = image.pixel(cx + d / 2, bar.top() - d / 2);
    EXPECT_EQ(qRed(lid), qGreen(lid));
    EXPECT_EQ(qGreen(lid), qBlue(lid));
    EXPECT_LT(qRed(lid), 245) << "the top face is shaded";
    EXPECT_GT(qRed(lid), 150);

    // Every bar has its label under its front.
    for (std::size_t i = 0; i < 9; ++i) {
        const QRect b = chart.BarFront(i);
        int ink = 0;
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
    const int top = l.Front.top() - l.Depth;
    for (int x = l.Front.left() + l.Depth; x <= l.Front.left() + l.Front.width() + l.Depth; ++x)
        ASSERT_EQ(image.pixel(x, top), qRgb(0, 0, 0)) << "back wall's top edge at " << x;
}

} // namespace
