#include "Graphics.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kvarnel::platform {

namespace {

/// 0x00BBGGRR to Qt's opaque 0xAARRGGBB.
QRgb ToQRgb(TColor c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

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

} // namespace

TCanvas::TCanvas(QImage* image)
    : image_(image)
{
    if (!image_->isNull() && image_->format() != QImage::Format_RGB32)
        *image_ = image_->convertToFormat(QImage::Format_RGB32);
}

void TCanvas::Lock()
{
    lock_.lock();
}

void TCanvas::Unlock()
{
    lock_.unlock();
}

bool TCanvas::TryLock()
{
    return lock_.try_lock();
}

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
    // the rows above and below), so each is worked out once and handed on:
    // the square root is most of what a small disc costs.
    std::int64_t j = std::int64_t{yFirst} - y1;
    Span up = j > 0 ? EllipseRow(j - 1, w, h) : Span{0, -1};
    Span s = EllipseRow(j, w, h);
    for (int y = yFirst; y < yEnd; ++y, ++j) {
        const Span down = j + 1 < h ? EllipseRow(j + 1, w, h) : Span{0, -1};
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

namespace {

/// The text drawing itself: the box of the text's advance and line height
/// filled opaque in `brush`, then the text in black over it.
void DrawTextBox(QImage& img, int x, int y, const QFont& font, const QString& text, QRgb brush)
{
    QPainter painter(&img);
    painter.setFont(font);
    const QFontMetrics metrics(font, &img);
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), QColor::fromRgb(brush));
    painter.setPen(QColor(Qt::black));
    painter.drawText(x, y + metrics.ascent(), text);
}

/// A text box drawn once and copied afterwards. The scene draws the same two
/// labels in every frame, and after the pause between frames Qt's text path
/// (painter set-up, shaping, glyph blending) has gone cold and costs far more
/// than a copy of its result. A box is copied only when drawing it on white
/// left every pixel around it white: then its pixels depend on nothing but
/// the text, the font, the brush and the resolution, and copying it gives
/// exactly what drawing it would.
/// Everything of a font that decides how its text is drawn, in values
/// that stay valid whatever happens to the font or the application later.
struct FontKey {
    QStringList families;
    QString styleName;
    qreal pointSize = 0, letterSpacing = 0, wordSpacing = 0;
    int pixelSize = 0, weight = 0, stretch = 0;
    int style = 0, styleHint = 0, styleStrategy = 0, capitalization = 0, letterSpacingType = 0, hinting = 0;
    bool underline = false, overline = false, strikeOut = false, fixedPitch = false, kerning = false;

    explicit FontKey(const QFont& f)
        : families(f.families()), styleName(f.styleName()), pointSize(f.pointSizeF()),
          letterSpacing(f.letterSpacing()), wordSpacing(f.wordSpacing()), pixelSize(f.pixelSize()),
          weight(f.weight()), stretch(f.stretch()), style(f.style()), styleHint(f.styleHint()),
          styleStrategy(f.styleStrategy()), capitalization(f.capitalization()),
          letterSpacingType(f.letterSpacingType()), hinting(f.hintingPreference()), underline(f.underline()),
          overline(f.overline()), strikeOut(f.strikeOut()), fixedPitch(f.fixedPitch()), kerning(f.kerning())
    {
        families.prepend(f.family());
    }
    bool operator==(const FontKey&) const = default;
};

struct TextBox {
    QString text;
    FontKey font{QFont()};
    QRgb brush = 0;
    int dotsPerMeterX = 0, dotsPerMeterY = 0;
    bool drawnBefore = false; ///< a box is made on its second use only
    bool copyable = false;
    QImage pixels;
};

/// Boxes per thread: the window's thread and a worker never share one, and
/// no lock is needed.
constexpr std::size_t TextBoxesKept = 8;
thread_local std::vector<TextBox> TextBoxes;

/// Draws the box on white with room around it; keeps it when nothing was
/// drawn outside it.
void MakeTextBox(TextBox& box, const QImage& like, const QFont& font)
{
    box.copyable = false;
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(like.dotsPerMeterX());
    probe.setDotsPerMeterY(like.dotsPerMeterY());
    const QFontMetrics metrics(font, &probe);
    const int w = metrics.horizontalAdvance(box.text), h = metrics.height();
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return;
    // Room for ink beyond the box: at least a line height on every side,
    // more when the glyphs' own bounds say so.
    const QRect ink = metrics.boundingRect(box.text).translated(0, metrics.ascent());
    const int overhang = std::max({0, -ink.left(), ink.right() + 1 - w, -ink.top(), ink.bottom() + 1 - h});
    if (overhang > 4096)
        return;
    const int margin = std::max(h, overhang) + 4;
    QImage sheet(w + 2 * margin, h + 2 * margin, QImage::Format_RGB32);
    sheet.setDotsPerMeterX(like.dotsPerMeterX());
    sheet.setDotsPerMeterY(like.dotsPerMeterY());
    sheet.fill(0xFFFFFFFFu);
    DrawTextBox(sheet, margin, margin, font, box.text, box.brush);
    for (int y = 0; y < sheet.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(sheet.constScanLine(y));
        const bool boxRow = y >= margin && y < margin + h;
        for (int x = 0; x < sheet.width(); ++x) {
            if (boxRow && x >= margin && x < margin + w)
                continue;
            if (row[x] != 0xFFFFFFFFu)
                return; // ink outside the box: it depends on what lies there
        }
    }
    box.pixels = sheet.copy(margin, margin, w, h);
    box.copyable = true;
}

/// The kept box for this text, or null when it must be drawn.
const QImage* KeptTextBox(const QImage& img, const QFont& font, const QString& text, QRgb brush)
{
    // Only images like the canvases' own: 32-bit without alpha, unscaled.
    if (img.format() != QImage::Format_RGB32 || img.devicePixelRatio() != 1.0)
        return nullptr;
    const FontKey key(font);
    auto& boxes = TextBoxes;
    auto it = std::find_if(boxes.begin(), boxes.end(), [&](const TextBox& b) {
        return b.brush == brush && b.dotsPerMeterX == img.dotsPerMeterX() && b.dotsPerMeterY == img.dotsPerMeterY() &&
               b.text == text && b.font == key;
    });
    if (it == boxes.end()) {
        if (boxes.size() >= TextBoxesKept)
            boxes.pop_back();
        TextBox box;
        box.text = text;
        box.font = key;
        box.brush = brush;
        box.dotsPerMeterX = img.dotsPerMeterX();
        box.dotsPerMeterY = img.dotsPerMeterY();
        box.drawnBefore = true;
        boxes.insert(boxes.begin(), std::move(box));
        return nullptr; // text seen once is drawn; a box pays from its second use
    }
    std::rotate(boxes.begin(), it, it + 1); // most recently used first
    TextBox& box = boxes.front();
    if (box.drawnBefore) {
        box.drawnBefore = false;
        MakeTextBox(box, img, font);
    }
    return box.copyable ? &box.pixels : nullptr;
}

/// Copies a kept box to (x, y), clipped to the image as drawing is.
void PutTextBox(QImage& img, std::int64_t x, std::int64_t y, const QImage& box)
{
    const std::int64_t x0 = std::max<std::int64_t>(x, 0);
    const std::int64_t x1 = std::min<std::int64_t>(x + box.width(), img.width());
    const std::int64_t y0 = std::max<std::int64_t>(y, 0);
    const std::int64_t y1 = std::min<std::int64_t>(y + box.height(), img.height());
    if (x0 >= x1 || y0 >= y1)
        return;
    const auto bytes = static_cast<std::size_t>(x1 - x0) * sizeof(QRgb);
    for (std::int64_t row = y0; row < y1; ++row) {
        const auto* from = reinterpret_cast<const QRgb*>(box.constScanLine(static_cast<int>(row - y))) + (x0 - x);
        auto* to = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(row))) + x0;
        std::memcpy(to, from, bytes);
    }
}

} // namespace

void TCanvas::TextOut(int x, int y, const QString& text)
{
    if (image_->isNull() || text.isEmpty())
        return;
    const QFont font;
    const QRgb brush = ToQRgb(Brush.Color);
    // Far from the coordinate limits only, where a box's corners cannot wrap.
    constexpr int Far = 1 << 24;
    if (x > -Far && x < Far && y > -Far && y < Far) {
        if (const QImage* box = KeptTextBox(*image_, font, text, brush)) {
            PutTextBox(*image_, x, y, *box);
            return;
        }
    }
    DrawTextBox(*image_, x, y, font, text, brush);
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
    for (int i = 0; i < h; ++i) {
        const int r = upward ? h - 1 - i : i;
        const auto* from = reinterpret_cast<const QRgb*>(s.constScanLine(sy + r)) + sx;
        auto* to = reinterpret_cast<QRgb*>(d.scanLine(y + r)) + x;
        std::memmove(to, from, bytes);
    }
    return true;
}

} // namespace kvarnel::platform
