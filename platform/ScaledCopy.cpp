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
/// clipped to [0, srcLimit).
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
        const std::int64_t lo = std::max<std::int64_t>(srcStart + a, 0);
        const std::int64_t hi = std::min<std::int64_t>(srcStart + b, srcLimit);
        range = lo < hi ? Range{static_cast<int>(lo), static_cast<int>(hi)} : Range{0, 0};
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

void TCanvas::CopyRect(const TRect& dest, TCanvas& from, const TRect& source)
{
    CopyRectPart(dest, from, source, TRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
}

void TCanvas::CopyRectPart(const TRect& dest, TCanvas& from, const TRect& source, const TRect& part)
{
    const std::int64_t dw = std::int64_t{dest.Right} - dest.Left;
    const std::int64_t dh = std::int64_t{dest.Bottom} - dest.Top;
    const std::int64_t sw = std::int64_t{source.Right} - source.Left;
    const std::int64_t sh = std::int64_t{source.Bottom} - source.Top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;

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

    // Target columns and rows, counted from dest's corner, inside the image
    // and the part asked for.
    const std::int64_t colFirst =
        std::max<std::int64_t>({0, -std::int64_t{dest.Left}, std::int64_t{part.Left} - dest.Left});
    const std::int64_t colEnd =
        std::min<std::int64_t>({dw, std::int64_t{dst.width()} - dest.Left, std::int64_t{part.Right} - dest.Left});
    const std::int64_t rowFirst =
        std::max<std::int64_t>({0, -std::int64_t{dest.Top}, std::int64_t{part.Top} - dest.Top});
    const std::int64_t rowEnd =
        std::min<std::int64_t>({dh, std::int64_t{dst.height()} - dest.Top, std::int64_t{part.Bottom} - dest.Top});
    if (colFirst >= colEnd || rowFirst >= rowEnd)
        return;
    const std::vector<Range> cols = SourceRanges(colFirst, colEnd, dw, sw, source.Left, src->width());
    const std::vector<Range> rows = SourceRanges(rowFirst, rowEnd, dh, sh, source.Top, src->height());
    RowCombiner combiner(*src, cols);
    if (combiner.Empty())
        return;
    const int xBase = static_cast<int>(dest.Left + colFirst);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].Empty())
            continue;
        combiner.CombineRows(rows[r]);
        const int y = static_cast<int>(dest.Top + rowFirst + static_cast<std::int64_t>(r));
        combiner.WriteColumns(reinterpret_cast<QRgb*>(dst.scanLine(y)) + xBase);
    }
}

} // namespace kvarnel::platform
