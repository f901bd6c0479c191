// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlotParts.h"

#include "ModelState.h"
#include "RuntimeDir.h"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QValueAxis>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kvarnel::sim::plot {

namespace {

// Both the source and the target of every render, so one scene unit is one pixel in the PNG and
// one unit of the SVG's view box.
const QRectF Page(0, 0, PlotWidth, PlotHeight);

std::optional<QByteArray> Png(QGraphicsScene& scene)
{
    // A new QImage holds no defined pixels, so the white fill is what gives the PNG an opaque
    // background.
    QImage image(PlotWidth, PlotHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter lives only in this block: its destructor ends the painting, which must be
        // over before the image is encoded.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        scene.render(&painter, Page, Page);
    }
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    // The encoder writes into memory; a failure comes back as an empty optional rather than as
    // text on stderr.
    if (!image.save(&png, "PNG"))
        return std::nullopt;
    return png.data();
}

std::optional<QByteArray> Svg(QGraphicsScene& scene, const QString& title, const QString& description)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setResolution(96);
    svg.setSize(QSize(PlotWidth, PlotHeight));
    svg.setViewBox(QRect(0, 0, PlotWidth, PlotHeight));
    svg.setTitle(title);
    svg.setDescription(description);
    QPainter painter;
    // begin() fails when the generator cannot paint, and then there is nothing to return.
    if (!painter.begin(&svg))
        return std::nullopt;
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, Page, Page);
    painter.end();
    // The generator gives the size in millimetres, which viewers turn into
    // pixels at different resolutions; state it in pixels.
    static const QRegularExpression size(uR"(<svg width="[^"]*" height="[^"]*")"_s);
    const QString svgSize = u"<svg width=\"%1\" height=\"%2\""_s.arg(PlotWidth).arg(PlotHeight);
    // Every tag matching the pattern gets width and height set to the plot's pixel sizes; the rest
    // of the bytes pass through unchanged.
    return QString::fromUtf8(buffer.data()).replace(size, svgSize).toUtf8();
}

} // namespace

QString ZoneTitle(int zone) { return QString::fromUtf8(ZoneNames(zone).englishName); }

QFont Font(int pixels, bool bold)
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
    // Ticks fall on multiples of the interval counted from zero, whatever the range: a range of
    // 3..47 with interval 10 gets ticks at 10, 20, 30 and 40.
    axis->setTickAnchor(0);
    axis->setTickInterval(interval);
    axis->setLabelFormat(u"%d"_s);
    axis->setGridLineColor(QColor(0xdd, 0xdd, 0xdd));
    return axis;
}

void Attach(QChart& chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y)
{
    // The series joins the chart before its axes are attached, because Qt refuses to attach an
    // axis to a series that belongs to no chart.
    chart.addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

ApplicationForDrawing::ApplicationForDrawing()
{
    // An existing QApplication is reused and own_ stays empty, so the destructor destroys nothing
    // it did not make.
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw std::runtime_error("drawing a chart needs a QApplication");
        return;
    }
    // Without a session's runtime folder (cron, ssh) Qt would warn on
    // stderr, which is kept for the program's own one line.
    platform::EnsureRuntimeDir();
    // Nor may the user's style or platform theme, which mean nothing off
    // screen, warn there.
    qunsetenv("QT_STYLE_OVERRIDE");
    // Qt reads these variables when the application is built, so they are removed first.
    qunsetenv("QT_QPA_PLATFORMTHEME");
    // argc_ and argv_ are declared before own_, so they are built before the application and
    // destroyed after it.
    own_ = std::make_unique<QApplication>(argc_, argv_);
}

// Defined here, where QApplication is a complete type, so that the unique_ptr can delete it.
ApplicationForDrawing::~ApplicationForDrawing() = default;

QChart* NewChart(QGraphicsScene& scene, const QString& title, const QString& subtitle)
{
    auto* chart = new QChart;
    // The scene takes ownership of the chart; the returned pointer is only for the caller to
    // configure it.
    scene.addItem(chart);
    scene.setSceneRect(Page);
    chart->setGeometry(Page);
    chart->setBackgroundRoundness(0);
    QStringList lines = subtitle.split(u'\n');
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    chart->setTitle(u"<p align='center'><span style='font-size:26px; font-weight:bold'>%1</span><br><span "
                    u"style='font-size:17px'>%2</span></p>"_s.arg(title.toHtmlEscaped(), lines.join(u"<br>"_s)));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(Font(16));
    return chart;
}

std::optional<QByteArray> Render(QGraphicsScene& scene, PlotFormat format, const QString& title,
                                 const QString& description)
{
    return format == PlotFormat::Png ? Png(scene) : Svg(scene, title, description);
}

} // namespace kvarnel::sim::plot
