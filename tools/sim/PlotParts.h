// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the simulator's charts share: fonts and axes, the application that
// drawing needs, the chart on its page, and the page as PNG or SVG bytes.
#include "GradePlot.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <memory>
#include <optional>

class QAbstractSeries;
class QApplication;
class QChart;
class QGraphicsScene;
class QValueAxis;

namespace kvarnel::sim::plot {

/// Sizes in pixels, so that the PNG and the SVG come out alike.
QFont Font(int pixels, bool bold = false);
/// Zone 1..4's name as a chart writes it: "Hopper I" … "Outlet".
QString ZoneTitle(int zone);
QValueAxis* Axis(const QString& title, double low, double high, double interval);
void Attach(QChart& chart, QAbstractSeries* series, QValueAxis* x, QValueAxis* y);

/// Charts are widgets: drawing one needs a QApplication. A command-line
/// program has none, so this makes one for the drawing, always on the
/// off-screen platform: whatever display the environment names may be
/// missing. Throws std::runtime_error when only a QCoreApplication exists.
class ApplicationForDrawing {
public:
    ApplicationForDrawing();
    ~ApplicationForDrawing();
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

/// A chart filling the page of a scene of its own, never shown, with the
/// title and, below it, the subtitle's lines; the legend at the bottom.
QChart* NewChart(QGraphicsScene& scene, const QString& title, const QString& subtitle);

/// The scene's page as the bytes of a PNG or SVG file, or nothing if it
/// could not be drawn. Into memory: the caller writes the file and checks
/// every write, so no encoder error text can reach stderr.
std::optional<QByteArray> Render(QGraphicsScene& scene, PlotFormat format, const QString& title,
                                 const QString& description);

} // namespace kvarnel::sim::plot
