// SPDX-License-Identifier: GPL-3.0-or-later
#include "GradePlot.h"

#include "PlotParts.h"

#include <QChart>
#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

const QColor ZoneColors[4] = {QColor(0x1f, 0x5f, 0xa8), QColor(0xe0, 0x7b, 0x10), QColor(0x2e, 0x9a, 0x3a),
                              QColor(0x70, 0x70, 0x70)};
const QColor CutColor(0xc0, 0x20, 0x20);

} // namespace

std::optional<PlotFormat> PlotFormatFor(const QString& path)
{
    if (path.endsWith(u".png"_s, Qt::CaseInsensitive))
        return PlotFormat::Png;
    if (path.endsWith(u".svg"_s, Qt::CaseInsensitive))
        return PlotFormat::Svg;
    return std::nullopt;
}

namespace {

// The curves, and the ideal chamber's, against which the note is placed.
QLineSeries* AddCurves(QChart& chart, const GradePlotData& data)
{
    const double maxDiameter = data.DiameterUm.empty() ? 0 : data.DiameterUm.back();
    auto* x = plot::Axis(u"Particle diameter d [µm]"_s, -20, maxDiameter + 20, 160);
    auto* y = plot::Axis(data.Drained ? u"Share of the particles made [%]"_s : u"Share of the finished particles [%]"_s,
                         -3, 103, 10);
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);

    // The ideal chamber first and thinner, so that it never hides the
    // model's hopper I where the two agree.
    auto* ideal = new QLineSeries;
    ideal->setName(u"Ideal chamber, hopper I"_s);
    for (std::size_t i = 0; i < data.DiameterUm.size(); ++i)
        ideal->append(data.DiameterUm[i], data.IdealShare[i]);
    QColor idealColor = ZoneColors[0].darker(140);
    idealColor.setAlpha(150);
    ideal->setPen(QPen(idealColor, 1.5, Qt::DashLine));
    plot::Attach(chart, ideal, x, y);

    for (int z = 0; z < 4; ++z) {
        auto* series = new QLineSeries;
        series->setName(plot::ZoneTitle(z + 1));
        for (std::size_t i = 0; i < data.DiameterUm.size(); ++i)
            if (data.ZoneShare[z][i])
                series->append(data.DiameterUm[i], *data.ZoneShare[z][i]);
        // Each zone narrower than the one before, so that a zone drawn over
        // an equal one leaves it showing on both sides.
        series->setPen(QPen(ZoneColors[z], 6.0 - 1.3 * z));
        series->setPointsVisible(true);
        series->setMarkerSize(13 - 2 * z);
        plot::Attach(chart, series, x, y);
    }

    if (data.CutSizeUm) {
        auto* cut = new QLineSeries;
        cut->setName(u"Cut size (ideal)"_s);
        cut->append(*data.CutSizeUm, -3);
        cut->append(*data.CutSizeUm, 103);
        cut->setPen(QPen(CutColor, 2, Qt::DotLine));
        plot::Attach(chart, cut, x, y);
    }
    return ideal;
}

// The note sits in a light box above the curves, so that it stays readable
// wherever they run: beside the cut-size line, or in the corner without one.
void AddNote(QChart& chart, const GradePlotData& data, QLineSeries* ideal)
{
    const QString note = data.CutSizeUm
                             ? u"cut size %1 µm"_s.arg(*data.CutSizeUm)
                             : u"Ideal chamber: no size is caught completely in hopper I, so there is no cut size"_s;
    // Lay the chart out so that the note can be placed in its plot area.
    QCoreApplication::processEvents();
    auto* box = new QGraphicsRectItem(&chart);
    auto* label = new QGraphicsSimpleTextItem(note, box);
    label->setFont(plot::Font(16, true));
    label->setBrush(CutColor);
    box->setRect(label->boundingRect().adjusted(-6, -3, 6, 3));
    box->setBrush(QColor(255, 255, 255, 235));
    box->setPen(QPen(CutColor, 1));
    box->setZValue(1000);
    const QRectF area = chart.plotArea();
    const qreal w = box->rect().width();
    const qreal h = box->rect().height();
    if (data.CutSizeUm) {
        // Halfway up, where the curves pass quickly if at all.
        const QPointF top = chart.mapToPosition(QPointF(*data.CutSizeUm, 45), ideal);
        // Beside the line, on whichever side has room.
        const qreal left = top.x() + 10 + w <= area.right() ? top.x() + 10 : top.x() - 10 - w;
        box->setPos(left + 6, top.y() - h / 2 + 3);
    } else {
        box->setPos(area.right() - w - 6, area.top() + 12);
    }
}

} // namespace

std::optional<QByteArray> RenderGradePlot(const GradePlotData& data, PlotFormat format)
{
    const plot::ApplicationForDrawing application;
    QGraphicsScene scene;
    const QString title = u"Grade efficiency of the settling chamber"_s;
    QChart* chart = plot::NewChart(scene, title, data.Subtitle);
    QLineSeries* ideal = AddCurves(*chart, data);
    AddNote(*chart, data, ideal);
    return plot::Render(scene, format, title, data.Subtitle);
}

} // namespace kvarnel::sim
