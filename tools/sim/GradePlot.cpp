// SPDX-License-Identifier: GPL-3.0-or-later
#include "GradePlot.h"

#include "RuntimeDir.h"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {

const QColor ZoneColors[4] = {QColor(0x1f, 0x5f, 0xa8), QColor(0xe0, 0x7b, 0x10), QColor(0x2e, 0x9a, 0x3a),
                              QColor(0x70, 0x70, 0x70)};
const QString ZoneLegend[4] = {u"Hopper I"_s, u"Hopper II"_s, u"Hopper III"_s, u"Outlet"_s};
const QColor CutColor(0xc0, 0x20, 0x20);

// Sizes in pixels, so that the PNG and the SVG come out alike.
QFont Font(int pixels, bool bold = false)
{
    QFont f(u"DejaVu Sans"_s);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QValueAxis* Axis(const QString& title, double low, double high, double interval)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setTitleFont(Font(17, true));
    axis->setLabelsFont(Font(16));
    axis->setRange(low, high);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(interval);
    axis->setLabelFormat(u"%d"_s);
    axis->setGridLineColor(QColor(0xdd, 0xdd, 0xdd));
    return axis;
}

void Attach(QChart& chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y)
{
    chart.addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

// Charts are widgets: drawing one needs a QApplication. A command-line
// program has none, so make one for the drawing, always on the off-screen
// platform: whatever display the environment names may be missing.
class ApplicationForDrawing {
public:
    ApplicationForDrawing()
    {
        if (QCoreApplication::instance()) {
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
                throw std::runtime_error("drawing a chart needs a QApplication");
            return;
        }
        // Without a session's runtime folder (cron, ssh) Qt would warn on
        // stderr, which is kept for the program's own one line.
        platform::EnsureRuntimeDir();
        own_ = std::make_unique<QApplication>(argc_, argv_);
    }
    ApplicationForDrawing(const ApplicationForDrawing&) = delete;
    ApplicationForDrawing& operator=(const ApplicationForDrawing&) = delete;

private:
    // QApplication keeps references to these for its whole life and takes
    // out the options it reads, so every application gets its own. The
    // command line's platform wins over QT_QPA_PLATFORM.
    char name_[12] = "kvarnel-sim";
    char platformOption_[10] = "-platform";
    char platform_[10] = "offscreen";
    char* argv_[4] = {name_, platformOption_, platform_, nullptr};
    int argc_ = 3;
    std::unique_ptr<QApplication> own_;
};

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

const QRectF Page(0, 0, PlotWidth, PlotHeight);

// The curves, and the ideal chamber's, against which the note is placed.
QLineSeries* AddCurves(QChart& chart, const GradePlotData& data)
{
    const double maxDiameter = data.DiameterUm.empty() ? 0 : data.DiameterUm.back();
    auto* x = Axis(u"Particle diameter d [µm]"_s, -20, maxDiameter + 20, 160);
    auto* y = Axis(u"Share of the particles made [%]"_s, -3, 103, 10);
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);

    for (int z = 0; z < 4; ++z) {
        auto* series = new QLineSeries;
        series->setName(ZoneLegend[z]);
        for (std::size_t i = 0; i < data.DiameterUm.size(); ++i)
            if (data.ZoneShare[z][i])
                series->append(data.DiameterUm[i], *data.ZoneShare[z][i]);
        series->setPen(QPen(ZoneColors[z], 2.5));
        series->setPointsVisible(true);
        series->setMarkerSize(7);
        Attach(chart, series, x, y);
    }

    auto* ideal = new QLineSeries;
    ideal->setName(u"Ideal chamber, hopper I"_s);
    for (std::size_t i = 0; i < data.DiameterUm.size(); ++i)
        ideal->append(data.DiameterUm[i], data.IdealShare[i]);
    QPen dashed(ZoneColors[0].darker(140), 3, Qt::DashLine);
    ideal->setPen(dashed);
    Attach(chart, ideal, x, y);

    if (data.CutSizeUm) {
        auto* cut = new QLineSeries;
        cut->setName(u"Cut size (ideal)"_s);
        cut->append(*data.CutSizeUm, -3);
        cut->append(*data.CutSizeUm, 103);
        cut->setPen(QPen(CutColor, 2, Qt::DotLine));
        Attach(chart, cut, x, y);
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
    label->setFont(Font(16, true));
    label->setBrush(CutColor);
    box->setRect(label->boundingRect().adjusted(-6, -3, 6, 3));
    box->setBrush(QColor(255, 255, 255, 235));
    box->setPen(QPen(CutColor, 1));
    box->setZValue(1000);
    const QRectF area = chart.plotArea();
    const qreal w = box->rect().width();
    const qreal h = box->rect().height();
    if (data.CutSizeUm) {
        const QPointF top = chart.mapToPosition(QPointF(*data.CutSizeUm, 100), ideal);
        // Beside the line, on whichever side has room.
        const qreal left = top.x() + 10 + w <= area.right() ? top.x() + 10 : top.x() - 10 - w;
        box->setPos(left + 6, top.y() - h / 2 + 3);
    } else {
        box->setPos(area.right() - w - 6, area.top() + 12);
    }
}

// Into memory: the caller writes the file and checks every write, so no
// encoder error text can reach stderr.
std::optional<QByteArray> Png(QGraphicsScene& scene)
{
    QImage image(PlotWidth, PlotHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        scene.render(&painter, Page, Page);
    }
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!image.save(&png, "PNG"))
        return std::nullopt;
    return png.data();
}

std::optional<QByteArray> Svg(QGraphicsScene& scene, const QString& description)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setResolution(96);
    svg.setSize(QSize(PlotWidth, PlotHeight));
    svg.setViewBox(QRect(0, 0, PlotWidth, PlotHeight));
    svg.setTitle(u"Grade efficiency of the settling chamber"_s);
    svg.setDescription(description);
    QPainter painter;
    if (!painter.begin(&svg))
        return std::nullopt;
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, Page, Page);
    painter.end();
    // The generator gives the size in millimetres, which viewers turn into
    // pixels at different resolutions; state it in pixels.
    static const QRegularExpression size(uR"(<svg width="[^"]*" height="[^"]*")"_s);
    const QString svgSize = u"<svg width=\"%1\" height=\"%2\""_s.arg(PlotWidth).arg(PlotHeight);
    return QString::fromUtf8(buffer.data()).replace(size, svgSize).toUtf8();
}

} // namespace

std::optional<QByteArray> RenderGradePlot(const GradePlotData& data, PlotFormat format)
{
    const ApplicationForDrawing application;
    // The chart lives in a scene of its own, never shown; the scene draws it
    // straight into the image or the SVG.
    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);
    scene.setSceneRect(Page);
    chart->setGeometry(Page);
    chart->setBackgroundRoundness(0);
    chart->setTitle(u"<p align='center'><span style='font-size:26px; font-weight:bold'>Grade efficiency of the settling "
                    u"chamber</span><br><span style='font-size:17px'>%1</span></p>"_s.arg(data.Subtitle.toHtmlEscaped()));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(Font(16));
    QLineSeries* ideal = AddCurves(*chart, data);
    AddNote(*chart, data, ideal);
    return format == PlotFormat::Png ? Png(scene) : Svg(scene, data.Subtitle);
}

} // namespace kvarnel::sim
