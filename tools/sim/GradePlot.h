// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The grade-efficiency charts of the efficiency command, drawn off screen.
#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace kvarnel::sim {

struct GradePlotData {
    QString Subtitle;
    std::vector<double> DiameterUm; ///< one point per Size
    /// Shares (%) of the finished particles caught in zones I, II, III and
    /// the outlet; none where no particle of that Size finished.
    std::array<std::vector<std::optional<double>>, 4> ZoneShare;
    std::vector<double> IdealShare; ///< ideal chamber, hopper I (%)
    std::optional<double> CutSizeUm;
    bool Drained = false; ///< none in flight: the shares are of all particles made
};

inline constexpr int PlotWidth = 1200;
inline constexpr int PlotHeight = 800;

enum class PlotFormat { Png, Svg };

/// Format by the file name's extension (.png or .svg, any case).
std::optional<PlotFormat> PlotFormatFor(const QString& path);

/// The chart as the bytes of a PNG or SVG file, or nothing if it could not
/// be drawn. Uses the running QApplication or, when there is no application
/// object, one of its own on the off-screen platform for the time of the
/// drawing. Throws std::runtime_error when only a QCoreApplication exists.
std::optional<QByteArray> RenderGradePlot(const GradePlotData& data, PlotFormat format);

/// One value of a varied setting: its curve in every zone and the ideal
/// chamber's in hopper I.
struct VaryCurve {
    QString Label;                  ///< the value, as the legend names it
    std::vector<double> DiameterUm; ///< one point per Size
    /// Shares (%) of the finished particles caught in zones I, II, III and
    /// the outlet; none where no particle of that Size finished.
    std::array<std::vector<std::optional<double>>, 4> ZoneShare;
    std::vector<double> IdealShare; ///< ideal chamber, hopper I (%)
    std::optional<double> CutSizeUm;
};

struct VaryPlotData {
    QString Name;     ///< the setting varied
    QString Subtitle; ///< lines apart by '\n'
    std::vector<VaryCurve> Curves;
    bool Drained = false; ///< none in flight: the shares are of all particles made
};

/// One panel per zone (hoppers I to III, the outlet) with every value's
/// curve, each value in its own colour, line style, width and marker, so
/// that equal curves stay visible; the ideal chamber's curve and cut size
/// thin and faint under the model's in hopper I's panel; one legend below
/// the panels. As RenderGradePlot for the rest.
std::optional<QByteArray> RenderVaryPlot(const VaryPlotData& data, PlotFormat format);

} // namespace kvarnel::sim
