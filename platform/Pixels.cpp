// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

namespace kvarnel::platform {

namespace {

/// Fills pixels [x0, x1) of row y, clipped to the view's width.
void FillRow(const PixelView& to, int y, std::int64_t x0, std::int64_t x1, Pixel color)
{
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, to.Width);
    if (x0 >= x1)
        return;
    Pixel* const row = to.Row(y);
    std::fill(row + x0, row + x1, color);
}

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

/// Whether two views' pixel memory overlaps.
bool Overlap(const ConstPixelView& a, const ConstPixelView& b)
{
    if (a.Empty() || b.Empty())
        return false;
    const std::less<const Pixel*> before;
    const Pixel* const aEnd = a.Row(a.Height - 1) + a.Width;
    const Pixel* const bEnd = b.Row(b.Height - 1) + b.Width;
    return before(a.Bits, bEnd) && before(b.Bits, aEnd);
}

/// Source indices [lo, hi) that make one target index; empty when clipped away.
struct Range {
    int lo, hi;
    bool Empty() const { return lo >= hi; }
};

/// Target index k of [first, end) takes source indices
/// [srcStart + floor(k*sn/dn), srcStart + floor((k+1)*sn/dn)), at least one,
/// clipped to [0, srcLimit]; lo and hi never fall as k grows.
std::vector<Range> SourceRanges(std::int64_t first, std::int64_t end, std::int64_t dn, std::int64_t sn,
                                std::int64_t srcStart, int srcLimit)
{
    std::vector<Range> t(static_cast<std::size_t>(end - first));
    // floor(k*sn/dn) stepped along k with one division in all; the products
    // stay below 2^64 as both factors are below 2^32.
    const auto udn = static_cast<std::uint64_t>(dn), usn = static_cast<std::uint64_t>(sn);
    const std::uint64_t stepQ = usn / udn, stepR = usn % udn;
    std::uint64_t q = static_cast<std::uint64_t>(first) * usn / udn;
    std::uint64_t r = static_cast<std::uint64_t>(first) * usn % udn;
    for (Range& range : t) {
        const auto a = static_cast<std::int64_t>(q);
        q += stepQ;
        r += stepR;
        if (r >= udn) {
            r -= udn;
            ++q;
        }
        const std::int64_t b = std::max(static_cast<std::int64_t>(q), a + 1);
        // Both ends clamped, so that a clipped-away range is empty and the
        // ranges stay in order for a search.
        const std::int64_t lo = std::clamp<std::int64_t>(srcStart + a, 0, srcLimit);
        const std::int64_t hi = std::clamp<std::int64_t>(srcStart + b, 0, srcLimit);
        range = Range{static_cast<int>(lo), static_cast<int>(hi)};
    }
    return t;
}

/// Rows are combined first into a scratch row of the used source columns,
/// then each target pixel takes its columns from that row.
class RowCombiner {
public:
    RowCombiner(const ConstPixelView& src, const std::vector<Range>& cols) : src_(src), cols_(cols)
    {
        cmin_ = src.Width;
        for (const Range& c : cols) {
            if (!c.Empty()) {
                cmin_ = std::min(cmin_, c.lo);
                cmax_ = std::max(cmax_, c.hi);
            }
        }
        if (Empty())
            return;
        // Every target column taking one or two source columns (any
        // reduction to half size or less): a target pixel is then a source
        // pixel or the AND of one and its right neighbour, one look-up in a
        // row that holds both kinds side by side, instead of a walk.
        pairs_ =
            std::all_of(cols.begin(), cols.end(), [](const Range& c) { return c.hi - c.lo == 1 || c.hi - c.lo == 2; });
        if (pairs_) {
            pick_.resize(cols.size());
            for (std::size_t c = 0; c < cols.size(); ++c)
                pick_[c] = static_cast<std::uint32_t>(cols[c].lo - cmin_) +
                           (cols[c].hi - cols[c].lo == 2 ? static_cast<std::uint32_t>(Width()) : 0u);
        }
        scratch_.resize(pairs_ ? 2 * Width() : Width());
    }

    bool Empty() const { return cmin_ >= cmax_; }

    void CombineRows(Range rows)
    {
        Pixel* __restrict s = scratch_.data();
        const std::size_t width = Width();
        if (rows.hi - rows.lo == 1) {
            std::memcpy(s, SourceRow(rows.lo), width * sizeof(Pixel));
            return;
        }
        const Pixel* __restrict a = SourceRow(rows.lo);
        const Pixel* __restrict b = SourceRow(rows.lo + 1);
        for (std::size_t i = 0; i < width; ++i)
            s[i] = a[i] & b[i];
        for (int sy = rows.lo + 2; sy < rows.hi; ++sy) {
            const Pixel* __restrict line = SourceRow(sy);
            for (std::size_t i = 0; i < width; ++i)
                s[i] &= line[i];
        }
    }

    void WriteColumns(Pixel* out)
    {
        const std::size_t width = Width();
        if (pairs_) {
            Pixel* __restrict both = scratch_.data() + width;
            const Pixel* s = scratch_.data();
            for (std::size_t i = 0; i + 1 < width; ++i)
                both[i] = s[i] & s[i + 1];
            both[width - 1] = s[width - 1]; // never picked: a pair needs a right neighbour
            for (std::size_t c = 0; c < cols_.size(); ++c)
                out[c] = s[pick_[c]];
            return;
        }
        const Pixel* sc = scratch_.data() - cmin_;
        for (std::size_t c = 0; c < cols_.size(); ++c) {
            const Range cc = cols_[c];
            if (cc.Empty())
                continue;
            // First and last together: no branch for the usual one or two
            // pixels, whose irregular mix would defeat branch prediction.
            Pixel v = sc[cc.lo] & sc[cc.hi - 1];
            for (int sx = cc.lo + 1; sx < cc.hi - 1; ++sx)
                v &= sc[sx];
            out[c] = v;
        }
    }

private:
    std::size_t Width() const { return static_cast<std::size_t>(cmax_ - cmin_); }
    const Pixel* SourceRow(int sy) const { return src_.Row(sy) + cmin_; }

    const ConstPixelView& src_;
    const std::vector<Range>& cols_;
    int cmin_ = 0, cmax_ = 0;
    bool pairs_ = false;
    std::vector<std::uint32_t> pick_;
    std::vector<Pixel> scratch_;
};

/// The target columns and rows of a scaled copy that lie inside the target,
/// counted from dest's corner, with the rectangles' sizes.
struct Clip {
    std::int64_t dw, dh, sw, sh;
    std::int64_t colFirst, colEnd, rowFirst, rowEnd;
    bool Empty() const { return dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || colFirst >= colEnd || rowFirst >= rowEnd; }
};

Clip ClipCopy(const TRect& dest, int destWidth, int destHeight, const TRect& source)
{
    Clip c;
    c.dw = std::int64_t{dest.Right} - dest.Left;
    c.dh = std::int64_t{dest.Bottom} - dest.Top;
    c.sw = std::int64_t{source.Right} - source.Left;
    c.sh = std::int64_t{source.Bottom} - source.Top;
    c.colFirst = std::max<std::int64_t>(0, -std::int64_t{dest.Left});
    c.colEnd = std::min<std::int64_t>(c.dw, std::int64_t{destWidth} - dest.Left);
    c.rowFirst = std::max<std::int64_t>(0, -std::int64_t{dest.Top});
    c.rowEnd = std::min<std::int64_t>(c.dh, std::int64_t{destHeight} - dest.Top);
    return c;
}

/// The part of a view's rectangle inside it, as offsets and a size.
struct Inside {
    int left, top, width, height;
};
Inside Within(const TRect& r, int width, int height)
{
    const int left = std::clamp(r.Left, 0, width), right = std::clamp(r.Right, 0, width);
    const int top = std::clamp(r.Top, 0, height), bottom = std::clamp(r.Bottom, 0, height);
    if (left >= right || top >= bottom)
        return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

} // namespace

PixelView PixelView::Part(const TRect& r) const
{
    const Inside in = Within(r, Width, Height);
    if (Empty() || in.width == 0)
        return {};
    return {Row(in.top) + in.left, in.width, in.height, Stride};
}

ConstPixelView ConstPixelView::Part(const TRect& r) const
{
    const Inside in = Within(r, Width, Height);
    if (Empty() || in.width == 0)
        return {};
    return {Row(in.top) + in.left, in.width, in.height, Stride};
}

void DrawRectangle(const PixelView& to, int x1, int y1, int x2, int y2, TColor penColor, TColor brushColor)
{
    if (x2 <= x1 || y2 <= y1 || to.Empty())
        return;
    const Pixel pen = PixelOf(penColor), brush = PixelOf(brushColor);
    const std::int64_t left = x1, right = std::int64_t{x2} - 1; // inclusive
    const int yFirst = std::max(y1, 0);
    const int yEnd = std::min(y2, to.Height);
    for (int y = yFirst; y < yEnd; ++y) {
        if (y == y1 || y == y2 - 1 || right - left < 2) {
            FillRow(to, y, left, right + 1, pen);
            continue;
        }
        FillRow(to, y, left, left + 1, pen);
        FillRow(to, y, left + 1, right, brush);
        FillRow(to, y, right, right + 1, pen);
    }
}

void DrawEllipse(const PixelView& to, int x1, int y1, int x2, int y2, TColor penColor, TColor brushColor)
{
    if (x2 <= x1 || y2 <= y1 || to.Empty())
        return;
    const Pixel pen = PixelOf(penColor), brush = PixelOf(brushColor);
    const std::int64_t w = std::int64_t{x2} - x1, h = std::int64_t{y2} - y1;
    const int yFirst = std::max(y1, 0);
    const int yEnd = std::min(y2, to.Height);
    if (yFirst >= yEnd)
        return;
    // Every row's span serves three rows (itself and, for their interiors,
    // the rows above and below), so each is worked out once and handed on.
    const Span* const cached = CachedEllipseRows(w, h);
    const auto rowSpan = [&](std::int64_t j) { return cached ? cached[j] : EllipseRow(j, w, h); };
    std::int64_t j = std::int64_t{yFirst} - y1;
    Span up = j > 0 ? rowSpan(j - 1) : Span{0, -1};
    Span s = rowSpan(j);
    for (int y = yFirst; y < yEnd; ++y, ++j) {
        const Span down = j + 1 < h ? rowSpan(j + 1) : Span{0, -1};
        FillRow(to, y, x1 + s.lo, x1 + s.hi + 1, pen);
        if (j != 0 && j != h - 1) {
            // Interior: inside this row's ends and covered by both neighbour
            // rows; everything else of the row is outline.
            const std::int64_t inLo = std::max({s.lo + 1, up.lo, down.lo});
            const std::int64_t inHi = std::min({s.hi - 1, up.hi, down.hi});
            if (inLo <= inHi)
                FillRow(to, y, x1 + inLo, x1 + inHi + 1, brush);
        }
        up = s;
        s = down;
    }
}

bool CopyPixels(const PixelView& to, int x, int y, int w, int h, const ConstPixelView& from, int sx, int sy)
{
    auto inside = [](std::int64_t px, std::int64_t py, std::int64_t pw, std::int64_t ph, const ConstPixelView& v) {
        return px >= 0 && py >= 0 && px + pw <= v.Width && py + ph <= v.Height;
    };
    if (w < 0 || h < 0 || !inside(x, y, w, h, to) || !inside(sx, sy, w, h, from))
        return false;
    if (w == 0 || h == 0)
        return true;

    const auto bytes = static_cast<std::size_t>(w) * sizeof(Pixel);
    Pixel* const toFirst = to.Row(y) + x;
    const Pixel* const fromFirst = from.Row(sy) + sx;
    // Where the block moves to later pixels of the same memory, the rows are
    // walked against the direction of the move.
    const bool upward = std::less<const Pixel*>()(fromFirst, toFirst) && Overlap(to, from);
    for (int i = 0; i < h; ++i) {
        const int r = upward ? h - 1 - i : i;
        std::memmove(to.Row(y + r) + x, from.Row(sy + r) + sx, bytes);
    }
    return true;
}

void CopyScaled(const PixelView& to, const TRect& dest, const ConstPixelView& from, const TRect& source)
{
    if (from.Empty() || to.Empty())
        return;
    // A copy within the same pixels reads from a snapshot, so that written
    // target rows are never read back as source.
    std::vector<Pixel> snapshot;
    ConstPixelView src = from;
    if (Overlap(to, from)) {
        snapshot.resize(static_cast<std::size_t>(from.Width) * static_cast<std::size_t>(from.Height));
        for (int y = 0; y < from.Height; ++y)
            std::memcpy(snapshot.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(from.Width),
                        from.Row(y), static_cast<std::size_t>(from.Width) * sizeof(Pixel));
        src = ConstPixelView(snapshot.data(), from.Width, from.Height, from.Width);
    }

    const Clip c = ClipCopy(dest, to.Width, to.Height, source);
    if (c.Empty())
        return;
    const std::vector<Range> cols = SourceRanges(c.colFirst, c.colEnd, c.dw, c.sw, source.Left, src.Width);
    const std::vector<Range> rows = SourceRanges(c.rowFirst, c.rowEnd, c.dh, c.sh, source.Top, src.Height);
    RowCombiner combiner(src, cols);
    if (combiner.Empty())
        return;
    const int xBase = static_cast<int>(dest.Left + c.colFirst);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].Empty())
            continue;
        combiner.CombineRows(rows[r]);
        const int y = static_cast<int>(dest.Top + c.rowFirst + static_cast<std::int64_t>(r));
        combiner.WriteColumns(to.Row(y) + xBase);
    }
}

void Prefetch(const ConstPixelView& view, const TRect& r)
{
    const ConstPixelView part = view.Part(r);
    if (part.Empty())
        return;
    constexpr std::size_t Line = 64;
    for (int y = 0; y < part.Height; ++y) {
        const auto* const row = reinterpret_cast<const unsigned char*>(part.Row(y));
        const unsigned char* const last = row + static_cast<std::size_t>(part.Width - 1) * sizeof(Pixel);
        for (const unsigned char* p = row; p < last; p += Line)
            __builtin_prefetch(p);
        __builtin_prefetch(last);
    }
}

ScaledCopyPlan::ScaledCopyPlan(const TRect& dest, int destWidth, int destHeight, const TRect& source, int sourceWidth,
                               int sourceHeight)
{
    const Clip c = ClipCopy(dest, destWidth, destHeight, source);
    if (c.Empty())
        return;
    colFirst_ = static_cast<int>(dest.Left + c.colFirst);
    rowFirst_ = static_cast<int>(dest.Top + c.rowFirst);
    for (const auto& r : SourceRanges(c.colFirst, c.colEnd, c.dw, c.sw, source.Left, sourceWidth))
        cols_.push_back({r.lo, r.hi});
    for (const auto& r : SourceRanges(c.rowFirst, c.rowEnd, c.dh, c.sh, source.Top, sourceHeight))
        rows_.push_back({r.lo, r.hi});
    // For every source index v, the first target index whose range ends
    // after v and the first whose range starts at or after v: the ranges'
    // ends never fall, so the targets that a source run [lo, hi) reaches are
    // from the first table's lo to the second's hi.
    const auto tables = [](const std::vector<Sources>& ranges, int limit, std::vector<int>& from,
                           std::vector<int>& to) {
        from.assign(static_cast<std::size_t>(limit) + 1, 0);
        to.assign(static_cast<std::size_t>(limit) + 1, 0);
        std::size_t a = 0, b = 0;
        for (int v = 0; v <= limit; ++v) {
            while (a < ranges.size() && ranges[a].hi <= v)
                ++a;
            while (b < ranges.size() && ranges[b].lo < v)
                ++b;
            from[static_cast<std::size_t>(v)] = static_cast<int>(a);
            to[static_cast<std::size_t>(v)] = static_cast<int>(b);
        }
    };
    tables(cols_, sourceWidth, colFrom_, colTo_);
    tables(rows_, sourceHeight, rowFrom_, rowTo_);
}

TRect ScaledCopyPlan::TargetOf(const TRect& r) const
{
    if (colFrom_.empty() || rowFrom_.empty())
        return {0, 0, 0, 0};
    const auto at = [](const std::vector<int>& table, int v) {
        return table[static_cast<std::size_t>(std::clamp(v, 0, static_cast<int>(table.size()) - 1))];
    };
    const int c0 = at(colFrom_, r.Left), c1 = at(colTo_, r.Right);
    const int r0 = at(rowFrom_, r.Top), r1 = at(rowTo_, r.Bottom);
    if (c0 >= c1 || r0 >= r1 || r.Left >= r.Right || r.Top >= r.Bottom)
        return {0, 0, 0, 0};
    return {colFirst_ + c0, rowFirst_ + r0, colFirst_ + c1, rowFirst_ + r1};
}

void ScaledCopyPlan::CopySpan(Pixel* toRow, const ConstPixelView& from, int y, int left, int right) const
{
    const std::int64_t row = std::int64_t{y} - rowFirst_;
    if (row < 0 || row >= static_cast<std::int64_t>(rows_.size()))
        return;
    const Sources rows = rows_[static_cast<std::size_t>(row)];
    const std::int64_t first = std::max<std::int64_t>(std::int64_t{left} - colFirst_, 0);
    const std::int64_t end =
        std::min<std::int64_t>(std::int64_t{right} - colFirst_, static_cast<std::int64_t>(cols_.size()));
    if (rows.lo >= rows.hi || first >= end)
        return;
    Pixel* const out = toRow + colFirst_;
    // The span's source rows are ANDed into a scratch row a chunk of
    // columns at a time (a loop the compiler vectorises), then each target
    // pixel takes its one, two or more columns from it.
    constexpr int Chunk = 256;
    Pixel scratch[Chunk];
    std::int64_t i = first;
    while (i < end) {
        const int lo = cols_[static_cast<std::size_t>(i)].lo;
        std::int64_t j = i;
        while (j < end && cols_[static_cast<std::size_t>(j)].hi - lo <= Chunk)
            ++j;
        if (j == i) { // one target pixel wider than a chunk: its block directly
            const Sources c = cols_[static_cast<std::size_t>(i)];
            Pixel v = 0xFFFFFFFFu;
            for (int sy = rows.lo; sy < rows.hi; ++sy)
                for (int sx = c.lo; sx < c.hi; ++sx)
                    v &= from.Row(sy)[sx];
            out[i++] = v;
            continue;
        }
        // The ranges' ends never fall, so the chunk's last range ends last.
        const int n = std::max(cols_[static_cast<std::size_t>(j - 1)].hi - lo, 0);
        const Pixel* __restrict a = from.Row(rows.lo) + lo;
        Pixel* __restrict s = scratch;
        for (int k = 0; k < n; ++k)
            s[k] = a[k];
        for (int sy = rows.lo + 1; sy < rows.hi; ++sy) {
            const Pixel* __restrict b = from.Row(sy) + lo;
            for (int k = 0; k < n; ++k)
                s[k] &= b[k];
        }
        for (; i < j; ++i) {
            const Sources c = cols_[static_cast<std::size_t>(i)];
            if (c.lo >= c.hi)
                continue;
            Pixel v = s[c.lo - lo] & s[c.hi - 1 - lo];
            for (int sx = c.lo + 1; sx < c.hi - 1; ++sx)
                v &= s[sx - lo];
            out[i] = v;
        }
    }
}

} // namespace kvarnel::platform
