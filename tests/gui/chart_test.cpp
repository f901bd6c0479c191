#include "ResultChart.h"

#include "ModelState.h"

#include <QApplication>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>

#include <gtest/gtest.h>

using namespace kvarnel;

namespace {

class Chart : public ::testing::Test {
protected:
    TChart chart;
    void SetUp() override
    {
        SetModelParameters();
        ResetZoneCounters();
        chart.resize(280, 183);
        chart.show();
    }
    QBarSet* Bars() { return static_cast<QBarSeries*>(chart.chart()->series().at(0))->barSets().at(0); }
};

TEST_F(Chart, NineBarsFromHopperOnesRowWithTheirLabels)
{
    EXPECT_TRUE(chart.Series1().Points().empty());
    const std::uint16_t counts[9] = {3, 0, 7, 1, 19, 7, 24, 7, 0};
    for (int c = 0; c < 9; ++c)
        SizeHistogram[1][c] = counts[c];
    SizeHistogram[2][0] = 99; // other zones are not charted
    FillResultChart(chart);
    FillResultChart(chart); // replaces, never adds up

    const auto& points = chart.Series1().Points();
    ASSERT_EQ(points.size(), 9u);
    const char* labels[] = {"<4", "4", "8", "12", "16", "20", "24", "28", "32"};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(points[c].X, c);
        EXPECT_EQ(points[c].Y, counts[c]);
        EXPECT_EQ(points[c].Label, QString::fromLatin1(labels[c]));
        EXPECT_EQ(points[c].Color, 0x000000FFu);
        EXPECT_EQ(Bars()->at(c), counts[c]);
    }
    // Axis labels are rich text: the first must be escaped to show.
    auto* axis = static_cast<QBarCategoryAxis*>(chart.chart()->axes(Qt::Horizontal).at(0));
    EXPECT_EQ(axis->categories().at(0), QStringLiteral("&lt;4"));
    QApplication::processEvents();
}

TEST_F(Chart, EmptyHopperStillShowsNineZeroBars)
{
    FillResultChart(chart);
    ASSERT_EQ(chart.Series1().Points().size(), 9u);
    for (const auto& p : chart.Series1().Points())
        EXPECT_EQ(p.Y, 0);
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

} // namespace
