// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bar chart on the pictured monitor: hopper I's size classes after a run,
// drawn in an orthogonal 3-D view. Qt Charts has no 3-D bars, so the chart
// paints its panel, walls, axes and bars itself.
#include "Graphics.h"
#include "ModelState.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

QT_FORWARD_DECLARE_CLASS(QPainter)

namespace kvarnel {

/// One bar series whose points are kept in ascending X order. Every change
/// repaints the chart that owns it.
class TBarSeries {
public:
    struct Point {
        double X;
        double Y;
        QString Label;
        platform::TColor Color;
    };

    explicit TBarSeries(QWidget* chart) : chart_(chart) {}
    void Clear();
    void Add(double x, double y, const QString& label, platform::TColor color);
    /// Between these, changes are collected and the chart repaints once.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();
    const std::vector<Point>& Points() const { return points_; }

private:
    void Changed();

    QWidget* chart_;
    std::vector<Point> points_;
    int updating_ = 0;
};

/// The chart component: no title, legend or margins; a white-to-aqua panel
/// inside a single border and a raised outer and lowered inner bevel; a
/// clear back wall, a coloured left wall and floor; bars with a red-to-white
/// front face and shaded top and side faces. Takes no input.
class TChart : public QWidget {
    Q_OBJECT
public:
    static constexpr platform::TColor LeftWallColor = 0x00FF8000;   ///< red 0, green 128, blue 255
    static constexpr platform::TColor BottomWallColor = 0x00FF8080; ///< red 128, green 128, blue 255
    static constexpr int Chart3DPercent = 15; ///< depth of the view, per cent of the plot's smaller side

    /// Where the parts of the chart lie, in the chart's pixels.
    struct Layout {
        QRect Panel;         ///< inside the border and bevels: the gradient
        QRect Front;         ///< the front plane of the plot: bars stand on its bottom edge
        int Depth = 0;       ///< the back plane lies Depth pixels right of and above the front one
        double AxisMax = 0;  ///< top of the value axis, at Front's top edge
        double AxisStep = 1; ///< between value axis ticks
    };

    explicit TChart(QWidget* parent = nullptr);
    TBarSeries& Series1() { return series_; }
    /// A short line above the plot naming what is charted; empty for none.
    void SetCaption(const QString& caption);
    const QString& Caption() const { return caption_; }

    /// What the chart shows, as text for screen readers: the caption, then
    /// each bar's label and count. It is also the chart's accessible
    /// description.
    QString DataText() const;

    Layout PlotLayout() const;
    /// The front face of point i's bar (empty height for a zero value).
    QRect BarFront(std::size_t i) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    friend class TBarSeries;
    void SeriesChanged();
    QRect BarFront(const Layout& l, std::size_t i) const;
    void PaintFrame(QPainter& p) const;
    void PaintWalls(QPainter& p, const Layout& l) const;
    void PaintValueAxis(QPainter& p, const Layout& l) const;
    void PaintBars(QPainter& p, const Layout& l) const;
    void PaintCategoryLabels(QPainter& p, const Layout& l) const;

    TBarSeries series_;
    QString caption_;
};

/// Clears the chart and fills it with one zone's size classes from
/// SizeHistogram (zone 1..3 hopper I..III, 4 the outlet), as many as
/// SizeRange gives: "<4", "4", … "32".
void FillResultChart(TChart& chart, int zone = 1);
/// The same from a saved row of size classes and the size range of its run.
void FillResultChart(TChart& chart, const std::uint16_t (&row)[SizeClasses], std::uint8_t sizeRange);

} // namespace kvarnel
