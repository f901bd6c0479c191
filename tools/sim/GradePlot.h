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
    /// Shares (%) caught in zones I, II, III and the outlet; none where no
    /// particle of that Size was made.
    std::array<std::vector<std::optional<double>>, 4> ZoneShare;
    std::vector<double> IdealShare; ///< ideal chamber, hopper I (%)
    std::optional<double> CutSizeUm;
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

/// One value of a varied setting: its hopper I curve and the ideal chamber's.
struct VaryCurve {
    QString Label;                  ///< the value, as the legend names it
    std::vector<double> DiameterUm; ///< one point per Size
    /// Share (%) caught in hopper I; none where no particle of that Size was
    /// made.
    std::vector<std::optional<double>> HopperOneShare;
    std::vector<double> IdealShare; ///< ideal chamber, hopper I (%)
    std::optional<double> CutSizeUm;
};

struct VaryPlotData {
    QString Name;     ///< the setting varied
    QString Subtitle; ///< lines apart by '\n'
    std::vector<VaryCurve> Curves;
};

/// The hopper I curves of every value in one chart, each value in its own
/// colour: the model's solid, the ideal chamber's dashed, its cut size
/// dotted. As RenderGradePlot for the rest.
std::optional<QByteArray> RenderVaryPlot(const VaryPlotData& data, PlotFormat format);

} // namespace kvarnel::sim
