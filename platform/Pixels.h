// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chamber's drawing on plain pixel memory: rectangles and ellipses with
// a pen and a brush, the unscaled copy and the AND-scaled copy. The
// desktop's canvases (Graphics.h) draw through these over a QImage's bits,
// and the browser's module over buffers of its own, so both make the same
// pixels. Nothing here but the standard library: the file compiles alone,
// with emscripten too.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvarnel::platform {

using TColor = std::uint32_t; ///< 0x00BBGGRR, like the model's colours

/// Left, top inclusive; right, bottom exclusive.
struct TRect {
    int Left, Top, Right, Bottom;
    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
};

/// One pixel as QImage::Format_RGB32 keeps it: 0xFFRRGGBB.
using Pixel = std::uint32_t;

/// A colour's pixel: 0x00BBGGRR to 0xFFRRGGBB.
constexpr Pixel PixelOf(TColor c) { return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

/// Rows of pixels somebody else owns: Height rows of Width pixels, row y
/// starting Stride pixels after row y - 1. An empty view has no pixels.
struct PixelView {
    Pixel* Bits = nullptr;
    int Width = 0;
    int Height = 0;
    std::ptrdiff_t Stride = 0; ///< pixels from a row to the next

    Pixel* Row(int y) const { return Bits + static_cast<std::ptrdiff_t>(y) * Stride; }
    bool Empty() const { return Bits == nullptr || Width <= 0 || Height <= 0; }
    /// The part of the view inside r; empty where r misses it.
    PixelView Part(const TRect& r) const;
};

/// The same, read only.
struct ConstPixelView {
    const Pixel* Bits = nullptr;
    int Width = 0;
    int Height = 0;
    std::ptrdiff_t Stride = 0;

    ConstPixelView() = default;
    ConstPixelView(const Pixel* bits, int width, int height, std::ptrdiff_t stride)
        : Bits(bits),
          Width(width),
          Height(height),
          Stride(stride)
    {
    }
    ConstPixelView(const PixelView& v) : Bits(v.Bits), Width(v.Width), Height(v.Height), Stride(v.Stride) {}

    const Pixel* Row(int y) const { return Bits + static_cast<std::ptrdiff_t>(y) * Stride; }
    bool Empty() const { return Bits == nullptr || Width <= 0 || Height <= 0; }
    ConstPixelView Part(const TRect& r) const;
};

/// Outline with the pen, fill with the brush, the figure inscribed in the box
/// (x1,y1)..(x2,y2), right and bottom edges excluded. An empty box draws
/// nothing; clipped to the view.
void DrawRectangle(const PixelView& to, int x1, int y1, int x2, int y2, TColor pen, TColor brush);
void DrawEllipse(const PixelView& to, int x1, int y1, int x2, int y2, TColor pen, TColor brush);

/// Unscaled copy of a w x h block from (sx, sy) of `from` to (x, y) of `to`;
/// returns false (and copies nothing) when the block does not lie inside
/// both views. The two may share pixels: the copy reads each row before it
/// is written over.
bool CopyPixels(const PixelView& to, int x, int y, int w, int h, const ConstPixelView& from, int sx, int sy);

/// Scaled copy of `source` rectangle of `from` into `dest` of `to`. The
/// source pixels that fall into one target pixel are combined by bitwise
/// AND, so thin dark detail survives a reduction. Both rectangles are
/// clipped to their views; nothing outside either is read or written. Views
/// that share pixels read the source as it was before the copy.
void CopyScaled(const PixelView& to, const TRect& dest, const ConstPixelView& from, const TRect& source);

/// Asks the memory system for the rows of rectangle r (clipped to the view)
/// ahead of their use, without waiting: a frame that redoes many small
/// blocks scattered over large pictures otherwise waits for each row in turn.
void Prefetch(const ConstPixelView& view, const TRect& r);

/// CopyScaled between views of given sizes, worked out once and then done
/// a span of target pixels at a time: a frame whose source changed in a few
/// places redoes only the target pixels that show them, each exactly what
/// the whole copy gives it.
class ScaledCopyPlan {
public:
    ScaledCopyPlan(const TRect& dest, int destWidth, int destHeight, const TRect& source, int sourceWidth,
                   int sourceHeight);

    /// Target pixels [left, right) of target row y, whose first pixel is
    /// `toRow`; nothing outside the target rectangle or the target's size is
    /// written. `from` has the source size given.
    void CopySpan(Pixel* toRow, const ConstPixelView& from, int y, int left, int right) const;
    /// The target pixels whose source pixels include some of source
    /// rectangle r: where a change of r shows. Empty when none do.
    TRect TargetOf(const TRect& r) const;

private:
    struct Sources {
        int lo, hi; ///< source indices, [lo, hi); empty when clipped away
    };
    int colFirst_ = 0, rowFirst_ = 0;                    ///< the first target column and row kept after clipping
    std::vector<Sources> cols_, rows_;                   ///< the kept target columns' and rows' source ranges
    std::vector<int> colFrom_, colTo_, rowFrom_, rowTo_; ///< source index to target index, for TargetOf
};

} // namespace kvarnel::platform
