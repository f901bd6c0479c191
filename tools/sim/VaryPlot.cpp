// SPDX-License-Identifier: GPL-3.0-or-later
#include "GradePlot.h"
#include "PlotParts.h"

#include <QChart>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

// Told apart also by readers who confuse red and green (Okabe and Ito).
const QColor CurveColors[] = {QColor(0x00, 0x72, 0xb2), QColor(0xd5, 0x5e, 0x00), QColor(0x00, 0x9e, 0x73),
                              QColor(0xcc, 0x79, 0xa7), QColor(0x56, 0xb4, 0xe9), QColor(0xe6, 0x9f, 0x00),
                              QColor(0x00, 0x00, 0x00), QColor(0xf0, 0xe4, 0x42)};
// Eight colours, five line styles and six markers, each indexed by i modulo its own count. A
// colour, style and marker triple therefore repeats only after lcm(8, 5, 6) = 120 curves.
const Qt::PenStyle LineStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
const QScatterSeries::MarkerShape Markers[] = {
    QScatterSeries::MarkerShapeCircle,   QScatterSeries::MarkerShapeRectangle,
    QScatterSeries::MarkerShapeTriangle, QScatterSeries::MarkerShapeRotatedRectangle,
    QScatterSeries::MarkerShapeStar,     QScatterSeries::MarkerShapePentagon};

// Scene heights taken off PlotHeight before the two rows of panels share the rest.
constexpr qreal TitleHeight = 150; ///< page title and subtitle
constexpr qreal LegendHeight = 70; ///< below the panels

/// How value i is drawn: the first widest, each later one narrower, so a
/// curve drawn over an equal one leaves it showing on both sides.
struct CurveStyle {
    QColor Color;
    Qt::PenStyle Line;
    qreal Width;
    QScatterSeries::MarkerShape Marker;
    qreal MarkerSize;
};

// The pen width falls evenly from 6 for the first curve to 2 for the last, whatever the count.
// With count 5, step is 1 and the widths are 6, 5, 4, 3, 2. A single curve gets 6, because step is
// 0. The marker size drops 1.2 per curve, from 15.
CurveStyle StyleOf(std::size_t i, std::size_t count)
{
    const qreal step = count > 1 ? 4.0 / static_cast<qreal>(count - 1) : 0;
    const qreal width = 6.0 - step * static_cast<qreal>(i);
    return {CurveColors[i % std::size(CurveColors)], LineStyles[i % std::size(LineStyles)], width,
            Markers[i % std::size(Markers)], 15.0 - 1.2 * static_cast<qreal>(i)};
}

QPen PenOf(const CurveStyle& style)
{
    QPen pen(style.Color, style.Width, style.Line);
    // With flat caps a thick line ends exactly at its end points, so legend samples keep their
    // length and line ends do not overshoot the data.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Each curve is added twice, as a line and as markers. A diameter without a share for this zone is
// skipped, so the line joins the neighbouring points across the gap.
void AddZoneCurve(QChart& chart, const VaryCurve& curve, int zone, const CurveStyle& style, QValueAxis* x,
                  QValueAxis* y)
{
    auto* line = new QLineSeries;
    auto* points = new QScatterSeries;
    for (std::size_t i = 0; i < curve.DiameterUm.size(); ++i) {
        if (!curve.ZoneShare[zone][i])
            continue;
        line->append(curve.DiameterUm[i], *curve.ZoneShare[zone][i]);
        points->append(curve.DiameterUm[i], *curve.ZoneShare[zone][i]);
    }
    line->setPen(PenOf(style));
    plot::Attach(chart, line, x, y);
    points->setMarkerShape(style.Marker);
    points->setMarkerSize(style.MarkerSize);
    points->setColor(style.Color);
    // The white border separates a marker from the lines and markers of the other curves beneath
    // it.
    points->setBorderColor(Qt::white);
    plot::Attach(chart, points, x, y);
}

// The ideal chamber's share is drawn as a thin dashed line in the curve's colour at alpha 110 of
// 255. The cut diameter, when there is one, is a dotted vertical line from −3 to 103, the y axis's
// full range, so it crosses the whole panel.
void AddIdeal(QChart& chart, const VaryCurve& curve, const CurveStyle& style, QValueAxis* x, QValueAxis* y)
{
    QColor faint = style.Color;
    faint.setAlpha(110);
    auto* ideal = new QLineSeries;
    for (std::size_t i = 0; i < curve.DiameterUm.size(); ++i)
        ideal->append(curve.DiameterUm[i], curve.IdealShare[i]);
    ideal->setPen(QPen(faint, 1.5, Qt::DashLine));
    plot::Attach(chart, ideal, x, y);
    if (curve.CutSizeUm) {
        auto* cut = new QLineSeries;
        cut->append(*curve.CutSizeUm, -3);
        cut->append(*curve.CutSizeUm, 103);
        cut->setPen(QPen(faint, 1.5, Qt::DotLine));
        plot::Attach(chart, cut, x, y);
    }
}

// Builds panel `zone` (0-based; its title uses zone + 1) at `where`. The scene takes ownership of
// the chart through addItem.
QChart* Panel(QGraphicsScene& scene, const VaryPlotData& data, int zone, const QRectF& where, double maxDiameter)
{
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->setGeometry(where);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 8, 4));
    chart->setTitleFont(plot::Font(18, true));
    chart->setTitle(plot::ZoneTitle(zone + 1));
    // Each panel's legend is hidden; the one legend row beneath all panels (AddLegend) serves
    // every panel.
    chart->legend()->hide();
    // Both axes extend past the data, 20 µm on each side and from −3 to 103 %, so points at 0 µm,
    // the largest diameter, 0 % or 100 % are not drawn on the frame.
    auto* x = plot::Axis(u"Particle diameter d [µm]"_s, -20, maxDiameter + 20, 160);
    // Drained runs count what each zone caught; undrained ones also leave particles in flight, so
    // the share is of the particles that finished there.
    auto* y = plot::Axis(data.Drained ? u"Caught here [%]"_s : u"Finished here [%]"_s, -3, 103, 20);
    for (QValueAxis* a : {x, y}) {
        a->setTitleFont(plot::Font(14, true));
        a->setLabelsFont(plot::Font(13));
    }
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    const std::size_t count = data.Curves.size();
    // The ideal chamber under everything, so it never hides a model curve.
    if (zone == 0)
        for (std::size_t i = 0; i < count; ++i)
            AddIdeal(*chart, data.Curves[i], StyleOf(i, count), x, y);
    for (std::size_t i = 0; i < count; ++i)
        AddZoneCurve(*chart, data.Curves[i], zone, StyleOf(i, count), x, y);
    return chart;
}

/// One row of samples and labels under the panels, clear of every curve.
void AddLegend(QGraphicsScene& scene, const VaryPlotData& data, const QRectF& where)
{
    // Each entry is a sample line, a gap and the label, with spacing between entries; the trailing
    // spacing is taken off the total.
    const QFont font = plot::Font(16);
    const QFontMetrics metrics(font);
    constexpr qreal Sample = 54, Gap = 10, Spacing = 30;
    qreal total = 0;
    for (const VaryCurve& c : data.Curves)
        total += Sample + Gap + metrics.horizontalAdvance(c.Label) + Spacing;
    total -= Spacing;
    // Two rows when one does not fit.
    const bool twoRows = total > where.width() - 20;
    // Two rows split the curves with the first row taking the odd one: five curves give rows of 3
    // and 2. With no curves perRow is 0 and the loop draws nothing.
    const std::size_t perRow = twoRows ? (data.Curves.size() + 1) / 2 : data.Curves.size();
    for (std::size_t row = 0; row * perRow < data.Curves.size(); ++row) {
        const std::size_t first = row * perRow, last = std::min(data.Curves.size(), first + perRow);
        qreal width = 0;
        for (std::size_t i = first; i < last; ++i)
            width += Sample + Gap + metrics.horizontalAdvance(data.Curves[i].Label) + Spacing;
        width -= Spacing;
        // Each row is centred on its own width.
        qreal left = where.left() + (where.width() - width) / 2;
        // Two rows sit 18 and 48 units below the legend area's top; a single row sits at its
        // vertical middle.
        const qreal mid = where.top() + (twoRows ? 18 + row * 30.0 : where.height() / 2);
        for (std::size_t i = first; i < last; ++i) {
            const CurveStyle style = StyleOf(i, data.Curves.size());
            scene.addLine(left, mid, left + Sample, mid, PenOf(style));
            auto* label = scene.addSimpleText(data.Curves[i].Label, font);
            label->setPos(left + Sample + Gap, mid - metrics.height() / 2.0);
            left += Sample + Gap + metrics.horizontalAdvance(data.Curves[i].Label) + Spacing;
        }
    }
}

} // namespace

std::optional<QByteArray> RenderVaryPlot(const VaryPlotData& data, PlotFormat format)
{
    const plot::ApplicationForDrawing application;
    QGraphicsScene scene;
    const QRectF page(0, 0, PlotWidth, PlotHeight);
    scene.setSceneRect(page);
    scene.addRect(page, Qt::NoPen, Qt::white);
    const QString title = u"Grade efficiency by %1, zone by zone"_s.arg(data.Name);

    // The page's title and subtitle, wrapped to the page's width.
    QStringList lines = data.Subtitle.split(u'\n');
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    auto* heading = scene.addText(QString());
    heading->setTextWidth(PlotWidth - 40);
    heading->setHtml(u"<p align='center' style='color:#404040'><span style='font-family:DejaVu Sans; font-size:26px; "
                     u"font-weight:bold'>%1</span><br><span style='font-family:DejaVu Sans; font-size:16px'>%2</span>"
                     u"</p>"_s.arg(title.toHtmlEscaped(), lines.join(u"<br>"_s)));
    heading->setPos(20, 8);

    // The x axis runs to the largest diameter plotted, taken as the last entry of each curve's
    // DiameterUm.
    double maxDiameter = 0;
    for (const VaryCurve& c : data.Curves)
        if (!c.DiameterUm.empty())
            maxDiameter = std::max(maxDiameter, c.DiameterUm.back());
    const qreal panelsTop = TitleHeight;
    const qreal panelW = PlotWidth / 2.0;
    const qreal panelH = (PlotHeight - TitleHeight - LegendHeight) / 2.0;
    // Four panels in a 2 × 2 grid: zone 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    for (int zone = 0; zone < 4; ++zone)
        Panel(scene, data, zone, QRectF((zone % 2) * panelW, panelsTop + (zone / 2) * panelH, panelW, panelH),
              maxDiameter);
    AddLegend(scene, data, QRectF(0, PlotHeight - LegendHeight, PlotWidth, LegendHeight));
    // Lets pending events be handled, so the charts are laid out before the scene is rendered.
    QCoreApplication::processEvents();
    return plot::Render(scene, format, title, data.Subtitle);
}

} // namespace kvarnel::sim
