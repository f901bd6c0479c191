// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bitmaps and canvases in the shape the scene rendering relies on.
// A canvas draws into a QImage (Format_RGB32) with a recursive lock of its
// own; pen and brush colours persist on the canvas between frames. The
// pixels themselves are drawn by Pixels.h's plain functions over the
// image's bits.
#include "Pixels.h"
#include "PlatformError.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace kvarnel::platform {

/// An image's pixels as a plain view; the writable one detaches the image
/// once. Both are empty for a null image. The image must be Format_RGB32.
PixelView PixelsOf(QImage& image);
ConstPixelView PixelsOf(const QImage& image);

struct TPen {
    TColor Color = 0x00000000; ///< black, as a fresh canvas has
};
struct TBrush {
    TColor Color = 0x00FFFFFF; ///< white, as a fresh canvas has
};

class TCanvas {
public:
    /// Draws into *image, which must outlive the canvas.
    explicit TCanvas(QImage* image);

    void Lock(); ///< recursive for one thread
    void Unlock();
    bool TryLock();

    TPen Pen;
    TBrush Brush;

    /// Outline with the pen, fill with the brush, the figure inscribed in the
    /// box (x1,y1)..(x2,y2), right and bottom edges excluded. An empty box
    /// draws nothing; clipped to the image.
    void Ellipse(int x1, int y1, int x2, int y2);
    void Rectangle(int x1, int y1, int x2, int y2);
    /// Scaled copy of `source` rectangle of `from` into `dest` of this canvas.
    /// The source pixels that fall into one target pixel are combined by
    /// bitwise AND, so thin dark detail survives a reduction. Both rectangles
    /// are clipped to their images; nothing outside either is read or written.
    void CopyRect(const TRect& dest, TCanvas& from, const TRect& source);

    QImage& Image() { return *image_; }
    const QImage& Image() const { return *image_; }

private:
    QImage* image_;
    std::recursive_mutex lock_;
};

/// The scaled copy of TCanvas::CopyRect between images of given sizes,
/// worked out once and then done a span of target pixels at a time: a frame
/// whose source changed in a few places redoes only the target pixels that
/// show them, each exactly what the whole copy gives it. (ScaledCopyPlan
/// over the images' bits.)
class TScaledCopy {
public:
    TScaledCopy(const TRect& dest, QSize destImage, const TRect& source, QSize sourceImage);

    /// Whether the copy was worked out for images of these sizes.
    bool Fits(const QImage& to, const QImage& from) const
    {
        return to.size() == destImage_ && from.size() == sourceImage_;
    }
    /// Target pixels [left, right) of target row y; nothing outside the
    /// target rectangle or the image is written. `to` and `from` are two
    /// images of the sizes given.
    void CopySpan(QImage& to, const QImage& from, int y, int left, int right) const;
    /// The target pixels whose source pixels include some of source
    /// rectangle r: where a change of r shows. Empty when none do.
    TRect TargetOf(const TRect& r) const { return plan_.TargetOf(r); }

private:
    QSize destImage_, sourceImage_;
    ScaledCopyPlan plan_;
};

/// Asks the memory system for the rows of rectangle r (clipped to the image)
/// ahead of their use, without waiting: a frame that redoes many small
/// blocks scattered over large images otherwise waits for each row in turn.
void Prefetch(const TCanvas& canvas, const TRect& r);

/// Unscaled copy of a w x h block; returns false (and copies nothing) when
/// the block does not lie inside both images.
bool BitBlt(TCanvas& dest, int x, int y, int w, int h, TCanvas& src, int sx, int sy);

class TBitmap {
public:
    TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    /// Reads a BMP file. Raises EPlatformError with "Cannot open file %s" for
    /// a file that cannot be opened, and "Bitmap image is not valid" for one
    /// that is not a complete, valid bitmap (a truncated file included: the
    /// pixel data must be as long as the header says). The result is
    /// Format_RGB32. On failure the bitmap keeps no partly read pixels.
    /// Only a regular file is read (a pipe or a device is a file that cannot
    /// be opened), never more of it than the header needs, and a header
    /// beyond this reader's size limits is refused before any pixel is read.
    /// With a valid `keep` size, only the picture's top-left part of at most
    /// that size is decoded and kept.
    void LoadFromFile(const QString& fileName, QSize keep = QSize());
    /// The same for bytes already in memory (used by the fuzzer).
    void LoadFromMemory(const QByteArray& bytes, QSize keep = QSize());

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    TCanvas* Canvas() { return canvas_.get(); }

private:
    void Assign(QImage image);

    QImage image_;
    std::unique_ptr<TCanvas> canvas_;
};

} // namespace kvarnel::platform
