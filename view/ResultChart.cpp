// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultChart.h"

#include "ModelState.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>
#include <QStringList>

#include <algorithm>

namespace kvarnel {

namespace {

QString ValueLabel(double v) { return QString::fromStdString(ChartValueLabel(v)); }

// Colours cross into Qt in 16 bits a channel, so shades worked out by ChartDarker reach the
// painter unrounded; the alpha is left at QColor::fromRgba64's default.
QColor ToQColor(ChartRgb c) { return QColor::fromRgba64(c.R, c.G, c.B); }
// Reads the palette's colours in 16 bits a channel, so they enter the layout exactly as QColor
// holds them and are not first rounded to 8 bits.
ChartRgb ToRgb(const QColor& c)
{
    const QRgba64 rgb = c.rgba64();
    return ChartRgb{rgb.red(), rgb.green(), rgb.blue()};
}
QRect ToQRect(const ChartRect& r) { return QRect(r.X, r.Y, r.Width, r.Height); }
QPolygon ToQPolygon(const std::vector<ChartXY>& points)
{
    QPolygon polygon;
    for (const ChartXY& p : points)
        polygon << QPoint(p.X, p.Y);
    return polygon;
}

// The same face serves for measuring in Geometry and for painting in PaintText, so the widths the
// layout worked from are the widths drawn; family and other settings come from the widget's font.
QFont FaceFont(const QFont& base, ChartFont font)
{
    const ChartFace face = ChartFaceOf(font);
    QFont f = base;
    f.setPixelSize(face.PixelSize);
    if (face.Bold)
        f.setBold(true);
    return f;
}

// A Solid stroke of Width 1 takes QPen's one-colour constructor; any other width, 0 included, goes
// to QPen as given. A Dotted stroke passes its width along with Qt::DotLine.
QPen ToQPen(const ChartStroke& s)
{
    switch (s.Type) {
    case ChartStroke::Kind::None:
        return Qt::NoPen;
    case ChartStroke::Kind::Dotted:
        return QPen(ToQColor(s.Color), s.Width, Qt::DotLine);
    case ChartStroke::Kind::Solid:
        break;
    }
    return s.Width == 1 ? QPen(ToQColor(s.Color)) : QPen(ToQColor(s.Color), s.Width);
}

// QLinearGradient's ends are chart pixels, and its default pad spread keeps From before FromAt and
// To past ToAt, as ChartFill asks.
QBrush ToQBrush(const ChartFill& f)
{
    switch (f.Type) {
    case ChartFill::Kind::None:
        return Qt::NoBrush;
    case ChartFill::Kind::Solid:
        return ToQColor(f.Color);
    case ChartFill::Kind::Gradient:
        break;
    }
    QLinearGradient g(f.FromAt.X, f.FromAt.Y, f.ToAt.X, f.ToAt.Y);
    g.setColorAt(0, ToQColor(f.From));
    g.setColorAt(1, ToQColor(f.To));
    return g;
}

Qt::Alignment ToQtAlignment(ChartAlign a)
{
    switch (a) {
    case ChartAlign::Center:
        return Qt::AlignHCenter;
    case ChartAlign::Right:
        return Qt::AlignRight;
    case ChartAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

// A Rect with no outline goes through fillRect, which fills exactly the box and leaves pen and
// brush untouched. A Line reads Points[0] and Points[1] unchecked, so it needs at least two
// points.
void PaintShape(QPainter& p, const ChartShape& s)
{
    if (s.Type == ChartShape::Kind::Rect && s.Stroke.Type == ChartStroke::Kind::None) {
        p.fillRect(ToQRect(s.Box), ToQBrush(s.Fill));
        return;
    }
    p.setPen(ToQPen(s.Stroke));
    p.setBrush(ToQBrush(s.Fill));
    switch (s.Type) {
    case ChartShape::Kind::Line:
        p.drawLine(s.Points[0].X, s.Points[0].Y, s.Points[1].X, s.Points[1].Y);
        break;
    case ChartShape::Kind::Polyline:
        p.drawPolyline(ToQPolygon(s.Points));
        break;
    case ChartShape::Kind::Polygon:
        p.drawPolygon(ToQPolygon(s.Points));
        break;
    case ChartShape::Kind::Rect:
        p.drawRect(ToQRect(s.Box));
        break;
    }
}

// For an upright text, rotate(-90) after translate maps frame point (x, y) to Pivot + (y, -x):
// Pivot (40, 200) and (10, 5) give (45, 190). Restore undoes the turn before the next text. A
// Fitted text is drawn from its pen position on the baseline, Line.Y plus the measured Ascent of
// its face; any other text is aligned in Line and centred vertically.
void PaintText(QPainter& p, const ChartText& t, const ChartGeometry& g, const QFont& base)
{
    p.setFont(FaceFont(base, t.Font));
    p.setPen(ToQColor(t.Color));
    if (t.Upright) {
        p.save();
        p.translate(t.Pivot.X, t.Pivot.Y);
        p.rotate(-90);
    }
    const QString text = QString::fromStdString(t.Text);
    if (t.Fitted)
        p.drawText(t.Line.X, t.Line.Y + g.Fonts[static_cast<std::size_t>(t.Font)].Ascent, text);
    else
        p.drawText(ToQRect(t.Line), ToQtAlignment(t.Align) | Qt::AlignVCenter, text);
    if (t.Upright)
        p.restore();
}

/// Screen readers are told it is a chart.
QAccessibleInterface* ChartAccessible(const QString& key, QObject* object)
{
    // Qt asks the factory with the object's class name. Any other key gets nullptr, which leaves
    // that object to the other factories.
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

// upper_bound places the new point after every point of equal X, so points stay ascending and ties
// keep the order they were added in. Adding X 2 to X values 1, 2, 2, 3 puts it at index 3.
void TBarSeries::Add(double x, double y, const QString& label, platform::TColor color)
{
    const auto at =
        std::upper_bound(points_.begin(), points_.end(), x, [](double v, const Point& p) { return v < p.X; });
    points_.insert(at, Point{x, y, label, color});
    Changed();
}

void TBarSeries::EndUpdate()
{
    // An EndUpdate with no open update does nothing. With nested updates only the outermost one
    // repaints: from 2, the first call leaves 1 and stays silent.
    if (updating_ > 0 && --updating_ == 0)
        Changed();
}

// Nothing happens while an update is open. The description is refreshed only when the owner really
// is a TChart.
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
    // The function-local static installs the accessibility factory once per process, however many
    // charts are built.
    static const bool accessible = (QAccessible::installFactory(ChartAccessible), true);
    static_cast<void>(accessible);
    setAccessibleDescription(DataText());
    setFocusPolicy(Qt::NoFocus);
    // Qt does not erase the background before paintEvent, so the painted shapes have to cover the
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Clicks fall through to the stand beneath, as on any control that is
    // unavailable.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TChart::SetAnnotations(const Annotations& annotations)
{
    // Setting equal annotations repaints nothing. Annotations are not part of DataText, so unlike
    // SetCaption this leaves the description alone.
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

// Points give "label: count" items joined by "; ", and a caption is put before them with ". ".
// Counts are rounded as the value axis labels are.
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

// Nothing is cached: each call lays the chart out again from the current size, font and palette,
// and so does every query built on it.
ChartGeometry TChart::Geometry() const
{
    ChartInput in;
    in.Width = width();
    in.Height = height();
    for (const TBarSeries::Point& p : series_.Points())
        in.Points.push_back({p.X, p.Y, p.Label.toStdString(), p.Color});
    in.Caption = caption_.toStdString();
    for (const QString& note : annotations_.Notes)
        in.Notes.push_back(note.toStdString());
    in.ValueTitle = annotations_.ValueTitle.toStdString();
    in.CategoryTitle = annotations_.CategoryTitle.toStdString();
    in.Footer = annotations_.Footer.toStdString();
    // The frame keeps its normal colours: the chart takes no input, but a
    // panel that is unavailable keeps its bevels, and washed-out ones
    // vanish on the monitor.
    const QPalette& pal = palette();
    auto colour = [&pal](QPalette::ColorRole role) { return ToRgb(pal.color(QPalette::Active, role)); };
    in.Frame = {colour(QPalette::Dark), colour(QPalette::Shadow), colour(QPalette::Light), colour(QPalette::Midlight)};

    const QFontMetrics metrics[ChartFontCount] = {QFontMetrics(FaceFont(font(), ChartFont::Label)),
                                                  QFontMetrics(FaceFont(font(), ChartFont::Note)),
                                                  QFontMetrics(FaceFont(font(), ChartFont::Caption))};
    ChartMeasure measure;
    for (std::size_t f = 0; f < ChartFontCount; ++f)
        measure.Fonts[f] = {metrics[f].height(), metrics[f].ascent()};
    // The lambda holds the metrics by reference, so it is only valid within this call; the
    // returned geometry keeps no measure.
    measure.Advance = [&metrics](ChartFont f, const std::string& text) {
        return metrics[static_cast<std::size_t>(f)].horizontalAdvance(QString::fromStdString(text));
    };
    return MakeChartGeometry(in, measure);
}

TChart::Layout TChart::PlotLayout() const
{
    const ChartLayout c = Geometry().Layout;
    Layout l;
    l.Panel = ToQRect(c.Panel);
    l.Front = ToQRect(c.Front);
    l.Depth = c.Depth;
    l.AxisMax = c.AxisMax;
    l.AxisStep = c.AxisStep;
    l.UprightLabels = c.UprightLabels;
    l.LabelSpace = c.LabelSpace;
    return l;
}

QRect TChart::BarFront(std::size_t i) const
{
    const ChartGeometry g = Geometry();
    // An index past the last bar gives an empty QRect instead of failing.
    return i < g.Bars.size() ? ToQRect(g.Bars[i].Front) : QRect();
}

QRect TChart::NoteRect(int i) const
{
    // Returns the Box of the first Note text with this index, or an empty QRect.
    for (const ChartText& t : Geometry().Texts)
        if (t.Role == ChartTextRole::Note && t.Index == i)
            return ToQRect(t.Box);
    return {};
}

std::vector<QRect> TChart::TextRects() const
{
    const ChartGeometry g = Geometry();
    std::vector<QRect> rects;
    // The rectangles come grouped by role in this fixed order, not in paint order; within a role
    // they keep the order of the texts.
    for (const ChartTextRole role :
         {ChartTextRole::Caption, ChartTextRole::Note, ChartTextRole::ValueLabel, ChartTextRole::CategoryLabel,
          ChartTextRole::CategoryTitle, ChartTextRole::Footer, ChartTextRole::ValueTitle})
        for (const ChartText& t : g.Texts)
            if (t.Role == role)
                rects.push_back(ToQRect(t.Box));
    return rects;
}

void TChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ChartGeometry g = Geometry();
    for (const ChartShape& s : g.Shapes)
        PaintShape(p, s);
    // Clears the brush left behind by the last shape before the texts are drawn.
    p.setBrush(Qt::NoBrush);
    const QFont base = font();
    for (const ChartText& t : g.Texts)
        PaintText(p, t, g, base);
}

void FillChart(TChart& chart, const std::vector<ChartPoint>& points)
{
    TBarSeries& series = chart.Series1();
    // All points, one repaint.
    series.BeginUpdate();
    series.Clear();
    for (const ChartPoint& p : points)
        series.Add(p.X, p.Y, QString::fromStdString(p.Label), p.Color);
    series.EndUpdate();
}

void FillResultChart(TChart& chart, int zone) { FillChart(chart, SizeClassPoints(zone)); }

void FillResultChart(TChart& chart, const std::uint16_t (&row)[SizeClasses], std::uint8_t sizeRange, bool micrometres)
{
    FillChart(chart, SizeClassPoints(row, sizeRange, micrometres));
}

void FillDiameterChart(TChart& chart, const std::uint32_t (&row)[SizeSlots], std::uint8_t sizeRange)
{
    FillChart(chart, DiameterPoints(row, sizeRange));
}

} // namespace kvarnel
