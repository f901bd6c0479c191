// SPDX-License-Identifier: GPL-3.0-or-later
// The canvases over QImage: their locks and colours. Every pixel is drawn by
// Pixels.h's plain functions over the image's bits.
#include "Graphics.h"

#include <utility>

namespace kvarnel::platform {

namespace {

static_assert(sizeof(QRgb) == sizeof(Pixel), "Format_RGB32 keeps a pixel in 32 bits");

std::ptrdiff_t StrideOf(const QImage& image)
{
    return static_cast<std::ptrdiff_t>(image.bytesPerLine() / static_cast<qsizetype>(sizeof(Pixel)));
}

} // namespace

PixelView PixelsOf(QImage& image)
{
    if (image.isNull())
        return {};
    return {reinterpret_cast<Pixel*>(image.bits()), image.width(), image.height(), StrideOf(image)};
}

ConstPixelView PixelsOf(const QImage& image)
{
    if (image.isNull())
        return {};
    return {reinterpret_cast<const Pixel*>(image.constBits()), image.width(), image.height(), StrideOf(image)};
}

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
        return; // without detaching the image
    DrawRectangle(PixelsOf(*image_), x1, y1, x2, y2, Pen.Color, Brush.Color);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    DrawEllipse(PixelsOf(*image_), x1, y1, x2, y2, Pen.Color, Brush.Color);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& from, const TRect& source)
{
    if (from.Image().isNull() || image_->isNull())
        return;
    // The source is read before the target detaches: a shared image then
    // still shows its pixels to the copy, whichever of the two is written.
    const ConstPixelView src = PixelsOf(std::as_const(from.Image()));
    CopyScaled(PixelsOf(*image_), dest, src, source);
}

void Prefetch(const TCanvas& canvas, const TRect& r) { Prefetch(PixelsOf(canvas.Image()), r); }

bool BitBlt(TCanvas& dest, int x, int y, int w, int h, TCanvas& src, int sx, int sy)
{
    return CopyPixels(PixelsOf(dest.Image()), x, y, w, h, PixelsOf(std::as_const(src.Image())), sx, sy);
}

TScaledCopy::TScaledCopy(const TRect& dest, QSize destImage, const TRect& source, QSize sourceImage)
    : destImage_(destImage),
      sourceImage_(sourceImage),
      plan_(dest, destImage.width(), destImage.height(), source, sourceImage.width(), sourceImage.height())
{
}

void TScaledCopy::CopySpan(QImage& to, const QImage& from, int y, int left, int right) const
{
    if (y < 0 || y >= to.height())
        return;
    plan_.CopySpan(reinterpret_cast<Pixel*>(to.scanLine(y)), PixelsOf(from), y, left, right);
}

} // namespace kvarnel::platform
