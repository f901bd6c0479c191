// SPDX-License-Identifier: GPL-3.0-or-later
#include "BmpHeader.h"

#include <algorithm>

namespace kvarnel::platform::bmp {

namespace {

/// What the info header says beyond the fields kept in Header.
struct InfoFields {
    // Kept as read from offset 14, in 64 bits; ReadChannels adds 14 to it to find where the info
    // header ends.
    std::int64_t infoSize = 0;
    std::uint32_t planes = 0, clrUsed = 0;
    std::int64_t maskAt = -1; ///< where BITFIELDS masks are read, if any
};

// Only the 40-byte and larger headers set compression, clrUsed and maskAt; a 12-byte core header
// leaves them at BI_RGB, 0 and -1, and switches to 3-byte palette entries.
bool ReadInfoHeader(const Bytes& in, Header& hd, InfoFields& info)
{
    // ParseHeader has already checked 18 bytes, so offsets 14 to 17 are readable; the Has below
    // then keeps every later field read inside the stated header.
    info.infoSize = in.U32(14);
    if (!in.Has(14, info.infoSize))
        return false;
    const std::int64_t infoSize = info.infoSize;
    if (infoSize == 12) { // BITMAPCOREHEADER
        hd.width = in.U16(18);
        hd.height = in.U16(20);
        info.planes = in.U16(22);
        hd.bpp = in.U16(24);
        hd.paletteEntrySize = 3;
        return true;
    }
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return false; // OS/2 2.x and unknown headers
    hd.width = static_cast<std::int32_t>(in.U32(18));
    // Signed height: a negative value means rows are stored top to bottom, so -300 gives height
    // 300 with topDown set.
    const std::int64_t h = static_cast<std::int32_t>(in.U32(22));
    hd.topDown = h < 0;
    hd.height = h < 0 ? -h : h;
    info.planes = in.U16(26);
    hd.bpp = in.U16(28);
    hd.compression = in.U32(30);
    info.clrUsed = in.U32(46);
    // Both cases give offset 54: straight after a 40-byte header, or at the same place inside the
    // larger headers.
    info.maskAt = infoSize == 40 ? 54 : 14 + 40;
    return true;
}

bool WithinLimits(const Header& hd, const InfoFields& info)
{
    // The side limits keep width * height small before it is multiplied; 8192 x 512 is exactly
    // MaxPixels and passes, while 8192 x 513 fails.
    return info.planes == 1 && hd.width > 0 && hd.height > 0 && hd.width <= MaxSide && hd.height <= MaxSide &&
           hd.width * hd.height <= MaxPixels;
}

bool SupportedEncoding(const Header& hd)
{
    switch (hd.compression) {
    case BI_RGB:
        return hd.bpp == 1 || hd.bpp == 4 || hd.bpp == 8 || hd.bpp == 16 || hd.bpp == 24 || hd.bpp == 32;
    case BI_RLE8:
    case BI_RLE4:
        // RLE must match its bit depth and be bottom-up, the only row order DecodeRle writes.
        return hd.bpp == (hd.compression == BI_RLE8 ? 8 : 4) && !hd.topDown;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        return hd.bpp == 16 || hd.bpp == 32;
    default:
        return false; // JPEG, PNG and the rest
    }
}

/// Sets the colour channels; returns where the header (and any masks) end,
/// or -1 when the masks do not fit.
std::int64_t ReadChannels(const Bytes& in, Header& hd, const InfoFields& info)
{
    std::int64_t headerEnd = 14 + info.infoSize;
    if (hd.compression == BI_BITFIELDS || hd.compression == BI_ALPHABITFIELDS) {
        const std::int64_t masks = hd.compression == BI_ALPHABITFIELDS ? 16 : 12;
        if (info.infoSize == 40)
            headerEnd += masks; // masks follow a plain info header
        // The three colour masks must be readable and every mask must end by headerEnd: a 40-byte
        // header with BI_BITFIELDS gives 54 + 12 <= 66, but a 52-byte header with
        // BI_ALPHABITFIELDS gives 54 + 16 > 66 and is refused.
        if (!in.Has(info.maskAt, 12) || info.maskAt + masks > headerEnd)
            return -1;
        hd.r = Channel::From(in.U32(info.maskAt));
        hd.g = Channel::From(in.U32(info.maskAt + 4));
        hd.b = Channel::From(in.U32(info.maskAt + 8));
    } else if (hd.bpp == 16) {
        // Without masks, 16-bit pixels are 5-5-5 and 24- or 32-bit pixels 8-8-8; palette depths
        // leave the channels empty.
        hd.r = Channel::From(0x7C00);
        hd.g = Channel::From(0x03E0);
        hd.b = Channel::From(0x001F);
    } else if (hd.bpp >= 24) {
        hd.r = Channel::From(0x00FF0000);
        hd.g = Channel::From(0x0000FF00);
        hd.b = Channel::From(0x000000FF);
    }
    return headerEnd;
}

bool ReadPalette(const Bytes& in, Header& hd, const InfoFields& info, std::int64_t headerEnd, std::int64_t fileSize)
{
    hd.paletteAt = headerEnd;
    if (hd.bpp <= 8) {
        // A clrUsed of 0 means a full table (256 entries at 8 bpp); otherwise it is capped at 1 <<
        // bpp. Above 8 bpp paletteCount stays 0, so no palette bytes are required.
        const std::int64_t full = std::int64_t{1} << hd.bpp;
        hd.paletteCount = info.clrUsed == 0 ? full : std::min<std::int64_t>(info.clrUsed, full);
        if (info.clrUsed > 256)
            return false;
    }
    const std::int64_t paletteBytes = hd.paletteCount * hd.paletteEntrySize;
    // The palette must lie in the buffer and end by the pixel data, and the pixel data must start
    // inside the file.
    return in.Has(hd.paletteAt, paletteBytes) && hd.pixelsAt >= hd.paletteAt + paletteBytes && hd.pixelsAt <= fileSize;
}

} // namespace

// The steps run in this order because each uses fields set by the one before: ReadChannels needs
// bpp and compression, and ReadPalette needs headerEnd.
std::optional<Header> ParseHeader(const Bytes& in, std::int64_t fileSize)
{
    Header hd;
    if (!in.Has(0, 18) || in.U8(0) != 'B' || in.U8(1) != 'M')
        return std::nullopt;
    // Read before the info header, but only checked against the palette and the file size in
    // ReadPalette.
    hd.pixelsAt = in.U32(10);
    InfoFields info;
    if (!ReadInfoHeader(in, hd, info) || !WithinLimits(hd, info) || !SupportedEncoding(hd))
        return std::nullopt;
    const std::int64_t headerEnd = ReadChannels(in, hd, info);
    if (headerEnd < 0 || !ReadPalette(in, hd, info, headerEnd, fileSize))
        return std::nullopt;
    return hd;
}

} // namespace kvarnel::platform::bmp
