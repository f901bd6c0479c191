// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartGeometry.h"

#include "SettlingLaw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace kvarnel {

namespace {

// The colour given to every chart point built below, passed through ChartRgbOfTColor wherever a
// point's colour is drawn or written out.
constexpr std::uint32_t clRed = 0x000000FF;
constexpr ChartRgb Black = ChartRgb8(0, 0, 0);
constexpr ChartRgb White = ChartRgb8(255, 255, 255);
constexpr ChartRgb PanelBottom = ChartRgb8(255, 255, 255);
constexpr ChartRgb PanelTop = ChartRgb8(0, 255, 255);
constexpr ChartRgb GridColor = ChartRgb8(128, 128, 128);
constexpr ChartRgb CaptionColor = ChartRgb8(0, 0, 128);
constexpr ChartRgb FooterColor = ChartRgb8(160, 0, 0);

// BorderWidth plus two bevels make the four one-pixel frame lines that Frame draws, and Layout
// insets the panel by exactly that sum, 4 pixels.
constexpr int BevelWidth = 1;
constexpr int BorderWidth = 2; ///< a single border is a sunken edge two pixels wide
constexpr int TickLength = 3;
constexpr int LabelGap = 2;
// The share of each point's slot that its bar's front face takes: a 100-pixel slot gets a 70-pixel
// bar centred in it.
constexpr double BarWidthPercent = 70;
// The largest number of steps the value axis is split into, however tall the plot is.
constexpr int MaxAxisIntervals = 5;
constexpr int SideShade = 140; ///< the bars' side faces, as QColor::darker takes it
constexpr int TopShade = 118;  ///< the bars' top faces

// The last column and row inside r, so a rectangle at X 4 and 392 wide has its right edge at 395.
int Right(const ChartRect& r) { return r.X + r.Width - 1; }
int Bottom(const ChartRect& r) { return r.Y + r.Height - 1; }

/// A whole-number step of 1, 2 or 5 times a power of ten, the smallest that
/// keeps the ticks `spacing` pixels apart on an axis `pixels` long, and the
/// axis top that leaves a little headroom above `top`.
void ScaleAxis(double top, int pixels, int spacing, double& axisMax, double& step)
{
    // Aims about 10% above the highest value, and never below 4, so an empty or all-zero chart
    // still gets an axis from 0 to 4.
    const double target = std::max(4.0, std::ceil(top * 1.1));
    // Allows as many steps as fit at `spacing` pixels each, from 1 to MaxAxisIntervals; a spacing
    // under 1 counts as 1, so there is never a division by zero.
    const int intervals = std::clamp(pixels / std::max(1, spacing), 1, MaxAxisIntervals);
    // Tries 1, 2, 5, 10, 20, 50… and keeps the first step whose rounded-up top needs no more than
    // the allowed intervals. For top 37 with 200 pixels and spacing 30: target 41 and 5 intervals;
    // steps 1, 2 and 5 need 41, 21 and 9, so step 10 with axisMax 50 wins.
    for (double decade = 1; decade < 1e300; decade *= 10) {
        for (const double m : {1.0, 2.0, 5.0}) {
            step = m * decade;
            axisMax = step * std::ceil(target / step);
            if (axisMax / step <= intervals)
                return;
        }
    }
    // Reached only if no decade below 1e300 fits; the axis then has a single interval the height
    // of the target.
    axisMax = step = target;
}

// ---- Qt's colour arithmetic, in its own 16-bit steps -------------------------
// QColor converts between RGB and HSV in single precision and keeps 16 bits
// a channel; the same operations in the same order give the same units.

constexpr float Full = 65535.f;

// Adds a half and truncates toward zero, which rounds half up only for non-negative values. Every
// caller here passes a value of 0 or more.
int RoundHalfUp(float v) { return static_cast<int>(v + 0.5f); } // v >= 0 here
// A relative comparison: the difference must be within one hundred-thousandth of the smaller
// magnitude. If either side is zero, only an exact match passes.
bool FuzzyEqual(float a, float b) { return std::fabs(a - b) * 100000.f <= std::min(std::fabs(a), std::fabs(b)); }

// A colour in the same integer units the conversions below produce: hue in hundredths of a degree,
// saturation and value on the 0–65535 scale of a 16-bit channel.
struct Hsv16 {
    int Hue = -1; ///< hundredths of a degree; -1 for none (a grey)
    int Saturation = 0;
    int Value = 0;
};

Hsv16 ToHsv(ChartRgb c)
{
    // Channels are 16-bit here, so dividing by 65535 gives each one as a fraction from 0 to 1.
    const float r = c.R / Full, g = c.G / Full, b = c.B / Full;
    const float high = std::max({r, g, b}), low = std::min({r, g, b});
    const float delta = high - low;
    Hsv16 hsv;
    hsv.Value = RoundHalfUp(high * Full);
    // A grey has no hue or saturation; only its value is kept, so the hue stays -1 and the
    // saturation 0.
    if (std::fabs(delta) <= 0.00001f)
        return hsv;
    hsv.Saturation = RoundHalfUp((delta / high) * Full);
    float hue = 0;
    // The sector comes from whichever channel is highest. Pure cyan (0, 65535, 65535) fails the
    // red test, matches green, and gives hue 2 + (1 − 0) / 1 = 3; times 60 that is 180°, stored as
    // 18000.
    if (FuzzyEqual(r, high))
        hue = (g - b) / delta;
    else if (FuzzyEqual(g, high))
        hue = 2.0f + (b - r) / delta;
    else
        hue = 4.0f + (r - g) / delta;
    hue *= 60.0f;
    if (hue < 0.0f)
        hue += 360.0f;
    // Rounding can give 36000 for a hue just under 360°. ToRgb reads 36000 as 0.
    hsv.Hue = RoundHalfUp(hue * 100.0f);
    return hsv;
}

ChartRgb ToRgb(const Hsv16& hsv)
{
    // A grey, or a colour with no hue, gives its value on all three channels.
    if (hsv.Saturation == 0 || hsv.Hue < 0) {
        const auto v = static_cast<std::uint16_t>(hsv.Value);
        return {v, v, v};
    }
    const float h = hsv.Hue == 36000 ? 0.0f : static_cast<float>(hsv.Hue) / 6000.0f;
    const float s = static_cast<float>(hsv.Saturation) / Full;
    const float v = static_cast<float>(hsv.Value) / Full;
    // h lies in [0, 6). Its whole part picks one of the six 60° sectors and f is how far into that
    // sector the hue falls. Sector 0 takes the starting values (v, t, p) through the default case.
    const int sector = static_cast<int>(h);
    const float f = h - static_cast<float>(sector);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - (s * f));
    const float t = v * (1.0f - (s * (1.0f - f)));
    float r = v, g = t, b = p;
    switch (sector) {
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    case 5:
        r = v, g = p, b = q;
        break;
    default:
        break;
    }
    // Rounds each fraction back to a 16-bit channel.
    auto unit = [](float x) { return static_cast<std::uint16_t>(RoundHalfUp(x * Full)); };
    return {unit(r), unit(g), unit(b)};
}

// ---- Building the shapes and texts -------------------------------------------

ChartStroke Pen(ChartRgb colour, int width = 0, ChartStroke::Kind kind = ChartStroke::Kind::Solid)
{
    ChartStroke s;
    s.Type = kind;
    s.Color = colour;
    s.Width = width;
    return s;
}

ChartFill Solid(ChartRgb colour)
{
    ChartFill f;
    f.Type = ChartFill::Kind::Solid;
    f.Color = colour;
    return f;
}

/// `bottom` at row y1 shading to `top` at row y0.
ChartFill VerticalGradient(int y0, int y1, ChartRgb top, ChartRgb bottom)
{
    // Starts at the bottom row and ends at the top row. A panel from row 4 to row 295 runs from
    // `bottom` at (0, 295) to `top` at (0, 4).
    ChartFill f;
    f.Type = ChartFill::Kind::Gradient;
    f.From = bottom;
    f.FromAt = {0, y1};
    f.To = top;
    f.ToAt = {0, y0};
    return f;
}

// Builds one ChartGeometry. Make settles the layout and the front plane's edges first, then
// appends frame, walls, axis, bars and texts to g_ in paint order. The drawing methods read those
// edges and g_.Bars, so they must run after that setup. g_ is moved out at the end, so each
// Builder makes one chart.
class Builder {
public:
    Builder(const ChartInput& input, const ChartMeasure& measure) : in_(input), m_(measure) {}
    ChartGeometry Make();

private:
    int Height(ChartFont f) const { return m_.Fonts[static_cast<std::size_t>(f)].Height; }
    int Ascent(ChartFont f) const { return m_.Fonts[static_cast<std::size_t>(f)].Ascent; }
    // With no Advance function, every text measures 0 pixels wide.
    int Advance(ChartFont f, const std::string& text) const { return m_.Advance ? m_.Advance(f, text) : 0; }
    ChartLayout Layout() const;
    ChartRect BarFront(std::size_t i) const;
    ChartShape& Add(ChartShape::Kind kind, ChartPart part, std::vector<ChartXY> points = {});
    void FrameLine(const ChartRect& r, ChartRgb topLeft, ChartRgb bottomRight);
    void Frame();
    void Walls();
    void ValueAxis();
    void Bars();
    void Texts();
    ChartText& Text(ChartTextRole role, int index, const std::string& text, ChartFont font, ChartRgb colour);

    // Both are references: the input and the measure must outlive the Builder.
    const ChartInput& in_;
    const ChartMeasure& m_;
    ChartGeometry g_;
    ChartLayout l_;
    // The front plane's left, right, top and bottom edges and the chart's depth, copied from l_ in
    // Make. fr_ and fb_ are X + Width and Y + Height, one past the plane's last column and row.
    int fl_ = 0, fr_ = 0, ft_ = 0, fb_ = 0, d_ = 0;
};

ChartLayout Builder::Layout() const
{
    ChartLayout l;
    // Insets the panel by the four frame lines. A 400 × 300 chart gets the panel {4, 4, 392, 292}.
    const int frame = BorderWidth + 2 * BevelWidth;
    l.Panel = {frame, frame, in_.Width - 2 * frame, in_.Height - 2 * frame};
    const int h = Height(ChartFont::Label);
    const int captionSpace = in_.Caption.empty() ? 0 : Height(ChartFont::Caption);
    const int notesSpace = static_cast<int>(in_.Notes.size()) * Height(ChartFont::Note);
    // The plot starts below whichever is tallest: the caption line, the stacked notes, or half a
    // label height. A gap follows it.
    const int top = l.Panel.Y + std::max({captionSpace, notesSpace, h / 2}) + LabelGap;
    // One label line for each of the category title and the footer that is present.
    const int below = (in_.CategoryTitle.empty() ? 0 : h) + (in_.Footer.empty() ? 0 : h);
    // For a panel whose last column is 395, the plot's right edge is 393.
    const int right = Right(l.Panel) + 1 - LabelGap - 1;
    const int titleSpace = in_.ValueTitle.empty() ? 0 : h;

    double highest = 0;
    int widestLabel = 0;
    // NaN and infinite values are skipped, and anything huge is capped at 1e300. Negative values
    // leave highest at 0, so the axis always starts from 0.
    for (const ChartPoint& p : in_.Points) {
        if (std::isfinite(p.Y))
            highest = std::max(highest, std::min(p.Y, 1e300));
        widestLabel = std::max(widestLabel, Advance(ChartFont::Label, p.Label));
    }
    l.LabelSpace = h;
    // Below the plot go, in order, the category labels, a tick, a gap, and the title and footer
    // lines.
    int bottom = Bottom(l.Panel) + 1 - l.LabelSpace - TickLength - LabelGap - below;

    // The value labels' width decides where the plot starts, and the plot's
    // size decides the depth and so the axis: settle it in two rounds. Class
    // labels too wide for their slot are turned upright in the second.
    int labelWidth = Advance(ChartFont::Label, "0");
    // Round 0 guesses the value labels' width from "0". Round 1 uses the widest label on round 0's
    // axis, and the upright category labels' space if round 0 chose them. The label width measured
    // in round 1 is not used afterwards.
    for (int round = 0; round < 2; ++round) {
        const int left = l.Panel.X + titleSpace + LabelGap + labelWidth + LabelGap + TickLength;
        const int width = right - left, height = bottom - top;
        // The depth is Chart3DPercent percent of the plot's smaller side. The front plane sits
        // that far below the top and stops that far short of the right, leaving room for the
        // receding walls.
        l.Depth = static_cast<int>(std::lrint(Chart3DPercent / 100.0 * std::min(width, height)));
        l.Front = {left, top + l.Depth, width - l.Depth, height - l.Depth};
        ScaleAxis(highest, l.Front.Height, 2 * h, l.AxisMax, l.AxisStep);
        labelWidth = 0;
        for (double v = 0; v <= l.AxisMax; v += l.AxisStep)
            labelWidth = std::max(labelWidth, Advance(ChartFont::Label, ChartValueLabel(v)));
        const auto count = static_cast<int>(in_.Points.size());
        // Labels turn upright when the widest one exceeds a slot less the gap. Six points on a
        // 300-pixel front give 50-pixel slots, so a 55-pixel label is too wide for the 48
        // available. Only round 0 can make this choice.
        if (round == 0 && count > 0 && widestLabel > l.Front.Width / count - LabelGap) {
            l.UprightLabels = true;
            l.LabelSpace = widestLabel;
            bottom = Bottom(l.Panel) + 1 - l.LabelSpace - TickLength - LabelGap - below;
        }
    }
    return l;
}

ChartRect Builder::BarFront(std::size_t i) const
{
    const ChartPoint& point = in_.Points[i];
    // Each point gets an equal slot of the front plane's width. BarFront is only called with at
    // least one point, so the division is defined.
    const double slot = static_cast<double>(l_.Front.Width) / static_cast<double>(in_.Points.size());
    const double barWidth = slot * BarWidthPercent / 100;
    // The bar is centred in its slot. With 100-pixel slots, bar 1 spans X + lrint(100 + 15) to X +
    // lrint(100 + 85), which is 115 to 185.
    const int x0 = l_.Front.X + static_cast<int>(std::lrint(slot * static_cast<double>(i) + (slot - barWidth) / 2));
    const int x1 = l_.Front.X + static_cast<int>(std::lrint(slot * static_cast<double>(i) + (slot + barWidth) / 2));
    const double value = std::isnan(point.Y) ? 0.0 : point.Y;
    // A NaN counts as 0. Negative values give height 0, and values above the axis top are held at
    // its full height.
    const double share = std::clamp(value / l_.AxisMax, 0.0, 1.0);
    const int height = static_cast<int>(std::lrint(share * l_.Front.Height));
    // The bar stands on fb_, so it fills the rows from fb_ − height to fb_ − 1.
    return {x0, fb_ - height, x1 - x0, height};
}

ChartShape& Builder::Add(ChartShape::Kind kind, ChartPart part, std::vector<ChartXY> points)
{
    // The returned reference points into g_.Shapes, and the next Add may move the vector. Callers
    // finish setting a shape before adding the next one.
    ChartShape& s = g_.Shapes.emplace_back();
    s.Type = kind;
    s.Part = part;
    s.Points = std::move(points);
    return s;
}

/// A two-colour frame line of width 1 around r: `topLeft` on the top and
/// left edges, `bottomRight` on the others.
void Builder::FrameLine(const ChartRect& r, ChartRgb topLeft, ChartRgb bottomRight)
{
    const int left = r.X, top = r.Y, right = Right(r), bottom = Bottom(r);
    // The left edge is drawn upward and the top edge rightward in `topLeft`. The right and bottom
    // edges start one pixel further in, so the top-right and bottom-left corners keep `topLeft`.
    Add(ChartShape::Kind::Line, ChartPart::Frame, {{left, bottom}, {left, top}}).Stroke = Pen(topLeft, 1);
    Add(ChartShape::Kind::Line, ChartPart::Frame, {{left, top}, {right, top}}).Stroke = Pen(topLeft, 1);
    Add(ChartShape::Kind::Line, ChartPart::Frame, {{right, top + 1}, {right, bottom}}).Stroke = Pen(bottomRight, 1);
    Add(ChartShape::Kind::Line, ChartPart::Frame, {{left + 1, bottom}, {right, bottom}}).Stroke = Pen(bottomRight, 1);
}

void Builder::Frame()
{
    // Single border (a sunken edge), raised outer bevel, lowered inner bevel,
    // in their normal colours: the chart takes no input, but a panel that is
    // unavailable keeps its bevels, and washed-out ones vanish on the monitor.
    const ChartFrameColours& c = in_.Frame;
    // Each inset moves r one pixel inward on every side. The four lines cover the outer four
    // pixels that Layout left around the panel.
    ChartRect r{0, 0, in_.Width, in_.Height};
    auto inset = [&r] { r = {r.X + 1, r.Y + 1, r.Width - 2, r.Height - 2}; };
    FrameLine(r, c.Dark, c.Light);
    inset();
    FrameLine(r, c.Shadow, c.Midlight);
    inset();
    FrameLine(r, c.Light, c.Dark);
    inset();
    FrameLine(r, c.Dark, c.Light);

    ChartShape& panel = Add(ChartShape::Kind::Rect, ChartPart::Panel);
    panel.Box = l_.Panel;
    // The panel shades from PanelTop on its first row to PanelBottom on its last.
    panel.Fill = VerticalGradient(l_.Panel.Y, Bottom(l_.Panel), PanelTop, PanelBottom);
}

void Builder::Walls()
{
    const int d = d_, fl = fl_, fr = fr_, ft = ft_, fb = fb_;
    // The back wall is clear, so only its outline; then left wall and floor.
    ChartShape& back = Add(ChartShape::Kind::Rect, ChartPart::BackWall);
    // The back wall is the front plane moved d right and d up. It gets a stroke and no fill.
    back.Box = {fl + d, ft - d, fr - fl, fb - ft};
    back.Stroke = Pen(Black);
    ChartShape& left =
        Add(ChartShape::Kind::Polygon, ChartPart::LeftWall, {{fl, ft}, {fl + d, ft - d}, {fl + d, fb - d}, {fl, fb}});
    left.Fill = Solid(ChartLeftWallColor);
    left.Stroke = Pen(Black);
    ChartShape& floor =
        Add(ChartShape::Kind::Polygon, ChartPart::Floor, {{fl, fb}, {fl + d, fb - d}, {fr + d, fb - d}, {fr, fb}});
    floor.Fill = Solid(ChartBottomWallColor);
    floor.Stroke = Pen(Black);
}

void Builder::ValueAxis()
{
    // Grid across the left and back walls, ticks and labels in front.
    const int d = d_, fl = fl_, fr = fr_, ft = ft_, fb = fb_;
    const int h = Height(ChartFont::Label);
    int index = 0;
    // One tick per step from 0 to AxisMax; index numbers the value labels in order. Because the
    // step divides AxisMax evenly, the last tick is the axis top.
    for (double v = 0; v <= l_.AxisMax; v += l_.AxisStep, ++index) {
        // Maps a value onto the front plane's height, with 0 on fb and AxisMax on ft. With fb 250,
        // ft 50 and AxisMax 50, the value 10 lands on row 210.
        const int y = fb - static_cast<int>(std::lrint(v / l_.AxisMax * (fb - ft)));
        g_.Ticks.push_back({v, y});
        // The walls' top edges are the grid line of the axis' top: a dotted
        // line there would break the back wall's solid outline.
        if (v > 0 && y != ft)
            Add(ChartShape::Kind::Polyline, ChartPart::Grid, {{fl, y}, {fl + d, y - d}, {fr + d, y - d}}).Stroke =
                Pen(GridColor, 0, ChartStroke::Kind::Dotted);
        // The tick ends one pixel left of the front plane's left edge.
        Add(ChartShape::Kind::Line, ChartPart::Tick, {{fl - TickLength, y}, {fl - 1, y}}).Stroke = Pen(Black);
        const std::string label = ChartValueLabel(v);
        const int width = Advance(ChartFont::Label, label);
        ChartText& t = Text(ChartTextRole::ValueLabel, index, label, ChartFont::Label, Black);
        // Right-aligned so the label ends TickLength + LabelGap left of the plane, and vertically
        // centred on the tick's row.
        t.Line = {fl - TickLength - LabelGap - width, y - h / 2, width, h};
        t.Align = ChartAlign::Right;
        t.Fitted = true;
        t.Box = t.Line;
    }
}

void Builder::Bars()
{
    // Left to right: each bar hides the back of the one before. A bar of
    // height zero leaves the floor as it is.
    const int d = d_, fb = fb_;
    for (std::size_t i = 0; i < in_.Points.size(); ++i) {
        // Uses the fronts Make computed with BarFront, so the shapes and the exported bar
        // rectangles agree.
        const ChartRect bar = g_.Bars[i].Front;
        if (bar.Height <= 0)
            continue;
        // x1 is one past the bar's last column, and the side face starts there.
        const int x0 = bar.X, x1 = bar.X + bar.Width, y0 = bar.Y;
        const ChartRgb colour = ChartRgbOfTColor(in_.Points[i].Color);
        const int index = static_cast<int>(i);
        ChartShape& side = Add(ChartShape::Kind::Polygon, ChartPart::BarSide,
                               {{x1, y0}, {x1 + d, y0 - d}, {x1 + d, fb - d}, {x1, fb}});
        // The side face shades from darkened white at the bar's top to the darkened point colour
        // at the floor. Each face's gradient spans rows y0 to fb.
        side.Fill = VerticalGradient(y0, fb, ChartDarker(White, SideShade), ChartDarker(colour, SideShade));
        side.Stroke = Pen(Black);
        side.Bar = index;
        ChartShape& top =
            Add(ChartShape::Kind::Polygon, ChartPart::BarTop, {{x0, y0}, {x0 + d, y0 - d}, {x1 + d, y0 - d}, {x1, y0}});
        // Darkening white by a factor f gives a grey with value 65535 × 100 / f. TopShade 118
        // therefore gives a lighter grey than SideShade 140.
        top.Fill = Solid(ChartDarker(White, TopShade));
        top.Stroke = Pen(Black);
        top.Bar = index;
        // The front face is added last for each bar, so it is painted over that bar's side and
        // top.
        ChartShape& front = Add(ChartShape::Kind::Rect, ChartPart::BarFront);
        front.Box = {x0, y0, x1 - x0, fb - y0};
        front.Fill = VerticalGradient(y0, fb, White, colour);
        front.Stroke = Pen(Black);
        front.Bar = index;
    }
}

ChartText& Builder::Text(ChartTextRole role, int index, const std::string& text, ChartFont font, ChartRgb colour)
{
    ChartText& t = g_.Texts.emplace_back();
    t.Role = role;
    t.Index = index;
    t.Text = text;
    t.Font = font;
    t.Color = colour;
    return t;
}

void Builder::Texts()
{
    const int h = Height(ChartFont::Label);
    // Category labels start below the tick and gap under the front plane's bottom edge.
    const int labelsTop = fb_ + TickLength + LabelGap;
    if (!in_.Caption.empty()) {
        // At the top right, over the notes' line.
        const int width = Advance(ChartFont::Caption, in_.Caption);
        ChartText& t = Text(ChartTextRole::Caption, -1, in_.Caption, ChartFont::Caption, CaptionColor);
        // Ends LabelGap pixels inside the panel's right edge, on the panel's first row.
        t.Line = {Right(l_.Panel) - LabelGap - width, l_.Panel.Y, width, Height(ChartFont::Caption)};
        t.Align = ChartAlign::Right;
        t.Box = t.Line;
    }
    // Under the bars' fronts; upright ones read from the bottom up, ending
    // at the tick.
    for (std::size_t i = 0; i < in_.Points.size(); ++i) {
        const ChartRect bar = g_.Bars[i].Front;
        const std::string& label = in_.Points[i].Label;
        const int width = Advance(ChartFont::Label, label);
        const int centre = bar.X + bar.Width / 2;
        ChartText& t = Text(ChartTextRole::CategoryLabel, static_cast<int>(i), label, ChartFont::Label, Black);
        t.Fitted = true;
        if (l_.UprightLabels) {
            // The upright box is one label height wide and as tall as the text is long, hanging
            // down from labelsTop.
            t.Box = {centre - h / 2, labelsTop, h, width};
            t.Upright = true;
            // Turned a quarter anticlockwise, the text's baseline runs up through the pivot and
            // its ascent extends to the left. The pivot therefore sits Ascent pixels right of the
            // box's left edge and at the box's bottom.
            t.Pivot = {t.Box.X + Ascent(ChartFont::Label), t.Box.Y + t.Box.Height};
            // In the turned frame the line starts at the pivot. AppendText places the baseline at
            // Line.Y + Ascent = 0, exactly on the pivot.
            t.Line = {0, -Ascent(ChartFont::Label), width, h};
            t.Align = ChartAlign::Left;
        } else {
            t.Box = {centre - width / 2, labelsTop, width, h};
            t.Line = t.Box;
            t.Align = ChartAlign::Center;
        }
    }
    const int noteHeight = Height(ChartFont::Note);
    for (std::size_t i = 0; i < in_.Notes.size(); ++i) {
        ChartText& t = Text(ChartTextRole::Note, static_cast<int>(i), in_.Notes[i], ChartFont::Note, CaptionColor);
        // Notes stack downward from the panel's top-left corner, one note height each. Layout
        // reserved this space as notesSpace.
        t.Line = {l_.Panel.X + LabelGap, l_.Panel.Y + static_cast<int>(i) * noteHeight,
                  Advance(ChartFont::Note, in_.Notes[i]), noteHeight};
        t.Box = t.Line;
    }
    const int underLabels = labelsTop + l_.LabelSpace;
    if (!in_.CategoryTitle.empty()) {
        const int width = Advance(ChartFont::Label, in_.CategoryTitle);
        // Centred between the front plane's left edge and the back wall's right edge.
        const int centre = l_.Front.X + (l_.Front.Width + l_.Depth) / 2;
        ChartText& t = Text(ChartTextRole::CategoryTitle, -1, in_.CategoryTitle, ChartFont::Label, Black);
        t.Line = {centre - width / 2, underLabels, width, h};
        t.Align = ChartAlign::Center;
        t.Box = t.Line;
    }
    if (!in_.Footer.empty()) {
        // The footer goes under the category title when there is one, otherwise straight under the
        // labels.
        const int line = underLabels + (in_.CategoryTitle.empty() ? 0 : h);
        const int width = Advance(ChartFont::Label, in_.Footer);
        ChartText& t = Text(ChartTextRole::Footer, -1, in_.Footer, ChartFont::Label, FooterColor);
        t.Line = {l_.Panel.X + (l_.Panel.Width - width) / 2, line, width, h};
        t.Align = ChartAlign::Center;
        t.Box = t.Line;
    }
    if (!in_.ValueTitle.empty()) {
        // Read from the bottom up, beside the value labels, centred on the
        // front plane's height.
        const int width = Advance(ChartFont::Label, in_.ValueTitle);
        const int centre = l_.Front.Y + l_.Front.Height / 2;
        ChartText& t = Text(ChartTextRole::ValueTitle, -1, in_.ValueTitle, ChartFont::Label, Black);
        t.Upright = true;
        // The pivot sits half a label height right of the panel's inset edge, level with the
        // middle of the front plane.
        t.Pivot = {l_.Panel.X + LabelGap + h / 2, centre};
        // Centre-aligned, the turned text's anchor x is Line.X + Line.Width / 2 = 0, so it is
        // centred on the pivot. It is allowed twice the plane's height to either side.
        t.Line = {-l_.Front.Height, -h / 2, 2 * l_.Front.Height, h};
        t.Align = ChartAlign::Center;
        // The box is the text's unturned extent: h wide and as tall as the text is long, centred
        // on the same row.
        t.Box = {l_.Panel.X + LabelGap, centre - width / 2, h, width};
    }
}

ChartGeometry Builder::Make()
{
    g_.Width = in_.Width;
    g_.Height = in_.Height;
    g_.Fonts = m_.Fonts;
    g_.Points = in_.Points;
    // The layout must be settled before the edges below are read. The bars' fronts must exist
    // before Bars and Texts read g_.Bars.
    l_ = Layout();
    g_.Layout = l_;
    d_ = l_.Depth;
    fl_ = l_.Front.X;
    fr_ = l_.Front.X + l_.Front.Width;
    ft_ = l_.Front.Y;
    fb_ = l_.Front.Y + l_.Front.Height;
    for (std::size_t i = 0; i < in_.Points.size(); ++i)
        g_.Bars.push_back({BarFront(i)});
    // The calls run in paint order: frame and panel, walls, grid and ticks, bars, and then texts
    // over all of them.
    Frame();
    Walls();
    ValueAxis();
    Bars();
    Texts();
    // g_ is moved out, so calling Make a second time would start from an emptied geometry.
    return std::move(g_);
}

// ---- JSON --------------------------------------------------------------------

/// Valid UTF-8 passes through; quotes, backslashes and control characters
/// are escaped, and so are U+2028 and U+2029, which end a line in a script;
/// a byte that does not belong to a well-formed sequence becomes U+FFFD.
void AppendString(std::string& out, const std::string& text)
{
    // Each byte below 0x80 is escaped or copied as is. Each lead byte opens a sequence that is
    // copied whole only if it is well formed.
    out += '"';
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must lie
        // in, which rules out overlong forms, surrogates and code points
        // above U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        // The lead byte fixes the sequence length, and the second byte's range excludes malformed
        // forms. An E0 lead needs A0 or above (no overlong forms), an ED lead needs at most 9F (no
        // surrogates), an F0 lead needs 90 or above, and an F4 lead needs at most 8F (nothing past
        // U+10FFFF). C0, C1 and F5–FF leave the length at 0.
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        // The bounds test comes first, so a sequence cut short at the end of the text is never
        // read past the buffer.
        bool whole = length > 0 && i + length <= n && s[i + 1] >= low && s[i + 1] <= high;
        for (std::size_t k = 2; whole && k < length; ++k)
            whole = s[i + k] >= 0x80 && s[i + k] <= 0xBF;
        // Only the lead byte is replaced, and scanning resumes at the next byte. A truncated E2 80
        // therefore yields two U+FFFD, one for each byte.
        if (!whole) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        // U+2028 and U+2029 are the three-byte sequences E2 80 A8 and E2 80 A9.
        if (length == 3 && c == 0xE2 && s[i + 1] == 0x80 && (s[i + 2] == 0xA8 || s[i + 2] == 0xA9))
            out += s[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
        else
            out.append(text, i, length);
        i += length;
    }
    out += '"';
}

/// The shortest decimal that reads back as the same double, whatever the
/// process's locale; null for what JSON cannot hold.
void AppendNumber(std::string& out, double v)
{
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Tries precisions 15, 16 and 17 in turn and keeps the first whose text reads back equal. 0.1
    // stops at 15 as "0.1". Precision 17 is written whatever it reads back as.
    for (int precision = 15;; ++precision) {
        std::ostringstream s;
        // The classic locale keeps the decimal point a '.', and keeps group separators out of the
        // text, in both directions.
        s.imbue(std::locale::classic());
        s.precision(precision);
        s << v;
        std::istringstream back(s.str());
        back.imbue(std::locale::classic());
        double read = 0;
        back >> read;
        if (read == v || precision >= 17) {
            out += s.str();
            return;
        }
    }
}

void AppendInt(std::string& out, int v) { out += std::to_string(v); }

void AppendColour(std::string& out, ChartRgb c)
{
    // "\"#rrggbb\"" is nine characters, so the buffer of 10 fits it with the terminator. Each
    // 16-bit channel is written as ChartChannel8 returns it.
    char buffer[10];
    std::snprintf(buffer, sizeof buffer, "\"#%02x%02x%02x\"", static_cast<unsigned>(ChartChannel8(c.R)),
                  static_cast<unsigned>(ChartChannel8(c.G)), static_cast<unsigned>(ChartChannel8(c.B)));
    out += buffer;
}

void AppendXY(std::string& out, ChartXY p)
{
    out += '[';
    AppendInt(out, p.X);
    out += ',';
    AppendInt(out, p.Y);
    out += ']';
}

void AppendRect(std::string& out, const ChartRect& r)
{
    out += '[';
    AppendInt(out, r.X);
    out += ',';
    AppendInt(out, r.Y);
    out += ',';
    AppendInt(out, r.Width);
    out += ',';
    AppendInt(out, r.Height);
    out += ']';
}

const char* Bool(bool v) { return v ? "true" : "false"; }

const char* FontName(ChartFont f)
{
    switch (f) {
    case ChartFont::Note:
        return "note";
    case ChartFont::Caption:
        return "caption";
    case ChartFont::Label:
        // Label and any unlisted font are both written as "label".
        break;
    }
    return "label";
}

const char* PartName(ChartPart p)
{
    switch (p) {
    case ChartPart::Frame:
        return "frame";
    case ChartPart::Panel:
        return "panel";
    case ChartPart::BackWall:
        return "backWall";
    case ChartPart::LeftWall:
        return "leftWall";
    case ChartPart::Floor:
        return "floor";
    case ChartPart::Grid:
        return "grid";
    case ChartPart::Tick:
        return "tick";
    case ChartPart::BarSide:
        return "barSide";
    case ChartPart::BarTop:
        return "barTop";
    case ChartPart::BarFront:
        return "barFront";
    }
    // An enumerator outside the listed ones gives an empty name.
    return "";
}

const char* KindName(ChartShape::Kind k)
{
    switch (k) {
    case ChartShape::Kind::Line:
        return "line";
    case ChartShape::Kind::Polyline:
        return "polyline";
    case ChartShape::Kind::Polygon:
        return "polygon";
    case ChartShape::Kind::Rect:
        return "rect";
    }
    return "";
}

const char* RoleName(ChartTextRole r)
{
    switch (r) {
    case ChartTextRole::ValueLabel:
        return "valueLabel";
    case ChartTextRole::CategoryLabel:
        return "categoryLabel";
    case ChartTextRole::Caption:
        return "caption";
    case ChartTextRole::Note:
        return "note";
    case ChartTextRole::ValueTitle:
        return "valueTitle";
    case ChartTextRole::CategoryTitle:
        return "categoryTitle";
    case ChartTextRole::Footer:
        return "footer";
    }
    return "";
}

const char* AlignName(ChartAlign a)
{
    switch (a) {
    case ChartAlign::Center:
        return "center";
    case ChartAlign::Right:
        return "right";
    case ChartAlign::Left:
        break;
    }
    return "left";
}

void AppendShape(std::string& out, const ChartShape& s)
{
    out += "{\"part\":\"";
    out += PartName(s.Part);
    out += "\",\"kind\":\"";
    out += KindName(s.Type);
    out += '"';
    // A rectangle is written by its box and every other kind by its points, never both.
    if (s.Type == ChartShape::Kind::Rect) {
        out += ",\"rect\":";
        AppendRect(out, s.Box);
    } else {
        out += ",\"points\":[";
        for (std::size_t i = 0; i < s.Points.size(); ++i) {
            if (i > 0)
                out += ',';
            AppendXY(out, s.Points[i]);
        }
        out += ']';
    }
    // A fill of any other kind, such as the back wall's, writes no "fill" key at all.
    if (s.Fill.Type == ChartFill::Kind::Solid) {
        out += ",\"fill\":{\"color\":";
        AppendColour(out, s.Fill.Color);
        out += '}';
    } else if (s.Fill.Type == ChartFill::Kind::Gradient) {
        out += ",\"fill\":{\"from\":";
        AppendXY(out, s.Fill.FromAt);
        out += ",\"fromColor\":";
        AppendColour(out, s.Fill.From);
        out += ",\"to\":";
        AppendXY(out, s.Fill.ToAt);
        out += ",\"toColor\":";
        AppendColour(out, s.Fill.To);
        out += '}';
    }
    if (s.Stroke.Type != ChartStroke::Kind::None) {
        out += ",\"stroke\":{\"color\":";
        AppendColour(out, s.Stroke.Color);
        out += ",\"width\":";
        AppendInt(out, s.Stroke.Width);
        // Only dotted strokes carry a dash pattern. Grid lines are the only shapes here given one.
        if (s.Stroke.Type == ChartStroke::Kind::Dotted)
            out += ",\"dash\":[1,2]";
        out += '}';
    }
    // Only bar faces carry a non-negative bar index. Other shapes omit the key.
    if (s.Bar >= 0) {
        out += ",\"bar\":";
        AppendInt(out, s.Bar);
    }
    out += '}';
}

void AppendText(std::string& out, const ChartText& t, const ChartGeometry& g)
{
    // The pen position on the baseline for a canvas's fillText with
    // textAlign = align, in the text's frame.
    const int x = t.Line.X + (t.Align == ChartAlign::Left     ? 0
                              : t.Align == ChartAlign::Center ? t.Line.Width / 2
                                                              : t.Line.Width);
    // The baseline is one ascent below the line's top, using the font metrics stored in the
    // geometry.
    const int y = t.Line.Y + g.Fonts[static_cast<std::size_t>(t.Font)].Ascent;
    out += "{\"role\":\"";
    out += RoleName(t.Role);
    out += "\",\"index\":";
    AppendInt(out, t.Index);
    out += ",\"text\":";
    AppendString(out, t.Text);
    out += ",\"font\":\"";
    out += FontName(t.Font);
    out += "\",\"color\":";
    AppendColour(out, t.Color);
    out += ",\"line\":";
    AppendRect(out, t.Line);
    out += ",\"align\":\"";
    out += AlignName(t.Align);
    out += "\",\"fitted\":";
    out += Bool(t.Fitted);
    out += ",\"upright\":";
    out += Bool(t.Upright);
    out += ",\"pivot\":";
    AppendXY(out, t.Pivot);
    out += ",\"x\":";
    AppendInt(out, x);
    out += ",\"y\":";
    AppendInt(out, y);
    out += ",\"box\":";
    AppendRect(out, t.Box);
    out += '}';
}

} // namespace

ChartRgb ChartDarker(ChartRgb color, int factor)
{
    // A factor under 100 returns the colour unchanged. Otherwise the value is scaled by 100 /
    // factor with integer division. White at 140 becomes 65535 × 100 / 140 = 46810 on each
    // channel, because greys keep no hue.
    if (factor < 100)
        return color;
    Hsv16 hsv = ToHsv(color);
    hsv.Value = hsv.Value * 100 / factor;
    return ToRgb(hsv);
}

std::string ChartValueLabel(double value)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    // Fixed notation with no decimals turns the tick 50 into "50" and 0 into "0". Both the
    // layout's widths and the exported labels use this same text.
    s.setf(std::ios::fixed);
    s.precision(0);
    s << value;
    return s.str();
}

ChartGeometry MakeChartGeometry(const ChartInput& input, const ChartMeasure& measure)
{
    return Builder(input, measure).Make();
}

// The JSON, one object:
//   width, height        the chart's pixels
//   layout               {panel: [x,y,w,h], front: [x,y,w,h], depth, axisMax, axisStep,
//                         uprightLabels, labelSpace}
//   fonts                {label|note|caption: {pixelSize, bold, height, ascent}}
//   points               [{x, y, label, color: "#rrggbb"}]   (y null when not a number)
//   ticks                [{value, y}]
//   bars                 [{front: [x,y,w,h]}]                one per point
//   shapes               in paint order: {part, kind: "line"|"polyline"|"polygon"|"rect",
//                         points: [[x,y],...] or rect: [x,y,w,h],
//                         fill?: {color} | {from: [x,y], fromColor, to: [x,y], toColor},
//                         stroke?: {color, width: 0|1, dash?: [1,2]}, bar?: point index}
//   texts                over the shapes, in paint order: {role, index, text, font, color,
//                         line: [x,y,w,h], align: "left"|"center"|"right", fitted, upright,
//                         pivot: [x,y], x, y, box: [x,y,w,h]}
// A text is painted by translating to pivot, turning a quarter anticlockwise
// when upright, and filling the text at (x, y) with textAlign = align and the
// alphabetic baseline.
std::string ChartGeometryJson(const ChartGeometry& g)
{
    std::string out;
    // A size guess to avoid regrowing the string: a fixed part plus 256 bytes per shape and text.
    out.reserve(8192 + 256 * (g.Shapes.size() + g.Texts.size()));
    out += "{\"width\":";
    AppendInt(out, g.Width);
    out += ",\"height\":";
    AppendInt(out, g.Height);
    const ChartLayout& l = g.Layout;
    out += ",\"layout\":{\"panel\":";
    AppendRect(out, l.Panel);
    out += ",\"front\":";
    AppendRect(out, l.Front);
    out += ",\"depth\":";
    AppendInt(out, l.Depth);
    out += ",\"axisMax\":";
    AppendNumber(out, l.AxisMax);
    out += ",\"axisStep\":";
    AppendNumber(out, l.AxisStep);
    out += ",\"uprightLabels\":";
    out += Bool(l.UprightLabels);
    out += ",\"labelSpace\":";
    AppendInt(out, l.LabelSpace);
    out += "},\"fonts\":{";
    // One entry per font. Pixel size and boldness come from ChartFaceOf, and height and ascent
    // from the measured metrics kept in the geometry.
    for (std::size_t f = 0; f < ChartFontCount; ++f) {
        const auto font = static_cast<ChartFont>(f);
        const ChartFace face = ChartFaceOf(font);
        if (f > 0)
            out += ',';
        out += '"';
        out += FontName(font);
        out += "\":{\"pixelSize\":";
        AppendInt(out, face.PixelSize);
        out += ",\"bold\":";
        out += Bool(face.Bold);
        out += ",\"height\":";
        AppendInt(out, g.Fonts[f].Height);
        out += ",\"ascent\":";
        AppendInt(out, g.Fonts[f].Ascent);
        out += '}';
    }
    out += "},\"points\":[";
    for (std::size_t i = 0; i < g.Points.size(); ++i) {
        const ChartPoint& p = g.Points[i];
        out += i > 0 ? ",{\"x\":" : "{\"x\":";
        AppendNumber(out, p.X);
        out += ",\"y\":";
        // A NaN or infinite y is written as null.
        AppendNumber(out, p.Y);
        out += ",\"label\":";
        AppendString(out, p.Label);
        out += ",\"color\":";
        AppendColour(out, ChartRgbOfTColor(p.Color));
        out += '}';
    }
    out += "],\"ticks\":[";
    for (std::size_t i = 0; i < g.Ticks.size(); ++i) {
        out += i > 0 ? ",{\"value\":" : "{\"value\":";
        AppendNumber(out, g.Ticks[i].Value);
        out += ",\"y\":";
        AppendInt(out, g.Ticks[i].Y);
        out += '}';
    }
    out += "],\"bars\":[";
    for (std::size_t i = 0; i < g.Bars.size(); ++i) {
        out += i > 0 ? ",{\"front\":" : "{\"front\":";
        AppendRect(out, g.Bars[i].Front);
        out += '}';
    }
    out += "],\"shapes\":[";
    for (std::size_t i = 0; i < g.Shapes.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendShape(out, g.Shapes[i]);
    }
    out += "],\"texts\":[";
    for (std::size_t i = 0; i < g.Texts.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendText(out, g.Texts[i], g);
    }
    out += "]}";
    return out;
}

// ---- The charts' points ------------------------------------------------------

std::vector<ChartPoint> SizeClassPoints(int zone)
{
    // An out-of-range zone is clamped to 1…ZoneCount, so row 0 and anything past the last zone are
    // never read.
    return SizeClassPoints(SizeHistogram[std::clamp(zone, 1, ZoneCount)], SizeRange);
}

std::vector<ChartPoint> SizeClassPoints(const std::uint16_t (&row)[SizeClasses], std::uint8_t sizeRange,
                                        bool micrometres)
{
    std::vector<ChartPoint> points;
    // No more classes than the row holds are read, whatever SizeClassCount returns for sizeRange.
    const unsigned count = std::min<unsigned>(SizeClassCount(sizeRange), SizeClasses);
    for (unsigned c = 0; c < count; ++c)
        points.push_back({static_cast<double>(c), static_cast<double>(row[c]),
                          micrometres ? SizeClassMicrometres(c) : SizeClassLabel(c), clRed});
    return points;
}

std::vector<ChartPoint> DiameterPoints(const std::uint32_t (&row)[SizeSlots], std::uint8_t sizeRange)
{
    std::vector<ChartPoint> points;
    // Slot 0 is skipped. The sizes run from 1 to whichever limit comes first, sizeRange − 1 or
    // SizeSlots − 1. Each is labelled by its size times DiameterMicrometresPerSizePixel.
    for (unsigned size = 1; size < sizeRange && size < SizeSlots; ++size)
        points.push_back({static_cast<double>(size), static_cast<double>(row[size]),
                          std::to_string(size * DiameterMicrometresPerSizePixel), clRed});
    return points;
}

std::optional<ZoneShare> CountedShare(const std::uint32_t (&caught)[ZoneCount + 1][SizeSlots], int zone)
{
    double counted = 0, inZone = 0, mass = 0, massInZone = 0;
    for (int k = 1; k <= ZoneCount; ++k)
        for (int size = 1; size < SizeSlots; ++size) {
            // Mass weights each count by its size cubed, so three particles of size 2 weigh 24.
            const double n = caught[k][size], m = n * size * size * size;
            counted += n;
            mass += m;
            // A zone outside 1…ZoneCount matches nothing and gets shares of 0 when anything was
            // counted.
            if (k == zone) {
                inZone += n;
                massInZone += m;
            }
        }
    // Nothing counted gives no share. Every size is at least 1, so any count makes the mass
    // positive and both divisions are defined. Example: zone 2 holds three particles of size 2 and
    // zone 1 one of size 1; zone 2 then gets 75% of the count and 24 / 25 = 96% of the mass.
    if (counted == 0)
        return std::nullopt;
    return ZoneShare{100.0 * inZone / counted, 100.0 * massInZone / mass};
}

} // namespace kvarnel
