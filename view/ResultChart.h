// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bar chart on the pictured monitor: hopper I's size classes after a run,
// drawn in an orthogonal 3-D view. Qt Charts has no 3-D bars, so the chart
// paints its panel, walls, axes and bars itself, from the geometry that
// ChartGeometry.h works out without Qt (the web page paints the same).
#include "ChartGeometry.h"
#include "Graphics.h"
#include "ModelState.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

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
    /// Where the parts of the chart lie, in the chart's pixels (ChartLayout's).
    struct Layout {
        QRect Panel;         ///< inside the border and bevels: the gradient
        QRect Front;         ///< the front plane of the plot: bars stand on its bottom edge
        int Depth = 0;       ///< the back plane lies Depth pixels right of and above the front one
        double AxisMax = 0;  ///< top of the value axis, at Front's top edge
        double AxisStep = 1; ///< between value axis ticks
        /// The class labels are turned to read upwards, when they would not
        /// fit side by side under the bars.
        bool UprightLabels = false;
        int LabelSpace = 0; ///< below the ticks for the class labels, pixels
    };

    /// What the laboratory writes around the bars; all empty by default, and
    /// then the chart is drawn as it always was.
    struct Annotations {
        QStringList Notes;     ///< lines at the top left, beside the caption
        QStringList NoteHelp;  ///< what each note means, for its tooltip; may be shorter
        QString ValueTitle;    ///< along the value axis
        QString CategoryTitle; ///< under the class labels
        QString Footer;        ///< the last line, under everything
        bool operator==(const Annotations&) const = default;
    };

    explicit TChart(QWidget* parent = nullptr);
    TBarSeries& Series1() { return series_; }
    /// A short line above the plot naming what is charted; empty for none.
    void SetCaption(const QString& caption);
    const QString& Caption() const { return caption_; }
    void SetAnnotations(const Annotations& annotations);
    const Annotations& ChartAnnotations() const { return annotations_; }

    /// What the chart shows, as text for screen readers: the caption, then
    /// each bar's label and count. It is also the chart's accessible
    /// description.
    QString DataText() const;

    /// What the chart paints, laid out for its size, font and palette.
    ChartGeometry Geometry() const;
    Layout PlotLayout() const;
    /// The front face of point i's bar (empty height for a zero value).
    QRect BarFront(std::size_t i) const;
    /// Where note i is written, in the chart's pixels; empty past the last.
    QRect NoteRect(int i) const;
    /// Where every text of the chart is written: the caption, the notes, the
    /// value and class labels, the titles and the footer.
    std::vector<QRect> TextRects() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    friend class TBarSeries;
    void SeriesChanged();

    TBarSeries series_;
    QString caption_;
    Annotations annotations_;
};

/// Clears the chart and fills it with these points, repainting once.
void FillChart(TChart& chart, const std::vector<ChartPoint>& points);
/// Clears the chart and fills it with one zone's size classes
/// (SizeClassPoints: zone 1..3 hopper I..III, 4 the outlet).
void FillResultChart(TChart& chart, int zone = 1);
/// The same from a saved row of size classes and the size range of its run;
/// `micrometres` labels the classes by diameter in µm: "<160", "160", ….
void FillResultChart(TChart& chart, const std::uint16_t (&row)[SizeClasses], std::uint8_t sizeRange,
                     bool micrometres = false);
/// The laboratory's classes (DiameterPoints): a bar for every diameter a run
/// of this size range makes, labelled in µm, from a row of counts by Size.
void FillDiameterChart(TChart& chart, const std::uint32_t (&row)[SizeSlots], std::uint8_t sizeRange);

} // namespace kvarnel
