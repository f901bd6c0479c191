// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result chart's geometry, worked out once without Qt: the panel, the
// walls, the bars' faces, the value axis and every text, as shapes and
// texts in the chart's pixels, in the order they are painted. The desktop's
// TChart paints them with QPainter; the web page paints the same from
// ChartGeometryJson on a 2-D canvas. The layout depends on how wide the
// texts are, so the caller measures them (QFontMetrics on the desktop, the
// canvas's measureText on the page) and the layout code stays one.
//
// Coordinates are whole pixels of the chart, x to the right and y down, as
// QPainter takes them without antialiasing: a line or an outline covers the
// pixels it passes through, both ends included; a fill covers the pixels
// whose centres lie inside (a canvas strokes at +0.5 to the same effect).
#include "ModelState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvarnel {

/// A colour of the painting, 16 bits a channel as Qt keeps colours (an
/// 8-bit value v is v × 257), so that the shades worked out here paint
/// exactly as the desktop's own: its gradients interpolate in 16 bits.
struct ChartRgb {
    std::uint16_t R = 0;
    std::uint16_t G = 0;
    std::uint16_t B = 0;
    bool operator==(const ChartRgb&) const = default;
};

/// The colour of 8-bit channels.
constexpr ChartRgb ChartRgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return ChartRgb{static_cast<std::uint16_t>(r * 257), static_cast<std::uint16_t>(g * 257),
                    static_cast<std::uint16_t>(b * 257)};
}

/// A channel in 8 bits, rounded as QColor::red() rounds it.
constexpr std::uint8_t ChartChannel8(std::uint16_t v) { return static_cast<std::uint8_t>((v - (v >> 8) + 0x80) >> 8); }

/// The colour of a TColor-style value, 0x00BBGGRR.
constexpr ChartRgb ChartRgbOfTColor(std::uint32_t color)
{
    return ChartRgb8(static_cast<std::uint8_t>(color & 0xFF), static_cast<std::uint8_t>((color >> 8) & 0xFF),
                     static_cast<std::uint8_t>((color >> 16) & 0xFF));
}

/// The colour shaded as the desktop's QColor::darker(factor) shades it: the
/// HSV value divided by factor / 100, through Qt's own 16-bit HSV steps, so
/// that both paintings agree to the unit. A factor below 100 leaves the
/// colour as it is.
ChartRgb ChartDarker(ChartRgb color, int factor);

struct ChartXY {
    int X = 0;
    int Y = 0;
    bool operator==(const ChartXY&) const = default;
};

/// Width × Height pixels from (X, Y), as QRect(x, y, w, h).
struct ChartRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const ChartRect&) const = default;
};

/// One bar of the chart.
struct ChartPoint {
    double X = 0;
    double Y = 0;                     ///< the count; NaN draws no bar
    std::string Label;                ///< UTF-8, under the bar
    std::uint32_t Color = 0x000000FF; ///< the front's foot, TColor-style 0x00BBGGRR
};

/// The chart's three faces: the value and class labels and the titles; the
/// laboratory's notes; the caption.
enum class ChartFont { Label, Note, Caption };
inline constexpr std::size_t ChartFontCount = 3;

/// What a face is: the desktop's font at this pixel size, bold or not.
struct ChartFace {
    int PixelSize = 0;
    bool Bold = false;
};
/// Nine labels share 280 pixels: a small face keeps them apart. The notes
/// are at least as large; the caption stands out in bold.
constexpr ChartFace ChartFaceOf(ChartFont font)
{
    return font == ChartFont::Label ? ChartFace{10, false} : ChartFace{11, font == ChartFont::Caption};
}

struct ChartFontMetrics {
    int Height = 0; ///< a line's height, whole pixels
    int Ascent = 0; ///< from a line's top to its baseline
};

/// The caller's measure of texts, in whole pixels.
struct ChartMeasure {
    std::array<ChartFontMetrics, ChartFontCount> Fonts{}; ///< indexed by ChartFont
    /// How far a UTF-8 text advances the pen in a face.
    std::function<int(ChartFont, const std::string&)> Advance;
};

/// The four colours of the chart's frame, as the desktop's palette gives
/// them; the defaults are the stand's (Qt's own palette).
struct ChartFrameColours {
    ChartRgb Dark = ChartRgb8(0x9f, 0x9f, 0x9f);
    ChartRgb Shadow = ChartRgb8(0x76, 0x76, 0x76);
    ChartRgb Light = ChartRgb8(0xff, 0xff, 0xff);
    ChartRgb Midlight = ChartRgb8(0xca, 0xca, 0xca);
};

/// What the chart shows and at what size.
struct ChartInput {
    int Width = 0; ///< the chart's pixels, frame included
    int Height = 0;
    std::vector<ChartPoint> Points; ///< left to right
    std::string Caption;            ///< above the plot on the right; empty for none
    // What the laboratory writes around the bars; all empty in the demonstration.
    std::vector<std::string> Notes; ///< lines at the top left
    std::string ValueTitle;         ///< along the value axis, reading upwards
    std::string CategoryTitle;      ///< under the class labels
    std::string Footer;             ///< the last line
    ChartFrameColours Frame;
};

/// Where the plot lies.
struct ChartLayout {
    ChartRect Panel;     ///< inside the border and bevels: the gradient
    ChartRect Front;     ///< the front plane of the plot: bars stand on its bottom edge
    int Depth = 0;       ///< the back plane lies Depth pixels right of and above the front one
    double AxisMax = 0;  ///< top of the value axis, at Front's top edge
    double AxisStep = 1; ///< between value axis ticks
    /// The class labels are turned to read upwards, when they would not fit
    /// side by side under the bars.
    bool UprightLabels = false;
    int LabelSpace = 0; ///< below the ticks for the class labels, pixels
};

/// How a shape is filled: not at all, in one colour, or shading linearly
/// from From at FromAt to To at ToAt (and evenly beyond both ends).
struct ChartFill {
    enum class Kind { None, Solid, Gradient };
    Kind Type = Kind::None;
    ChartRgb Color; ///< Solid
    ChartRgb From;  ///< Gradient
    ChartRgb To;
    ChartXY FromAt;
    ChartXY ToAt;
};

/// How a shape is outlined: not at all, or one pixel wide, solid or dotted
/// (a pixel on, two off, from the first point on).
struct ChartStroke {
    enum class Kind { None, Solid, Dotted };
    Kind Type = Kind::None;
    ChartRgb Color;
    /// 0: a hairline; 1: a pen one pixel wide. Both paint one pixel; the
    /// desktop keeps the pen it always had.
    int Width = 0;
};

/// What a shape is part of.
enum class ChartPart { Frame, Panel, BackWall, LeftWall, Floor, Grid, Tick, BarSide, BarTop, BarFront };

struct ChartShape {
    enum class Kind {
        Line,     ///< Points[0] to Points[1]
        Polyline, ///< through Points, open
        Polygon,  ///< Points, closed
        Rect      ///< Box: the fill covers it; an outline runs through its
                  ///< columns X and X + Width, rows Y and Y + Height
    };
    Kind Type = Kind::Line;
    ChartPart Part = ChartPart::Frame;
    std::vector<ChartXY> Points;
    ChartRect Box;
    ChartFill Fill;
    ChartStroke Stroke;
    int Bar = -1; ///< the point's index for a bar's face, else -1
};

enum class ChartTextRole { ValueLabel, CategoryLabel, Caption, Note, ValueTitle, CategoryTitle, Footer };
enum class ChartAlign { Left, Center, Right };

/// One text. It is set in the line box Line: across by Align, its baseline
/// Ascent below Line's top. An upright text reads upwards: its Line lies in
/// a frame whose origin is Pivot and which is turned a quarter turn
/// anticlockwise (chart point = Pivot + (y, -x) of a point (x, y) of the frame).
struct ChartText {
    ChartTextRole Role = ChartTextRole::ValueLabel;
    int Index = -1;   ///< the tick's, point's or note's index, else -1
    std::string Text; ///< UTF-8
    ChartFont Font = ChartFont::Label;
    ChartRgb Color;
    ChartRect Line;
    ChartAlign Align = ChartAlign::Left;
    /// Line is the text's own measured advance and the text starts at its
    /// left edge: the desktop draws it from a pen position on the baseline,
    /// otherwise it aligns the text in Line.
    bool Fitted = false;
    bool Upright = false;
    ChartXY Pivot; ///< the turned frame's origin; (0, 0) when not upright
    ChartRect Box; ///< where the text is written, in the chart's pixels
};

/// A value axis tick: its value and the row of its tick line.
struct ChartTick {
    double Value = 0;
    int Y = 0;
};

/// A bar's front face; Height 0 for a zero count (no faces are painted).
struct ChartBar {
    ChartRect Front;
};

/// Everything painted, in paint order: the shapes, then the texts over them.
struct ChartGeometry {
    int Width = 0;
    int Height = 0;
    ChartLayout Layout;
    std::array<ChartFontMetrics, ChartFontCount> Fonts{}; ///< as measured
    std::vector<ChartPoint> Points;
    std::vector<ChartTick> Ticks; ///< from 0 up
    std::vector<ChartBar> Bars;   ///< one per point
    std::vector<ChartShape> Shapes;
    std::vector<ChartText> Texts;
};

// The walls' colours and the view's depth.
inline constexpr ChartRgb ChartLeftWallColor = ChartRgbOfTColor(0x00FF8000);   ///< red 0, green 128, blue 255
inline constexpr ChartRgb ChartBottomWallColor = ChartRgbOfTColor(0x00FF8080); ///< red 128, green 128, blue 255
inline constexpr int Chart3DPercent = 15; ///< depth of the view, per cent of the plot's smaller side

/// Lays the chart out. Points are drawn in the order given.
ChartGeometry MakeChartGeometry(const ChartInput& input, const ChartMeasure& measure);

/// A value axis label: the value rounded to a whole number, "12".
std::string ChartValueLabel(double value);

/// The geometry as JSON for the web page (UTF-8, one line). Its format is
/// described in ChartGeometry.cpp above the writer.
std::string ChartGeometryJson(const ChartGeometry& geometry);

// ---- The charts' points ------------------------------------------------------

/// One zone's size classes from SizeHistogram (zone 1..3 hopper I..III, 4 the
/// outlet, clamped into that range), as many as SizeRange gives: "<4", "4",
/// … "32", red. The demonstration charts zone 1 at a run's end.
std::vector<ChartPoint> SizeClassPoints(int zone = 1);
/// The same from a saved row of size classes and the size range of its run;
/// `micrometres` labels the classes by diameter in µm: "<160", "160", ….
std::vector<ChartPoint> SizeClassPoints(const std::uint16_t (&row)[SizeClasses], std::uint8_t sizeRange,
                                        bool micrometres = false);
/// The laboratory's classes: a point for every diameter a run of this size
/// range makes, 80 µm up to the largest, labelled in µm, from a row of
/// counts by Size (SizeCaught's). Particles of Size 0 have no bar.
std::vector<ChartPoint> DiameterPoints(const std::uint32_t (&row)[SizeSlots], std::uint8_t sizeRange);

/// A zone's share of a run's counted particles, per cent: by number and by
/// mass (Size³). Particles of zero diameter weigh nothing and have no
/// class, so they count in no share.
struct ZoneShare {
    double NumberPct = 0;
    double MassPct = 0;
};
/// Zone 1..4's share among the particles caught in `caught` (SizeCaught's
/// rows); none when nothing was counted.
std::optional<ZoneShare> CountedShare(const std::uint32_t (&caught)[ZoneCount + 1][SizeSlots], int zone);

} // namespace kvarnel
