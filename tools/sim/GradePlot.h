#pragma once
// The grade-efficiency chart of the efficiency command, drawn off screen.
#include <QIODevice>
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

/// Draws the chart into `device` (open for writing). Uses the running
/// QApplication or, when there is no application object, one of its own for
/// the time of the drawing. Throws std::runtime_error when only a
/// QCoreApplication exists. Returns false if the image could not be written.
bool RenderGradePlot(const GradePlotData& data, PlotFormat format, QIODevice& device);

} // namespace kvarnel::sim
