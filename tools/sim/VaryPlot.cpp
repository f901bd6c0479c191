// SPDX-License-Identifier: GPL-3.0-or-later
#include "GradePlot.h"
#include "PlotParts.h"

#include <QChart>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

// Told apart also by readers who confuse red and green (Okabe and Ito).
const QColor CurveColors[] = {QColor(0x00, 0x72, 0xb2), QColor(0xd5, 0x5e, 0x00), QColor(0x00, 0x9e, 0x73),
                              QColor(0xcc, 0x79, 0xa7), QColor(0x56, 0xb4, 0xe9), QColor(0xe6, 0x9f, 0x00),
                              QColor(0x00, 0x00, 0x00), QColor(0xf0, 0xe4, 0x42)};

void HideFromLegend(QChart& chart, QAbstractSeries* series)
{
    for (QLegendMarker* m : chart.legend()->markers(series))
        m->setVisible(false);
}

void AddCurve(QChart& chart, const VaryCurve& curve, const QColor& color, QValueAxis* x, QValueAxis* y)
{
    auto* model = new QLineSeries;
    model->setName(curve.CutSizeUm ? u"%1: ideal cut size %2 µm"_s.arg(curve.Label).arg(*curve.CutSizeUm)
                                   : u"%1: no ideal cut size"_s.arg(curve.Label));
    for (std::size_t i = 0; i < curve.DiameterUm.size(); ++i)
        if (curve.HopperOneShare[i])
            model->append(curve.DiameterUm[i], *curve.HopperOneShare[i]);
    model->setPen(QPen(color, 2.5));
    model->setPointsVisible(true);
    model->setMarkerSize(7);
    plot::Attach(chart, model, x, y);

    auto* ideal = new QLineSeries;
    for (std::size_t i = 0; i < curve.DiameterUm.size(); ++i)
        ideal->append(curve.DiameterUm[i], curve.IdealShare[i]);
    ideal->setPen(QPen(color, 2.5, Qt::DashLine));
    plot::Attach(chart, ideal, x, y);
    HideFromLegend(chart, ideal);

    if (curve.CutSizeUm) {
        auto* cut = new QLineSeries;
        cut->append(*curve.CutSizeUm, -3);
        cut->append(*curve.CutSizeUm, 103);
        cut->setPen(QPen(color, 2, Qt::DotLine));
        plot::Attach(chart, cut, x, y);
        HideFromLegend(chart, cut);
    }
}

void PlaceLegend(QChart& chart)
{
    QLegend* legend = chart.legend();
    const QFontMetrics metrics(legend->font());
    qreal width = 0;
    int rows = 0;
    for (QLegendMarker* m : legend->markers()) {
        if (!m->isVisible())
            continue;
        width = std::max<qreal>(width, metrics.horizontalAdvance(m->label()));
        ++rows;
    }
    legend->setAlignment(Qt::AlignLeft);
    legend->setBackgroundVisible(true);
    legend->setBrush(QColor(255, 255, 255, 235));
    legend->setPen(QPen(QColor(0xaa, 0xaa, 0xaa), 1));
    const QRectF area = chart.plotArea();
    legend->setGeometry(QRectF(area.left() + 12, area.top() + 12, width + 60, rows * (metrics.height() + 10) + 16));
    legend->update();
}

} // namespace

std::optional<QByteArray> RenderVaryPlot(const VaryPlotData& data, PlotFormat format)
{
    const plot::ApplicationForDrawing application;
    QGraphicsScene scene;
    const QString title = u"Grade efficiency of hopper I by %1"_s.arg(data.Name);
    QChart* chart = plot::NewChart(scene, title, data.Subtitle);

    double maxDiameter = 0;
    for (const VaryCurve& c : data.Curves)
        if (!c.DiameterUm.empty())
            maxDiameter = std::max(maxDiameter, c.DiameterUm.back());
    auto* x = plot::Axis(u"Particle diameter d [µm]"_s, -20, maxDiameter + 20, 160);
    auto* y = plot::Axis(u"Share of the particles made caught in hopper I [%]"_s, -3, 103, 10);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (std::size_t i = 0; i < data.Curves.size(); ++i)
        AddCurve(*chart, data.Curves[i], CurveColors[i % std::size(CurveColors)], x, y);
    // The chart lays itself out in the event loop; then the legend goes into
    // the plot's upper left corner, which the curves leave free: small
    // particles are not caught in hopper I.
    chart->legend()->detachFromChart();
    QCoreApplication::processEvents();
    PlaceLegend(*chart);
    return plot::Render(scene, format, title, data.Subtitle);
}

} // namespace kvarnel::sim
