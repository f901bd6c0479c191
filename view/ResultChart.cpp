#include "ResultChart.h"

#include "ModelState.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>
#include <QGraphicsLayout>

#include <algorithm>
#include <cmath>

namespace kvarnel {

namespace {
constexpr platform::TColor clRed = 0x000000FF;

QColor ToQColor(platform::TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QLinearGradient VerticalGradient(const QColor& bottom, const QColor& top)
{
    QLinearGradient g(0, 1, 0, 0);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, bottom);
    g.setColorAt(1, top);
    return g;
}
} // namespace

TBarSeries::TBarSeries(QChart* chart)
    : series_(new QBarSeries), set_(nullptr), categories_(new QBarCategoryAxis), values_(new QValueAxis)
{
    series_->setBarWidth(0.7);
    chart->addSeries(series_);
    chart->addAxis(categories_, Qt::AlignBottom);
    chart->addAxis(values_, Qt::AlignLeft);
    series_->attachAxis(categories_);
    series_->attachAxis(values_);
    values_->setLabelFormat(QStringLiteral("%d"));
    // Nine labels share 280 pixels: a small font keeps "<4" from being elided.
    QFont small = categories_->labelsFont();
    small.setPixelSize(10);
    categories_->setLabelsFont(small);
    values_->setLabelsFont(small);
    Rebuild();
}

void TBarSeries::Clear()
{
    points_.clear();
    Rebuild();
}

void TBarSeries::Add(double x, double y, const QString& label, platform::TColor color)
{
    const auto at = std::upper_bound(points_.begin(), points_.end(), x,
                                     [](double v, const Point& p) { return v < p.X; });
    points_.insert(at, Point{x, y, label, color});
    Rebuild();
}

void TBarSeries::EndUpdate()
{
    if (updating_ > 0 && --updating_ == 0)
        Rebuild();
}

void TBarSeries::Rebuild()
{
    if (updating_ > 0)
        return;
    series_->clear(); // deletes the old set
    set_ = new QBarSet(QString());
    QStringList labels;
    double top = 0;
    for (const Point& p : points_) {
        *set_ << p.Y;
        // Axis labels are rich text: "<4" would vanish unescaped.
        labels << p.Label.toHtmlEscaped();
        top = std::max(top, p.Y);
    }
    const QColor colour = points_.empty() ? ToQColor(clRed) : ToQColor(points_.front().Color);
    set_->setBrush(VerticalGradient(colour, Qt::white));
    set_->setPen(QPen(colour.darker(130), 1));
    series_->append(set_);
    categories_->clear();
    categories_->append(labels);
    categories_->setVisible(!labels.isEmpty());
    // Whole-number ticks that always leave a little headroom above the bars.
    const double span = std::max(4.0, std::ceil(top * 1.1));
    values_->setRange(0, span);
    values_->setTickCount(5);
    values_->applyNiceNumbers();
}

TChart::TChart(QWidget* parent) : QChartView(parent)
{
    // The view comes with a chart of its own; replacing it would orphan it.
    QChart* chart = this->chart();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    chart->legend()->hide();
    chart->setBackgroundBrush(VerticalGradient(Qt::white, QColor(0, 255, 255)));
    chart->setPlotAreaBackgroundVisible(false);
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    series_ = std::make_unique<TBarSeries>(chart);
    setRenderHint(QPainter::Antialiasing, false);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setInteractive(false);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FillResultChart(TChart& chart)
{
    TBarSeries& series = chart.Series1();
    // Nine points, one rebuild of the chart's items.
    series.BeginUpdate();
    series.Clear();
    series.Add(0, SizeHistogram[1][0], QStringLiteral("<") + QString::number(2 * SizeClassWidth), clRed);
    const auto n = static_cast<std::uint8_t>(std::lrint(static_cast<double>(SizeRange) / SizeClassWidth));
    for (unsigned c = 1; c <= n; ++c)
        series.Add(c, SizeHistogram[1][c], QString::number(c * 2 * SizeClassWidth), clRed);
    series.EndUpdate();
}

} // namespace kvarnel
