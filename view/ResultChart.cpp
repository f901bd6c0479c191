// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultChart.h"

#include "ModelState.h"
#include "SettlingLaw.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kvarnel {

namespace {
constexpr platform::TColor clRed = 0x000000FF;
const QColor PanelBottom(255, 255, 255);
const QColor PanelTop(0, 255, 255);
const QColor GridColor(128, 128, 128);
const QColor CaptionColor(0, 0, 128);

constexpr int BevelWidth = 1;
constexpr int BorderWidth = 2; ///< a single border is a sunken edge two pixels wide
constexpr int TickLength = 3;
constexpr int LabelGap = 2;
constexpr double BarWidthPercent = 70;
constexpr int MaxAxisIntervals = 5;

QColor ToQColor(platform::TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

/// `bottom` at y = y1 shading to `top` at y = y0.
QLinearGradient VerticalGradient(int y0, int y1, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(0, y1, 0, y0);
    g.setColorAt(0, bottom);
    g.setColorAt(1, top);
    return g;
}

QFont LabelFont(const QFont& base)
{
    // Nine labels share 280 pixels: a small font keeps them apart.
    QFont f = base;
    f.setPixelSize(10);
    return f;
}

QFont NoteFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(TChart::NotePixelSize);
    return f;
}

QFont CaptionFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(11);
    f.setBold(true);
    return f;
}

QString ValueLabel(double v) { return QString::number(v, 'f', 0); }

/// A whole-number step of 1, 2 or 5 times a power of ten, the smallest that
/// keeps the ticks `spacing` pixels apart on an axis `pixels` long, and the
/// axis top that leaves a little headroom above `top`.
void ScaleAxis(double top, int pixels, int spacing, double& axisMax, double& step)
{
    const double target = std::max(4.0, std::ceil(top * 1.1));
    const int intervals = std::clamp(pixels / std::max(1, spacing), 1, MaxAxisIntervals);
    for (double decade = 1; decade < 1e300; decade *= 10) {
        for (const double m : {1.0, 2.0, 5.0}) {
            step = m * decade;
            axisMax = step * std::ceil(target / step);
            if (axisMax / step <= intervals)
                return;
        }
    }
    axisMax = step = target;
}

/// A two-colour frame line of width 1 around r: `topLeft` on the top and
/// left edges, `bottomRight` on the others.
void FrameLine(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.left(), r.bottom(), r.left(), r.top());
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.setPen(bottomRight);
    p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
    p.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
}

/// Screen readers are told it is a chart.
QAccessibleInterface* ChartAccessible(const QString& key, QObject* object)
{
    if (key == QLatin1String("kvarnel::TChart") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Chart);
    return nullptr;
}

} // namespace

void TBarSeries::Clear()
{
    points_.clear();
    Changed();
}

void TBarSeries::Add(double x, double y, const QString& label, platform::TColor color)
{
    const auto at =
        std::upper_bound(points_.begin(), points_.end(), x, [](double v, const Point& p) { return v < p.X; });
    points_.insert(at, Point{x, y, label, color});
    Changed();
}

void TBarSeries::EndUpdate()
{
    if (updating_ > 0 && --updating_ == 0)
        Changed();
}

void TBarSeries::Changed()
{
    if (updating_ != 0)
        return;
    chart_->update();
    if (auto* chart = qobject_cast<TChart*>(chart_))
        chart->SeriesChanged();
}

TChart::TChart(QWidget* parent) : QWidget(parent), series_(this)
{
    static const bool accessible = (QAccessible::installFactory(ChartAccessible), true);
    static_cast<void>(accessible);
    setAccessibleDescription(DataText());
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Clicks fall through to the stand beneath, as on any control that is
    // unavailable.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TChart::SetAnnotations(const Annotations& annotations)
{
    if (annotations == annotations_)
        return;
    annotations_ = annotations;
    update();
}

void TChart::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
    SeriesChanged();
}

void TChart::SeriesChanged() { setAccessibleDescription(DataText()); }

QString TChart::DataText() const
{
    const auto& points = series_.Points();
    if (points.empty())
        return tr("Пока пусто: диаграмма заполняется в конце опыта");
    QStringList bars;
    for (const TBarSeries::Point& p : points)
        bars << tr("%1: %2").arg(p.Label, ValueLabel(p.Y));
    const QString data = tr("Число частиц по классам размеров: %1").arg(bars.join(QStringLiteral("; ")));
    return caption_.isEmpty() ? data : caption_ + QStringLiteral(". ") + data;
}

TChart::Layout TChart::PlotLayout() const
{
    Layout l;
    const int frame = BorderWidth + 2 * BevelWidth;
    l.Panel = rect().adjusted(frame, frame, -frame, -frame);
    const QFontMetrics metrics(LabelFont(font()));
    const int captionSpace = caption_.isEmpty() ? 0 : QFontMetrics(CaptionFont(font())).height();
    const Annotations& a = annotations_;
    const int notesSpace = static_cast<int>(a.Notes.size()) * QFontMetrics(NoteFont(font())).height();
    const int top = l.Panel.top() + std::max({captionSpace, notesSpace, metrics.height() / 2}) + LabelGap;
    const int below = (a.CategoryTitle.isEmpty() ? 0 : metrics.height()) + (a.Footer.isEmpty() ? 0 : metrics.height());
    const int right = l.Panel.right() + 1 - LabelGap - 1;
    const int titleSpace = a.ValueTitle.isEmpty() ? 0 : metrics.height();

    double highest = 0;
    int widestLabel = 0;
    for (const TBarSeries::Point& p : series_.Points()) {
        if (std::isfinite(p.Y))
            highest = std::max(highest, std::min(p.Y, 1e300));
        widestLabel = std::max(widestLabel, metrics.horizontalAdvance(p.Label));
    }
    l.LabelSpace = metrics.height();
    int bottom = l.Panel.bottom() + 1 - l.LabelSpace - TickLength - LabelGap - below;

    // The value labels' width decides where the plot starts, and the plot's
    // size decides the depth and so the axis: settle it in two rounds. Class
    // labels too wide for their slot are turned upright in the second.
    int labelWidth = metrics.horizontalAdvance(QStringLiteral("0"));
    for (int round = 0; round < 2; ++round) {
        const int left = l.Panel.left() + titleSpace + LabelGap + labelWidth + LabelGap + TickLength;
        const int width = right - left, height = bottom - top;
        l.Depth = static_cast<int>(std::lrint(Chart3DPercent / 100.0 * std::min(width, height)));
        l.Front = QRect(left, top + l.Depth, width - l.Depth, height - l.Depth);
        ScaleAxis(highest, l.Front.height(), 2 * metrics.height(), l.AxisMax, l.AxisStep);
        labelWidth = 0;
        for (double v = 0; v <= l.AxisMax; v += l.AxisStep)
            labelWidth = std::max(labelWidth, metrics.horizontalAdvance(ValueLabel(v)));
        const auto count = static_cast<int>(series_.Points().size());
        if (round == 0 && count > 0 && widestLabel > l.Front.width() / count - LabelGap) {
            l.UprightLabels = true;
            l.LabelSpace = widestLabel;
            bottom = l.Panel.bottom() + 1 - l.LabelSpace - TickLength - LabelGap - below;
        }
    }
    return l;
}

QRect TChart::NoteRect(int i) const { return NoteRect(PlotLayout(), i); }

QRect TChart::NoteRect(const Layout& l, int i) const
{
    const int h = QFontMetrics(NoteFont(font())).height();
    return QRect(l.Panel.left() + LabelGap, l.Panel.top() + i * h,
                 QFontMetrics(NoteFont(font())).horizontalAdvance(annotations_.Notes.value(i)), h);
}

QRect TChart::CaptionRect(const Layout& l) const
{
    const QFontMetrics metrics(CaptionFont(font()));
    const int width = metrics.horizontalAdvance(caption_);
    return QRect(l.Panel.right() - LabelGap - width, l.Panel.top(), width, metrics.height());
}

QRect TChart::CategoryLabelRect(const Layout& l, std::size_t i) const
{
    const QFontMetrics metrics(LabelFont(font()));
    const QRect bar = BarFront(l, i);
    const int fb = l.Front.top() + l.Front.height();
    const int width = metrics.horizontalAdvance(series_.Points()[i].Label);
    const int centre = bar.left() + bar.width() / 2;
    if (l.UprightLabels)
        return QRect(centre - metrics.height() / 2, fb + TickLength + LabelGap, metrics.height(), width);
    return QRect(centre - width / 2, fb + TickLength + LabelGap, width, metrics.height());
}

QRect TChart::CategoryTitleRect(const Layout& l) const
{
    const QFontMetrics metrics(LabelFont(font()));
    const int fb = l.Front.top() + l.Front.height();
    const int width = metrics.horizontalAdvance(annotations_.CategoryTitle);
    const int centre = l.Front.left() + (l.Front.width() + l.Depth) / 2;
    return QRect(centre - width / 2, fb + TickLength + LabelGap + l.LabelSpace, width, metrics.height());
}

QRect TChart::FooterRect(const Layout& l) const
{
    const QFontMetrics metrics(LabelFont(font()));
    const int fb = l.Front.top() + l.Front.height();
    const int line =
        fb + TickLength + LabelGap + l.LabelSpace + (annotations_.CategoryTitle.isEmpty() ? 0 : metrics.height());
    const int width = metrics.horizontalAdvance(annotations_.Footer);
    return QRect(l.Panel.left() + (l.Panel.width() - width) / 2, line, width, metrics.height());
}

std::vector<QRect> TChart::TextRects() const
{
    const Layout l = PlotLayout();
    const QFontMetrics metrics(LabelFont(font()));
    std::vector<QRect> rects;
    if (!caption_.isEmpty())
        rects.push_back(CaptionRect(l));
    for (int i = 0; i < annotations_.Notes.size(); ++i)
        rects.push_back(NoteRect(l, i));
    const int fb = l.Front.top() + l.Front.height();
    for (double v = 0; v <= l.AxisMax; v += l.AxisStep) {
        const int y = fb - static_cast<int>(std::lrint(v / l.AxisMax * l.Front.height()));
        const int width = metrics.horizontalAdvance(ValueLabel(v));
        rects.emplace_back(l.Front.left() - TickLength - LabelGap - width, y - metrics.height() / 2, width,
                           metrics.height());
    }
    for (std::size_t i = 0; i < series_.Points().size(); ++i)
        rects.push_back(CategoryLabelRect(l, i));
    if (!annotations_.CategoryTitle.isEmpty())
        rects.push_back(CategoryTitleRect(l));
    if (!annotations_.Footer.isEmpty())
        rects.push_back(FooterRect(l));
    if (!annotations_.ValueTitle.isEmpty()) {
        const int width = metrics.horizontalAdvance(annotations_.ValueTitle);
        const int centre = l.Front.top() + l.Front.height() / 2;
        rects.emplace_back(l.Panel.left() + LabelGap, centre - width / 2, metrics.height(), width);
    }
    return rects;
}

QRect TChart::BarFront(std::size_t i) const { return BarFront(PlotLayout(), i); }

QRect TChart::BarFront(const Layout& l, std::size_t i) const
{
    const auto& points = series_.Points();
    if (i >= points.size())
        return {};
    const double slot = static_cast<double>(l.Front.width()) / static_cast<double>(points.size());
    const double barWidth = slot * BarWidthPercent / 100;
    const int x0 = l.Front.left() + static_cast<int>(std::lrint(slot * static_cast<double>(i) + (slot - barWidth) / 2));
    const int x1 = l.Front.left() + static_cast<int>(std::lrint(slot * static_cast<double>(i) + (slot + barWidth) / 2));
    const double value = std::isnan(points[i].Y) ? 0.0 : points[i].Y;
    const double share = std::clamp(value / l.AxisMax, 0.0, 1.0);
    const int height = static_cast<int>(std::lrint(share * l.Front.height()));
    const int floor = l.Front.top() + l.Front.height();
    return QRect(x0, floor - height, x1 - x0, height);
}

void TChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Layout l = PlotLayout();
    PaintFrame(p);
    p.fillRect(l.Panel, VerticalGradient(l.Panel.top(), l.Panel.bottom(), PanelTop, PanelBottom));
    PaintWalls(p, l);
    const QFont labelFont = LabelFont(font());
    p.setFont(labelFont);
    PaintValueAxis(p, l);
    PaintBars(p, l);
    if (!caption_.isEmpty()) {
        const QFont captionFont = CaptionFont(font());
        p.setFont(captionFont);
        p.setPen(CaptionColor);
        p.drawText(
            QRect(l.Panel.left(), l.Panel.top(), l.Panel.width() - LabelGap - 1, QFontMetrics(captionFont).height()),
            Qt::AlignRight | Qt::AlignVCenter, caption_);
        p.setFont(labelFont);
    }
    PaintCategoryLabels(p, l);
    PaintAnnotations(p, l);
}

void TChart::PaintAnnotations(QPainter& p, const Layout& l) const
{
    const Annotations& a = annotations_;
    const QFontMetrics metrics(p.font());
    const int h = metrics.height();
    p.setPen(CaptionColor);
    if (!a.Notes.isEmpty()) {
        const QFont labelFont = p.font();
        p.setFont(NoteFont(labelFont));
        for (int i = 0; i < a.Notes.size(); ++i)
            p.drawText(NoteRect(l, i), Qt::AlignLeft | Qt::AlignVCenter, a.Notes[i]);
        p.setFont(labelFont);
    }
    p.setPen(Qt::black);
    if (!a.CategoryTitle.isEmpty())
        p.drawText(CategoryTitleRect(l), Qt::AlignCenter, a.CategoryTitle);
    if (!a.Footer.isEmpty()) {
        p.setPen(QColor(160, 0, 0));
        p.drawText(FooterRect(l), Qt::AlignCenter, a.Footer);
        p.setPen(Qt::black);
    }
    if (!a.ValueTitle.isEmpty()) {
        // Read from the bottom up, beside the value labels.
        p.save();
        const QPoint centre(l.Panel.left() + LabelGap + h / 2, l.Front.top() + l.Front.height() / 2);
        p.translate(centre);
        p.rotate(-90);
        p.drawText(QRect(-l.Front.height(), -h / 2, 2 * l.Front.height(), h), Qt::AlignCenter, a.ValueTitle);
        p.restore();
    }
}

void TChart::PaintFrame(QPainter& p) const
{
    // Single border (a sunken edge), raised outer bevel, lowered inner bevel,
    // in their normal colours: the chart takes no input, but a panel that is
    // unavailable keeps its bevels, and washed-out ones vanish on the monitor.
    const QPalette& pal = palette();
    auto colour = [&pal](QPalette::ColorRole role) { return pal.color(QPalette::Active, role); };
    QRect r = rect();
    FrameLine(p, r, colour(QPalette::Dark), colour(QPalette::Light));
    r.adjust(1, 1, -1, -1);
    FrameLine(p, r, colour(QPalette::Shadow), colour(QPalette::Midlight));
    r.adjust(1, 1, -1, -1);
    FrameLine(p, r, colour(QPalette::Light), colour(QPalette::Dark));
    r.adjust(1, 1, -1, -1);
    FrameLine(p, r, colour(QPalette::Dark), colour(QPalette::Light));
}

void TChart::PaintWalls(QPainter& p, const Layout& l) const
{
    const int d = l.Depth;
    const int fl = l.Front.left(), fr = l.Front.left() + l.Front.width();
    const int ft = l.Front.top(), fb = l.Front.top() + l.Front.height();
    // The back wall is clear, so only its outline; then left wall and floor.
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(fl + d, ft - d, fr - fl, fb - ft);
    p.setBrush(ToQColor(LeftWallColor));
    p.drawPolygon(QPolygon({QPoint(fl, ft), QPoint(fl + d, ft - d), QPoint(fl + d, fb - d), QPoint(fl, fb)}));
    p.setBrush(ToQColor(BottomWallColor));
    p.drawPolygon(QPolygon({QPoint(fl, fb), QPoint(fl + d, fb - d), QPoint(fr + d, fb - d), QPoint(fr, fb)}));
    p.setBrush(Qt::NoBrush);
}

void TChart::PaintValueAxis(QPainter& p, const Layout& l) const
{
    // Grid across the left and back walls, ticks and labels in front.
    const int d = l.Depth;
    const int fl = l.Front.left(), fr = l.Front.left() + l.Front.width();
    const int ft = l.Front.top(), fb = l.Front.top() + l.Front.height();
    const QFontMetrics metrics(p.font());
    for (double v = 0; v <= l.AxisMax; v += l.AxisStep) {
        const int y = fb - static_cast<int>(std::lrint(v / l.AxisMax * (fb - ft)));
        // The walls' top edges are the grid line of the axis' top: a dotted
        // line there would break the back wall's solid outline.
        if (v > 0 && y != ft) {
            p.setPen(QPen(GridColor, 0, Qt::DotLine));
            p.drawPolyline(QPolygon({QPoint(fl, y), QPoint(fl + d, y - d), QPoint(fr + d, y - d)}));
        }
        p.setPen(QPen(Qt::black, 0));
        p.drawLine(fl - TickLength, y, fl - 1, y);
        const QString text = ValueLabel(v);
        p.drawText(fl - TickLength - LabelGap - metrics.horizontalAdvance(text),
                   y - metrics.height() / 2 + metrics.ascent(), text);
    }
}

void TChart::PaintBars(QPainter& p, const Layout& l) const
{
    // Left to right: each bar hides the back of the one before. A bar of
    // height zero leaves the floor as it is.
    const int d = l.Depth;
    const int fb = l.Front.top() + l.Front.height();
    const auto& points = series_.Points();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QRect bar = BarFront(l, i);
        if (bar.height() <= 0)
            continue;
        const int x0 = bar.left(), x1 = bar.left() + bar.width(), y0 = bar.top();
        const QColor colour = ToQColor(points[i].Color);
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(VerticalGradient(y0, fb, QColor(Qt::white).darker(140), colour.darker(140)));
        p.drawPolygon(QPolygon({QPoint(x1, y0), QPoint(x1 + d, y0 - d), QPoint(x1 + d, fb - d), QPoint(x1, fb)}));
        p.setBrush(QColor(Qt::white).darker(118));
        p.drawPolygon(QPolygon({QPoint(x0, y0), QPoint(x0 + d, y0 - d), QPoint(x1 + d, y0 - d), QPoint(x1, y0)}));
        p.setBrush(VerticalGradient(y0, fb, Qt::white, colour));
        p.drawRect(x0, y0, x1 - x0, fb - y0);
    }
    p.setBrush(Qt::NoBrush);
}

void TChart::PaintCategoryLabels(QPainter& p, const Layout& l) const
{
    // Under the bars' fronts.
    const int fb = l.Front.top() + l.Front.height();
    const QFontMetrics metrics(p.font());
    const auto& points = series_.Points();
    p.setPen(Qt::black);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QString& text = points[i].Label;
        if (l.UprightLabels) {
            // Read from the bottom up, ending at the tick.
            const QRect r = CategoryLabelRect(l, i);
            p.save();
            p.translate(r.left() + metrics.ascent(), r.top() + r.height());
            p.rotate(-90);
            p.drawText(0, 0, text);
            p.restore();
            continue;
        }
        const QRect bar = BarFront(l, i);
        const int x = bar.left() + bar.width() / 2 - metrics.horizontalAdvance(text) / 2;
        p.drawText(x, fb + TickLength + LabelGap + metrics.ascent(), text);
    }
}

void FillResultChart(TChart& chart, int zone)
{
    FillResultChart(chart, SizeHistogram[std::clamp(zone, 1, ZoneCount)], SizeRange);
}

void FillResultChart(TChart& chart, const std::uint16_t (&row)[SizeClasses], std::uint8_t sizeRange, bool micrometres)
{
    TBarSeries& series = chart.Series1();
    auto label = [micrometres](unsigned c) {
        return QString::fromStdString(micrometres ? SizeClassMicrometres(c) : SizeClassLabel(c));
    };
    // All points, one repaint.
    series.BeginUpdate();
    series.Clear();
    const unsigned count = std::min<unsigned>(SizeClassCount(sizeRange), SizeClasses);
    for (unsigned c = 0; c < count; ++c)
        series.Add(c, row[c], label(c), clRed);
    series.EndUpdate();
}

void FillDiameterChart(TChart& chart, const std::uint32_t (&row)[SizeSlots], std::uint8_t sizeRange)
{
    TBarSeries& series = chart.Series1();
    series.BeginUpdate();
    series.Clear();
    for (unsigned size = 1; size < sizeRange && size < SizeSlots; ++size)
        series.Add(size, row[size], QString::number(size * DiameterMicrometresPerSizePixel), clRed);
    series.EndUpdate();
}

} // namespace kvarnel
