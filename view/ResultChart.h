#pragma once
// The bar chart on the pictured monitor: hopper I's size classes after a run.
#include "Graphics.h"

#include <QString>
#include <QtCharts/QChartView>

#include <vector>

QT_BEGIN_NAMESPACE
class QBarSeries;
class QBarSet;
class QBarCategoryAxis;
class QValueAxis;
QT_END_NAMESPACE

namespace kvarnel {

/// One bar series whose points are kept in ascending X order.
class TBarSeries {
public:
    struct Point {
        double X;
        double Y;
        QString Label;
        platform::TColor Color;
    };

    TBarSeries(QChart* chart);
    void Clear();
    void Add(double x, double y, const QString& label, platform::TColor color);
    /// Between these, changes are collected and the chart is rebuilt once.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();
    const std::vector<Point>& Points() const { return points_; }

private:
    void Rebuild();

    std::vector<Point> points_;
    int updating_ = 0;
    QBarSeries* series_;
    QBarSet* set_;
    QBarCategoryAxis* categories_;
    QValueAxis* values_;
};

/// The chart component: no title, legend or margins, a white-to-aqua panel,
/// red-to-white bars. Takes no input.
class TChart : public QChartView {
    Q_OBJECT
public:
    explicit TChart(QWidget* parent = nullptr);
    TBarSeries& Series1() { return *series_; }

private:
    std::unique_ptr<TBarSeries> series_;
};

/// Clears the chart and fills it with zone 1's size classes: "<4", "4", … "32".
void FillResultChart(TChart& chart);

} // namespace kvarnel
