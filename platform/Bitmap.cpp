// TBitmap and its BMP reader. The reader is our own rather than Qt's: Qt's
// accepts a truncated file and leaves the missing rows uninitialised, and
// this code must stand up to arbitrary bytes. Every read is bounds-checked
// against the buffer and all size arithmetic is done in 64 bits.
#include "Graphics.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kvarnel::platform {

namespace {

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
    Bytes(const uchar* data, std::int64_t size)
        : data_(data), size_(size)
    {
    }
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
/// (or all of it) out of `fileSize`.
std::optional<Header> ParseHeader(const Bytes& in, std::int64_t fileSize)
{
    Header hd;
    if (!in.Has(0, 18) || in.U8(0) != 'B' || in.U8(1) != 'M')
        return std::nullopt;
    hd.pixelsAt = in.U32(10);
    const std::int64_t infoSize = in.U32(14);
    if (!in.Has(14, infoSize))
        return std::nullopt;

    std::uint32_t planes = 0, clrUsed = 0;
    std::int64_t maskAt = -1; // where BITFIELDS masks are read, if any
    if (infoSize == 12) { // BITMAPCOREHEADER
        hd.width = in.U16(18);
        hd.height = in.U16(20);
        planes = in.U16(22);
        hd.bpp = in.U16(24);
        hd.paletteEntrySize = 3;
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124) {
        hd.width = static_cast<std::int32_t>(in.U32(18));
        const std::int64_t h = static_cast<std::int32_t>(in.U32(22));
        hd.topDown = h < 0;
        hd.height = h < 0 ? -h : h;
        planes = in.U16(26);
        hd.bpp = in.U16(28);
        hd.compression = in.U32(30);
        clrUsed = in.U32(46);
        maskAt = infoSize == 40 ? 54 : 14 + 40;
    } else {
        return std::nullopt; // OS/2 2.x and unknown headers
    }

    if (planes != 1 || hd.width <= 0 || hd.height <= 0 || hd.width > MaxSide || hd.height > MaxSide ||
        hd.width * hd.height > MaxPixels)
        return std::nullopt;

    switch (hd.compression) {
    case BI_RGB:
        if (hd.bpp != 1 && hd.bpp != 4 && hd.bpp != 8 && hd.bpp != 16 && hd.bpp != 24 && hd.bpp != 32)
            return std::nullopt;
        break;
    case BI_RLE8:
    case BI_RLE4:
        if (hd.bpp != (hd.compression == BI_RLE8 ? 8 : 4) || hd.topDown)
            return std::nullopt;
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (hd.bpp != 16 && hd.bpp != 32)
            return std::nullopt;
        break;
    default:
        return std::nullopt; // JPEG, PNG and the rest
    }

    std::int64_t headerEnd = 14 + infoSize;
    if (hd.compression == BI_BITFIELDS || hd.compression == BI_ALPHABITFIELDS) {
        const std::int64_t masks = hd.compression == BI_ALPHABITFIELDS ? 16 : 12;
        if (infoSize == 40)
            headerEnd += masks; // masks follow a plain info header
        if (!in.Has(maskAt, 12) || maskAt + masks > headerEnd)
            return std::nullopt;
        hd.r = Channel::From(in.U32(maskAt));
        hd.g = Channel::From(in.U32(maskAt + 4));
        hd.b = Channel::From(in.U32(maskAt + 8));
    } else if (hd.bpp == 16) {
        hd.r = Channel::From(0x7C00);
        hd.g = Channel::From(0x03E0);
        hd.b = Channel::From(0x001F);
    } else if (hd.bpp >= 24) {
        hd.r = Channel::From(0x00FF0000);
        hd.g = Channel::From(0x0000FF00);
        hd.b = Channel::From(0x000000FF);
    }

    hd.paletteAt = headerEnd;
    if (hd.bpp <= 8) {
        const std::int64_t full = std::int64_t{1} << hd.bpp;
        hd.paletteCount = clrUsed == 0 ? full : std::min<std::int64_t>(clrUsed, full);
        if (clrUsed > 256)
            return std::nullopt;
    }
    const std::int64_t paletteBytes = hd.paletteCount * hd.paletteEntrySize;
    if (!in.Has(hd.paletteAt, paletteBytes) || hd.pixelsAt < hd.paletteAt + paletteBytes || hd.pixelsAt > fileSize)
        return std::nullopt;
    return hd;
}

bool Compressed(const Header& hd)
{
    return hd.compression == BI_RLE8 || hd.compression == BI_RLE4;
}

std::int64_t Stride(const Header& hd)
{
    return (hd.width * hd.bpp + 31) / 32 * 4;
}

/// How much of a file of `fileSize` bytes decoding reads; -1 when it is more
/// than the limits allow or more than the file has.
std::int64_t BytesToRead(const Header& hd, std::int64_t fileSize)
{
    const std::int64_t needed = Compressed(hd) ? std::min(fileSize, MaxFileBytes) : hd.pixelsAt + Stride(hd) * hd.height;
    return needed <= fileSize && needed <= MaxFileBytes ? needed : -1;
}

QRgb PaletteColor(const Bytes& in, const Header& hd, std::uint32_t index)
{
    if (index >= hd.paletteCount)
        return qRgb(0, 0, 0);
    const std::int64_t at = hd.paletteAt + std::int64_t{index} * hd.paletteEntrySize;
    return qRgb(in.U8(at + 2), in.U8(at + 1), in.U8(at));
}

/// Uncompressed rows into img, which holds the top-left part of the picture;
/// false when the file is shorter than the header implies.
bool DecodeRows(const Bytes& in, const Header& hd, QImage& img)
{
    const std::int64_t stride = Stride(hd);
    if (!in.Has(hd.pixelsAt, stride * hd.height))
        return false;
    const int w = img.width();
    for (std::int64_t fileRow = 0; fileRow < hd.height; ++fileRow) {
        const uchar* p = in.At(hd.pixelsAt + fileRow * stride);
        const std::int64_t y = hd.topDown ? fileRow : hd.height - 1 - fileRow;
        if (y >= img.height())
            continue;
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
        switch (hd.bpp) {
        case 1:
        case 4:
        case 8: {
            const int perByte = 8 / hd.bpp;
            const unsigned mask = (1u << hd.bpp) - 1;
            for (int x = 0; x < w; ++x) {
                const int shift = 8 - hd.bpp * (x % perByte + 1);
                out[x] = PaletteColor(in, hd, (p[x / perByte] >> shift) & mask);
            }
            break;
        }
        case 16:
            for (int x = 0; x < w; ++x) {
                const std::uint32_t px = p[2 * x] | p[2 * x + 1] << 8;
                out[x] = qRgb(hd.r.Get(px), hd.g.Get(px), hd.b.Get(px));
            }
            break;
        case 24:
            for (int x = 0; x < w; ++x)
                out[x] = qRgb(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
            break;
        case 32:
            for (int x = 0; x < w; ++x) {
                std::uint32_t px;
                std::memcpy(&px, p + 4 * x, 4);
                px = qFromLittleEndian(px);
                out[x] = qRgb(hd.r.Get(px), hd.g.Get(px), hd.b.Get(px));
            }
            break;
        }
    }
    return true;
}

/// RLE8/RLE4 rows (bottom-up) into img, which holds the top-left part of
/// the picture. Pixels the stream skips stay palette index 0; pixels beyond
/// the bitmap are dropped. False when the stream ends before its
/// end-of-bitmap mark.
bool DecodeRle(const Bytes& in, const Header& hd, QImage& img)
{
    const bool four = hd.compression == BI_RLE4;
    const std::int64_t w = hd.width, h = hd.height;
    const QRgb background = PaletteColor(in, hd, 0);
    for (int y = 0; y < img.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(img.scanLine(y)), img.width(), background);

    std::int64_t pos = hd.pixelsAt, x = 0, row = 0; // row counts from the bottom
    // A run of `count` pixels from x on, cut at the bitmap's right edge; only
    // the part inside img is written.
    auto run = [&](unsigned count, auto&& indexOf) {
        const std::int64_t n = std::min<std::int64_t>(count, w - x);
        if (n <= 0)
            return;
        const std::int64_t y = h - 1 - row;
        if (y >= 0 && y < img.height()) {
            auto* out = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
            for (std::int64_t i = 0; i < n && x + i < img.width(); ++i)
                out[x + i] = PaletteColor(in, hd, indexOf(static_cast<unsigned>(i)));
        }
        x += n;
    };
    while (in.Has(pos, 2)) {
        const unsigned count = in.U8(pos), value = in.U8(pos + 1);
        pos += 2;
        if (count > 0) { // encoded run
            run(count, [&](unsigned i) { return four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value; });
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++row;
            break;
        case 1: // end of bitmap
            return true;
        case 2: // delta
            if (!in.Has(pos, 2))
                return false;
            x += in.U8(pos);
            row += in.U8(pos + 1);
            pos += 2;
            break;
        default: { // absolute run of `value` pixels, padded to 16 bits
            const std::int64_t bytes = four ? (value + 1) / 2 : value;
            if (!in.Has(pos, bytes))
                return false;
            run(value, [&](unsigned i) {
                const unsigned b = in.U8(pos + (four ? i / 2 : i));
                return four ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b;
            });
            pos += bytes + (bytes & 1);
            break;
        }
        }
        if (row > h)
            return false; // moved past the last row without an end mark
    }
    return false;
}

/// The top-left `keep` part of the bitmap in `data` (all of it when keep is
/// not valid), or a null image when it is not a complete, valid bitmap.
QImage DecodeBmp(const uchar* data, std::int64_t size, QSize keep)
{
    const Bytes in(data, size);
    const std::optional<Header> hd = ParseHeader(in, size);
    if (!hd)
        return {};
    const std::int64_t w = keep.isValid() ? std::min<std::int64_t>(hd->width, keep.width()) : hd->width;
    const std::int64_t h = keep.isValid() ? std::min<std::int64_t>(hd->height, keep.height()) : hd->height;
    if (w <= 0 || h <= 0)
        return {};
    QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
    if (img.isNull())
        return {};
    const bool ok = Compressed(*hd) ? DecodeRle(in, *hd, img) : DecodeRows(in, *hd, img);
    return ok ? img : QImage();
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

/// Opens a regular file for reading, or returns -1. Anything else (a named
/// pipe, a device, a directory) is refused before it is opened, and again
/// after, without blocking: it may have been swapped in between.
int OpenRegularFile(const QString& fileName, std::int64_t& size)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = st.st_size;
    return fd;
}

/// The file's first `n` bytes; fewer when it has become shorter.
QByteArray ReadStart(int fd, std::int64_t n)
{
    QByteArray bytes(static_cast<qsizetype>(n), Qt::Uninitialized);
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, bytes.data() + done, static_cast<std::size_t>(n - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    bytes.truncate(static_cast<qsizetype>(done));
    return bytes;
}

} // namespace

TBitmap::TBitmap()
    : canvas_(std::make_unique<TCanvas>(&image_))
{
}

void TBitmap::LoadFromFile(const QString& fileName, QSize keep)
{
    std::int64_t size = 0;
    const FileDescriptor file(OpenRegularFile(fileName, size));
    if (file.Get() < 0) {
        Assign(QImage());
        throw EPlatformError("Cannot open file " + fileName.toStdString());
    }
    // The header decides how much is read, so a file whose header asks for
    // too much costs no more than its header.
    QByteArray bytes = ReadStart(file.Get(), std::min(size, HeaderBytes));
    const std::optional<Header> hd =
        ParseHeader(Bytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()), size);
    const std::int64_t toRead = hd ? BytesToRead(*hd, size) : -1;
    if (toRead < 0)
        bytes.clear();
    else if (toRead > bytes.size())
        bytes = ReadStart(file.Get(), toRead);
    LoadFromMemory(bytes, fileName, keep);
}

void TBitmap::LoadFromMemory(const QByteArray& bytes, const QString& nameForErrors, QSize keep)
{
    (void)nameForErrors; // the error text names no file, as the original's does
    QImage decoded;
    if (bytes.size() <= MaxFileBytes)
        decoded = DecodeBmp(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), keep);
    Assign(std::move(decoded));
    if (image_.isNull())
        throw EPlatformError("Bitmap image is not valid");
}

void TBitmap::Assign(QImage image)
{
    canvas_->Lock();
    image_ = std::move(image);
    canvas_->Unlock();
}

} // namespace kvarnel::platform
