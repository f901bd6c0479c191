// SPDX-License-Identifier: GPL-3.0-or-later
// The scaled copy of a canvas rectangle. Source pixels merged into one
// target pixel are combined by bitwise AND, so thin dark detail (particles,
// sediment edges) survives the chamber's reduction from 235 rows to 70.
#include "Graphics.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kvarnel::platform {

namespace {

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
    RowCombiner(const QImage& src, const std::vector<Range>& cols) : src_(src), cols_(cols)
    {
        cmin_ = src.width();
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
        QRgb* __restrict s = scratch_.data();
        const std::size_t width = Width();
        if (rows.hi - rows.lo == 1) {
            std::memcpy(s, SourceRow(rows.lo), width * sizeof(QRgb));
            return;
        }
        const QRgb* __restrict a = SourceRow(rows.lo);
        const QRgb* __restrict b = SourceRow(rows.lo + 1);
        for (std::size_t i = 0; i < width; ++i)
            s[i] = a[i] & b[i];
        for (int sy = rows.lo + 2; sy < rows.hi; ++sy) {
            const QRgb* __restrict line = SourceRow(sy);
            for (std::size_t i = 0; i < width; ++i)
                s[i] &= line[i];
        }
    }

    void WriteColumns(QRgb* out)
    {
        const std::size_t width = Width();
        if (pairs_) {
            QRgb* __restrict both = scratch_.data() + width;
            const QRgb* s = scratch_.data();
            for (std::size_t i = 0; i + 1 < width; ++i)
                both[i] = s[i] & s[i + 1];
            both[width - 1] = s[width - 1]; // never picked: a pair needs a right neighbour
            for (std::size_t c = 0; c < cols_.size(); ++c)
                out[c] = s[pick_[c]];
            return;
        }
        const QRgb* sc = scratch_.data() - cmin_;
        for (std::size_t c = 0; c < cols_.size(); ++c) {
            const Range cc = cols_[c];
            if (cc.Empty())
                continue;
            // First and last together: no branch for the usual one or two
            // pixels, whose irregular mix would defeat branch prediction.
            QRgb v = sc[cc.lo] & sc[cc.hi - 1];
            for (int sx = cc.lo + 1; sx < cc.hi - 1; ++sx)
                v &= sc[sx];
            out[c] = v;
        }
    }

private:
    std::size_t Width() const { return static_cast<std::size_t>(cmax_ - cmin_); }
    const QRgb* SourceRow(int sy) const
    {
        return reinterpret_cast<const QRgb*>(src_.constBits() + sy * static_cast<std::size_t>(src_.bytesPerLine())) +
               cmin_;
    }

    const QImage& src_;
    const std::vector<Range>& cols_;
    int cmin_ = 0, cmax_ = 0;
    bool pairs_ = false;
    std::vector<std::uint32_t> pick_;
    std::vector<QRgb> scratch_;
};

} // namespace

namespace {

/// The target columns and rows of a scaled copy that lie inside the target
/// image, counted from dest's corner, with the rectangles' sizes.
struct Clip {
    std::int64_t dw, dh, sw, sh;
    std::int64_t colFirst, colEnd, rowFirst, rowEnd;
    bool Empty() const { return dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || colFirst >= colEnd || rowFirst >= rowEnd; }
};

Clip ClipCopy(const TRect& dest, QSize destImage, const TRect& source)
{
    Clip c;
    c.dw = std::int64_t{dest.Right} - dest.Left;
    c.dh = std::int64_t{dest.Bottom} - dest.Top;
    c.sw = std::int64_t{source.Right} - source.Left;
    c.sh = std::int64_t{source.Bottom} - source.Top;
    c.colFirst = std::max<std::int64_t>(0, -std::int64_t{dest.Left});
    c.colEnd = std::min<std::int64_t>(c.dw, std::int64_t{destImage.width()} - dest.Left);
    c.rowFirst = std::max<std::int64_t>(0, -std::int64_t{dest.Top});
    c.rowEnd = std::min<std::int64_t>(c.dh, std::int64_t{destImage.height()} - dest.Top);
    return c;
}

} // namespace

void TCanvas::CopyRect(const TRect& dest, TCanvas& from, const TRect& source)
{
    // A copy within one image reads from a snapshot, so that written target
    // rows are never read back as source.
    QImage snapshot;
    const QImage* src = &from.Image();
    if (src->constBits() == image_->constBits() && !src->isNull()) {
        snapshot = src->copy();
        src = &snapshot;
    }
    QImage& dst = *image_;
    if (src->isNull() || dst.isNull())
        return;

    const Clip c = ClipCopy(dest, dst.size(), source);
    if (c.Empty())
        return;
    const std::vector<Range> cols = SourceRanges(c.colFirst, c.colEnd, c.dw, c.sw, source.Left, src->width());
    const std::vector<Range> rows = SourceRanges(c.rowFirst, c.rowEnd, c.dh, c.sh, source.Top, src->height());
    RowCombiner combiner(*src, cols);
    if (combiner.Empty())
        return;
    const int xBase = static_cast<int>(dest.Left + c.colFirst);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].Empty())
            continue;
        combiner.CombineRows(rows[r]);
        const int y = static_cast<int>(dest.Top + c.rowFirst + static_cast<std::int64_t>(r));
        combiner.WriteColumns(reinterpret_cast<QRgb*>(dst.scanLine(y)) + xBase);
    }
}

TScaledCopy::TScaledCopy(const TRect& dest, QSize destImage, const TRect& source, QSize sourceImage)
    : destImage_(destImage),
      sourceImage_(sourceImage)
{
    const Clip c = ClipCopy(dest, destImage, source);
    if (c.Empty())
        return;
    colFirst_ = static_cast<int>(dest.Left + c.colFirst);
    rowFirst_ = static_cast<int>(dest.Top + c.rowFirst);
    for (const auto& r : SourceRanges(c.colFirst, c.colEnd, c.dw, c.sw, source.Left, sourceImage.width()))
        cols_.push_back({r.lo, r.hi});
    for (const auto& r : SourceRanges(c.rowFirst, c.rowEnd, c.dh, c.sh, source.Top, sourceImage.height()))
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
    tables(cols_, sourceImage.width(), colFrom_, colTo_);
    tables(rows_, sourceImage.height(), rowFrom_, rowTo_);
}

TRect TScaledCopy::TargetOf(const TRect& r) const
{
    const auto at = [](const std::vector<int>& table, int v) {
        return table[static_cast<std::size_t>(std::clamp(v, 0, static_cast<int>(table.size()) - 1))];
    };
    const int c0 = at(colFrom_, r.Left), c1 = at(colTo_, r.Right);
    const int r0 = at(rowFrom_, r.Top), r1 = at(rowTo_, r.Bottom);
    if (c0 >= c1 || r0 >= r1 || r.Left >= r.Right || r.Top >= r.Bottom)
        return {0, 0, 0, 0};
    return {colFirst_ + c0, rowFirst_ + r0, colFirst_ + c1, rowFirst_ + r1};
}

void TScaledCopy::CopySpan(QImage& to, const QImage& from, int y, int left, int right) const
{
    if (y < 0 || y >= to.height())
        return;
    CopySpan(reinterpret_cast<QRgb*>(to.scanLine(y)), from.constBits(), static_cast<std::size_t>(from.bytesPerLine()),
             y, left, right);
}

void TScaledCopy::CopySpan(QRgb* toRow, const uchar* fromBits, std::size_t fromStride, int y, int left, int right) const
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
    const auto line = [&](int sy) {
        return reinterpret_cast<const QRgb*>(fromBits + static_cast<std::size_t>(sy) * fromStride);
    };
    QRgb* const out = toRow + colFirst_;
    // The span's source rows are ANDed into a scratch row a chunk of
    // columns at a time (a loop the compiler vectorises), then each target
    // pixel takes its one, two or more columns from it.
    constexpr int Chunk = 256;
    QRgb scratch[Chunk];
    std::int64_t i = first;
    while (i < end) {
        const int lo = cols_[static_cast<std::size_t>(i)].lo;
        std::int64_t j = i;
        while (j < end && cols_[static_cast<std::size_t>(j)].hi - lo <= Chunk)
            ++j;
        if (j == i) { // one target pixel wider than a chunk: its block directly
            const Sources c = cols_[static_cast<std::size_t>(i)];
            QRgb v = 0xFFFFFFFFu;
            for (int sy = rows.lo; sy < rows.hi; ++sy)
                for (int sx = c.lo; sx < c.hi; ++sx)
                    v &= line(sy)[sx];
            out[i++] = v;
            continue;
        }
        // The ranges' ends never fall, so the chunk's last range ends last.
        const int n = std::max(cols_[static_cast<std::size_t>(j - 1)].hi - lo, 0);
        const QRgb* __restrict a = line(rows.lo) + lo;
        QRgb* __restrict s = scratch;
        for (int k = 0; k < n; ++k)
            s[k] = a[k];
        for (int sy = rows.lo + 1; sy < rows.hi; ++sy) {
            const QRgb* __restrict b = line(sy) + lo;
            for (int k = 0; k < n; ++k)
                s[k] &= b[k];
        }
        for (; i < j; ++i) {
            const Sources c = cols_[static_cast<std::size_t>(i)];
            if (c.lo >= c.hi)
                continue;
            QRgb v = s[c.lo - lo] & s[c.hi - 1 - lo];
            for (int sx = c.lo + 1; sx < c.hi - 1; ++sx)
                v &= s[sx - lo];
            out[i] = v;
        }
    }
}

} // namespace kvarnel::platform
