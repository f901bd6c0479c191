// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The BMP reader's limits, its bounds-checked view of the file's bytes and
// the parsed header. Private to the platform layer.
#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace kvarnel::platform::bmp {

// Far beyond any honest scene picture (799 x 300), so that a file can cost
// little memory whatever its header says.
constexpr std::int64_t MaxSide = 8192;
constexpr std::int64_t MaxPixels = 4LL * 1024 * 1024;
// The largest file worth reading: the largest pixel data a bitmap within the
// limits above can have, plus room for headers and a palette.
constexpr std::int64_t MaxFileBytes = MaxPixels * 4 + 64 * 1024;
// Enough for every header, bit mask and palette this reader accepts.
constexpr std::int64_t HeaderBytes = 4096;

enum : std::uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

class Bytes {
public:
    Bytes(const uchar* data, std::int64_t size) : data_(data), size_(size) {}
    std::int64_t Size() const { return size_; }
    bool Has(std::int64_t pos, std::int64_t n) const { return pos >= 0 && n >= 0 && pos <= size_ && n <= size_ - pos; }
    // Callers check Has() first.
    std::uint8_t U8(std::int64_t pos) const { return data_[pos]; }
    std::uint16_t U16(std::int64_t pos) const { return static_cast<std::uint16_t>(data_[pos] | data_[pos + 1] << 8); }
    std::uint32_t U32(std::int64_t pos) const
    {
        return static_cast<std::uint32_t>(data_[pos]) | static_cast<std::uint32_t>(data_[pos + 1]) << 8 |
               static_cast<std::uint32_t>(data_[pos + 2]) << 16 | static_cast<std::uint32_t>(data_[pos + 3]) << 24;
    }
    const uchar* At(std::int64_t pos) const { return data_ + pos; }

private:
    const uchar* data_;
    std::int64_t size_;
};

/// One colour channel given by a bit mask, scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0; // mask >> shift

    static Channel From(std::uint32_t mask)
    {
        Channel c;
        c.mask = mask;
        if (mask != 0) {
            while (((mask >> c.shift) & 1u) == 0)
                ++c.shift;
        }
        c.max = mask >> c.shift;
        return c;
    }
    std::uint32_t Get(std::uint32_t px) const
    {
        if (max == 0)
            return 0;
        const std::uint64_t v = (px & mask) >> shift;
        return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
    }
};

struct Header {
    std::int64_t width = 0, height = 0; // height > 0; topDown tells the row order
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = BI_RGB;
    std::int64_t paletteAt = 0;
    int paletteEntrySize = 4;
    std::int64_t paletteCount = 0;
    std::int64_t pixelsAt = 0;
    Channel r, g, b;
};

/// The header in `in`, which holds at least the file's first HeaderBytes
/// (or all of it) out of `fileSize`; nothing when it is not a bitmap this
/// reader accepts or lies outside the limits.
std::optional<Header> ParseHeader(const Bytes& in, std::int64_t fileSize);

inline bool Compressed(const Header& hd) { return hd.compression == BI_RLE8 || hd.compression == BI_RLE4; }

inline std::int64_t Stride(const Header& hd) { return (hd.width * hd.bpp + 31) / 32 * 4; }

} // namespace kvarnel::platform::bmp
