// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebChart.h"

#include "ChartGeometry.h"

#include <array>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>

namespace kvarnel::web {

namespace {

// One font's measure: line height and ascent in whole pixels, and each code point's advance in
// 1/64 pixel.
struct Face {
    int Height;
    int Ascent;
    std::map<char32_t, int> Advances; ///< 1/64 pixel
};

std::array<Face, ChartFontCount> DesktopFaces()
{
    return {{
#include "ChartFaces.inc"
    }};
}

struct Chart {
    int Width = 280; ///< the stand's chart area, pixels
    int Height = 183;
    std::array<Face, ChartFontCount> Faces = DesktopFaces();
};

Chart& TheChart()
{
    // Built on first use from the included table; SetChartMeasure replaces the whole value at
    // once.
    static Chart chart;
    return chart;
}

// Index f here is the face index used in Faces, so the "<face>." prefix of a measure key selects
// Faces[f].
constexpr std::string_view FaceNames[ChartFontCount] = {"label", "note", "caption"};

/// The next code point of UTF-8 `text` from `at`; a byte that starts no
/// whole sequence stands for itself.
char32_t NextCodePoint(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte's high bits give the continuation count: 110xxxxx one, 1110xxxx two, 11110xxx
    // three; ASCII and stray continuation bytes give none.
    const std::size_t extra = (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : 0;
    // A sequence that would run past the end of the text is not decoded, and only its lead byte is
    // consumed.
    if (extra == 0 || at + extra >= text.size()) {
        ++at;
        return lead;
    }
    // The mask keeps the lead's payload bits: for "é" (C3 A9), c = C3 & 1F = 3, then (3 << 6) | 29
    // = E9.
    char32_t c = lead & (0x3fu >> extra);
    for (std::size_t i = 1; i <= extra; ++i) {
        // On a bad continuation byte, only the lead is consumed, so decoding resumes at the byte
        // that failed.
        if ((byte(at + i) & 0xc0) != 0x80) {
            ++at;
            return lead;
        }
        c = (c << 6) | (byte(at + i) & 0x3fu);
    }
    at += extra + 1;
    return c;
}

/// As the desktop measures a text: the advances added in 1/64 pixel, the sum
/// rounded to a whole pixel. A character the measure lacks counts as a
/// digit, the commonest character of the chart.
int Advance(const Face& face, const std::string& text)
{
    const auto digit = face.Advances.find(U'0');
    const int unknown = digit != face.Advances.end() ? digit->second : 64 * face.Height / 2;
    long long sum = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto found = face.Advances.find(NextCodePoint(text, at));
        sum += found != face.Advances.end() ? found->second : unknown;
    }
    // Adding 32 before dividing rounds half up: three advances of 450 sum to 1350, and (1350 + 32)
    // / 64 = 21 pixels.
    return static_cast<int>((sum + 32) / 64);
}

} // namespace

std::string ResultChartJson(bool withPoints)
{
    ChartInput in;
    if (withPoints)
        in.Points = SizeClassPoints(1);
    return ChartJson(std::move(in));
}

std::string ChartJson(ChartInput in)
{
    const Chart& chart = TheChart();
    // The size in the input is always replaced, so every chart shares one size.
    in.Width = chart.Width;
    in.Height = chart.Height;
    ChartMeasure measure;
    for (std::size_t f = 0; f < ChartFontCount; ++f)
        measure.Fonts[f] = {chart.Faces[f].Height, chart.Faces[f].Ascent};
    // The lambda holds a reference to the static chart and is used only inside MakeChartGeometry.
    measure.Advance = [&chart](ChartFont f, const std::string& text) {
        return Advance(chart.Faces[static_cast<std::size_t>(f)], text);
    };
    return ChartGeometryJson(MakeChartGeometry(in, measure));
}

bool SetChartMeasure(const FlatObject& given)
{
    // Changes go to a copy, committed only after every key passes, so one bad key leaves the old
    // measure in place.
    Chart next = TheChart();
    for (const auto& [key, value] : given) {
        const double* number = std::get_if<double>(&value);
        if (number == nullptr || *number != std::floor(*number) || *number < 0 || *number > 100000)
            return false;
        const int n = static_cast<int>(*number);
        if (key == "width" || key == "height") {
            if (n < 1 || n > 4096)
                return false;
            (key == "width" ? next.Width : next.Height) = n;
            continue;
        }
        const std::size_t dot = key.find('.');
        std::size_t f = 0;
        while (f < ChartFontCount && FaceNames[f] != std::string_view(key).substr(0, dot))
            ++f;
        // A key without a dot fails here even if it names a face, because substr(0, npos) takes
        // the whole key.
        if (dot == std::string::npos || f == ChartFontCount)
            return false;
        const std::string_view what = std::string_view(key).substr(dot + 1);
        if (what == "height") {
            next.Faces[f].Height = n;
        } else if (what == "ascent") {
            next.Faces[f].Ascent = n;
        } else {
            char32_t c = 0;
            // A code point needs at most seven decimal digits (0x10FFFF is 1114111); "label.48"
            // sets the advance of '0'.
            if (what.empty() || what.size() > 7)
                return false;
            for (const char d : what) {
                if (d < '0' || d > '9')
                    return false;
                c = c * 10 + static_cast<char32_t>(d - '0');
            }
            if (c > 0x10ffff)
                return false;
            next.Faces[f].Advances[c] = n;
        }
    }
    TheChart() = std::move(next);
    return true;
}

} // namespace kvarnel::web
