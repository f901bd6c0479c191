// SPDX-License-Identifier: GPL-3.0-or-later
#include "Graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace kvarnel::platform {

namespace {

/// 0x00BBGGRR to Qt's opaque 0xAARRGGBB.
QRgb ToQRgb(TColor c) { return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

/// An image's pixel rows for drawing: detached once, then plain addresses,
/// rather than a detaching row look-up for every span.
class Rows {
public:
    explicit Rows(QImage& img) : bits_(img.bits()), stride_(img.bytesPerLine()), width_(img.width()) {}
    /// Fills pixels [x0, x1) of row y, clipped to the image width.
    void Fill(int y, std::int64_t x0, std::int64_t x1, QRgb color) const
    {
        x0 = std::max<std::int64_t>(x0, 0);
        x1 = std::min<std::int64_t>(x1, width_);
        if (x0 >= x1)
            return;
        auto* row = reinterpret_cast<QRgb*>(bits_ + static_cast<std::ptrdiff_t>(y) * stride_);
        std::fill(row + x0, row + x1, color);
    }

private:
    uchar* bits_;
    qsizetype stride_;
    int width_;
};

/// Horizontal extent [lo, hi] (inclusive, relative to the box) of row j of the
/// ellipse inscribed in a w x h box: the pixels whose centres lie inside it.
/// Every row has at least its middle pixel(s), so thin ellipses stay joined.
struct Span {
    std::int64_t lo, hi;
};
Span EllipseRow(std::int64_t j, std::int64_t w, std::int64_t h)
{
    const double a = w / 2.0, b = h / 2.0;
    const double dy = (static_cast<double>(j) + 0.5 - b) / b;
    const double half = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    auto lo = static_cast<std::int64_t>(std::ceil(a - half - 0.5));
    auto hi = static_cast<std::int64_t>(std::floor(a + half - 0.5));
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min<std::int64_t>(hi, w - 1);
    if (lo > hi) {
        lo = (w - 1) / 2;
        hi = w / 2;
    }
    return {lo, hi};
}

/// The rows' spans of the ellipses in boxes of up to 64 x 64 pixels, worked
/// out once per size and thread: a run draws a few small sizes over and over,
/// and the square roots were most of what a disc cost. Null for a larger box.
const Span* CachedEllipseRows(std::int64_t w, std::int64_t h)
{
    constexpr std::int64_t Largest = 64;
    if (w < 1 || h < 1 || w > Largest || h > Largest)
        return nullptr;
    struct Slot {
        std::int64_t w = 0, h = 0;
        std::vector<Span> rows;
    };
    // One slot per size for every square box (31 and 67 are coprime), a
    // clash between other sizes only works a table out again.
    thread_local std::array<Slot, 67> bySize;
    Slot& slot = bySize[static_cast<std::size_t>((w * 31 + h) % 67)];
    if (slot.w != w || slot.h != h) {
        slot.rows.resize(static_cast<std::size_t>(h));
        for (std::int64_t j = 0; j < h; ++j)
            slot.rows[static_cast<std::size_t>(j)] = EllipseRow(j, w, h);
        slot.w = w;
        slot.h = h;
    }
    return slot.rows.data();
}

} // namespace

TCanvas::TCanvas(QImage* image) : image_(image)
{
    if (!image_->isNull() && image_->format() != QImage::Format_RGB32)
        *image_ = image_->convertToFormat(QImage::Format_RGB32);
}

void TCanvas::Lock() { lock_.lock(); }

void TCanvas::Unlock() { lock_.unlock(); }

bool TCanvas::TryLock() { return lock_.try_lock(); }

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    QImage& img = *image_;
    const QRgb pen = ToQRgb(Pen.Color), brush = ToQRgb(Brush.Color);
    const std::int64_t left = x1, right = std::int64_t{x2} - 1; // inclusive
    const int yFirst = std::max(y1, 0);
    const int yEnd = std::min(y2, img.height());
    if (yFirst >= yEnd)
        return;
    const Rows rows(img);
    for (int y = yFirst; y < yEnd; ++y) {
        if (y == y1 || y == y2 - 1 || right - left < 2) {
            rows.Fill(y, left, right + 1, pen);
            continue;
        }
        rows.Fill(y, left, left + 1, pen);
        rows.Fill(y, left + 1, right, brush);
        rows.Fill(y, right, right + 1, pen);
    }
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    QImage& img = *image_;
    const QRgb pen = ToQRgb(Pen.Color), brush = ToQRgb(Brush.Color);
    const std::int64_t w = std::int64_t{x2} - x1, h = std::int64_t{y2} - y1;
    const int yFirst = std::max(y1, 0);
    const int yEnd = std::min(y2, img.height());
    if (yFirst >= yEnd)
        return;
    const Rows rows(img);
    // Every row's span serves three rows (itself and, for their interiors,
    // the rows above and below), so each is worked out once and handed on.
    const Span* const cached = CachedEllipseRows(w, h);
    const auto rowSpan = [&](std::int64_t j) { return cached ? cached[j] : EllipseRow(j, w, h); };
    std::int64_t j = std::int64_t{yFirst} - y1;
    Span up = j > 0 ? rowSpan(j - 1) : Span{0, -1};
    Span s = rowSpan(j);
    for (int y = yFirst; y < yEnd; ++y, ++j) {
        const Span down = j + 1 < h ? rowSpan(j + 1) : Span{0, -1};
        rows.Fill(y, x1 + s.lo, x1 + s.hi + 1, pen);
        if (j != 0 && j != h - 1) {
            // Interior: inside this row's ends and covered by both neighbour
            // rows; everything else of the row is outline.
            const std::int64_t inLo = std::max({s.lo + 1, up.lo, down.lo});
            const std::int64_t inHi = std::min({s.hi - 1, up.hi, down.hi});
            if (inLo <= inHi)
                rows.Fill(y, x1 + inLo, x1 + inHi + 1, brush);
        }
        up = s;
        s = down;
    }
}

void Prefetch(const TCanvas& canvas, const TRect& r)
{
    const QImage& img = canvas.Image();
    const int left = std::max(r.Left, 0), right = std::min(r.Right, img.width());
    const int top = std::max(r.Top, 0), bottom = std::min(r.Bottom, img.height());
    if (left >= right || top >= bottom)
        return;
    constexpr std::size_t Line = 64;
    const std::size_t stride = static_cast<std::size_t>(img.bytesPerLine());
    const uchar* const bits = img.constBits();
    for (int y = top; y < bottom; ++y) {
        const uchar* const row = bits + static_cast<std::size_t>(y) * stride;
        const uchar* const last = row + static_cast<std::size_t>(right - 1) * sizeof(QRgb);
        for (const uchar* p = row + static_cast<std::size_t>(left) * sizeof(QRgb); p < last; p += Line)
            __builtin_prefetch(p);
        __builtin_prefetch(last);
    }
}

bool BitBlt(TCanvas& dest, int x, int y, int w, int h, TCanvas& src, int sx, int sy)
{
    QImage& d = dest.Image();
    const QImage& s = src.Image();
    auto inside = [](std::int64_t px, std::int64_t py, std::int64_t pw, std::int64_t ph, const QImage& img) {
        return px >= 0 && py >= 0 && px + pw <= img.width() && py + ph <= img.height();
    };
    if (w < 0 || h < 0 || !inside(x, y, w, h, d) || !inside(sx, sy, w, h, s))
        return false;
    if (w == 0 || h == 0)
        return true;

    const auto bytes = static_cast<std::size_t>(w) * sizeof(QRgb);
    const bool sameImage = s.constBits() == d.constBits();
    // Within one image, walk the rows against the direction of the move.
    const bool upward = sameImage && y > sy;
    // The rows found once: a frame restores a few hundred small blocks.
    uchar* const to = d.bits();
    const uchar* const from = s.constBits();
    const auto toStride = static_cast<std::size_t>(d.bytesPerLine());
    const auto fromStride = static_cast<std::size_t>(s.bytesPerLine());
    for (int i = 0; i < h; ++i) {
        const auto r = static_cast<std::size_t>(upward ? h - 1 - i : i);
        std::memmove(to + (static_cast<std::size_t>(y) + r) * toStride + static_cast<std::size_t>(x) * sizeof(QRgb),
                     from + (static_cast<std::size_t>(sy) + r) * fromStride +
                         static_cast<std::size_t>(sx) * sizeof(QRgb),
                     bytes);
    }
    return true;
}

} // namespace kvarnel::platform
