// SPDX-License-Identifier: GPL-3.0-or-later
// TBitmap and its BMP reader. The reader is our own rather than Qt's: Qt's
// accepts a truncated file and leaves the missing rows uninitialised, and
// this code must stand up to arbitrary bytes. Every read is bounds-checked
// against the buffer and all size arithmetic is done in 64 bits.
#include "Graphics.h"

#include "BmpHeader.h"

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

using namespace bmp;

namespace {

/// How much of a file of `fileSize` bytes decoding reads; -1 when it is more
/// than the limits allow or more than the file has.
std::int64_t BytesToRead(const Header& hd, std::int64_t fileSize)
{
    const std::int64_t needed =
        Compressed(hd) ? std::min(fileSize, MaxFileBytes) : hd.pixelsAt + Stride(hd) * hd.height;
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

/// Where an RLE stream writes: the column and the row counted from the
/// bottom. Only the part of the bitmap that img holds is written.
class RleWriter {
public:
    RleWriter(const Bytes& in, const Header& hd, QImage& img) : in_(in), hd_(hd), img_(img)
    {
        const QRgb background = PaletteColor(in, hd, 0);
        for (int y = 0; y < img.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(img.scanLine(y)), img.width(), background);
    }

    /// A run of `count` pixels from the current column on, cut at the
    /// bitmap's right edge; indexOf(i) gives pixel i's palette index.
    template <class IndexOf> void Run(unsigned count, IndexOf&& indexOf)
    {
        const std::int64_t n = std::min<std::int64_t>(count, hd_.width - x_);
        if (n <= 0)
            return;
        const std::int64_t y = hd_.height - 1 - row_;
        if (y >= 0 && y < img_.height()) {
            auto* out = reinterpret_cast<QRgb*>(img_.scanLine(static_cast<int>(y)));
            for (std::int64_t i = 0; i < n && x_ + i < img_.width(); ++i)
                out[x_ + i] = PaletteColor(in_, hd_, indexOf(static_cast<unsigned>(i)));
        }
        x_ += n;
    }
    void EndLine()
    {
        x_ = 0;
        ++row_;
    }
    void Move(unsigned dx, unsigned dy)
    {
        x_ += dx;
        row_ += dy;
    }
    /// Moved past the last row without an end mark.
    bool PastLastRow() const { return row_ > hd_.height; }

private:
    const Bytes& in_;
    const Header& hd_;
    QImage& img_;
    std::int64_t x_ = 0, row_ = 0;
};

/// RLE8/RLE4 rows (bottom-up) into img, which holds the top-left part of
/// the picture. Pixels the stream skips stay palette index 0; pixels beyond
/// the bitmap are dropped. False when the stream ends before its
/// end-of-bitmap mark.
bool DecodeRle(const Bytes& in, const Header& hd, QImage& img)
{
    const bool four = hd.compression == BI_RLE4;
    auto nibbleOrByte = [four](unsigned b, unsigned i) { return four ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b; };
    RleWriter out(in, hd, img);
    std::int64_t pos = hd.pixelsAt;
    while (in.Has(pos, 2)) {
        const unsigned count = in.U8(pos), value = in.U8(pos + 1);
        pos += 2;
        if (count > 0) { // encoded run
            out.Run(count, [&](unsigned i) { return nibbleOrByte(value, i); });
            continue;
        }
        switch (value) {
        case 0: // end of line
            out.EndLine();
            break;
        case 1: // end of bitmap
            return true;
        case 2: // delta
            if (!in.Has(pos, 2))
                return false;
            out.Move(in.U8(pos), in.U8(pos + 1));
            pos += 2;
            break;
        default: { // absolute run of `value` pixels, padded to 16 bits
            const std::int64_t bytes = four ? (value + 1) / 2 : value;
            if (!in.Has(pos, bytes))
                return false;
            out.Run(value, [&](unsigned i) { return nibbleOrByte(in.U8(pos + (four ? i / 2 : i)), i); });
            pos += bytes + (bytes & 1);
            break;
        }
        }
        if (out.PastLastRow())
            return false;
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

TBitmap::TBitmap() : canvas_(std::make_unique<TCanvas>(&image_)) {}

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
    LoadFromMemory(bytes, keep);
}

void TBitmap::LoadFromMemory(const QByteArray& bytes, QSize keep)
{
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
