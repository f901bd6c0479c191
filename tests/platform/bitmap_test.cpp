// SPDX-License-Identifier: GPL-3.0-or-later
#include "Graphics.h"
#include "Sanitizers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <chrono>
#include <climits>
#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kvarnel::platform;

namespace {

// Writes the low byte first: little-endian, as BMP fields are stored.
void Put16(QByteArray& b, int at, std::uint32_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(QByteArray& b, int at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

/// A BMP file with a 40-byte info header, built field by field so that a
/// test can spoil any of them.
struct Bmp {
    // Signed, so tests can write zero, negative (top-down) and INT_MIN heights.
    std::int32_t width = 0, height = 0;
    int bpp = 24;
    std::uint32_t compression = 0;
    std::vector<QRgb> palette;
    std::vector<std::uint32_t> masks; // written after the header (BITFIELDS)
    QByteArray pixels;                // exactly as stored in the file

    // Builds a 14-byte file header, a 40-byte info header, any masks, the palette and then the
    // pixels. The pixel offset is where the pixels start: Good8's six palette entries give 14 + 40
    // + 24 = 78. The fields at 34..45 stay zero.
    QByteArray Bytes() const
    {
        const int headers = 14 + 40 + int(masks.size()) * 4;
        const int offset = headers + int(palette.size()) * 4;
        QByteArray b(offset, '\0');
        b[0] = 'B';
        b[1] = 'M';
        Put32(b, 2, std::uint32_t(offset + pixels.size()));
        Put32(b, 10, std::uint32_t(offset));
        Put32(b, 14, 40);
        Put32(b, 18, std::uint32_t(width));
        Put32(b, 22, std::uint32_t(height));
        Put16(b, 26, 1);
        Put16(b, 28, std::uint32_t(bpp));
        Put32(b, 30, compression);
        Put32(b, 46, std::uint32_t(palette.size()));
        for (std::size_t i = 0; i < masks.size(); ++i)
            Put32(b, 54 + int(i) * 4, masks[i]);
        for (std::size_t i = 0; i < palette.size(); ++i)
            Put32(b, headers + int(i) * 4, palette[i] & 0xFFFFFF); // B, G, R, 0
        return b + pixels;
    }
};

/// Stored rows (bottom row first) from `rows` given top row first; each row
/// padded to four bytes.
QByteArray StoredRows(std::vector<QByteArray> rows)
{
    // Rows are taken in reverse so the bottom row is stored first, and each is padded with zeros
    // to a multiple of four bytes.
    QByteArray out;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        QByteArray r = *it;
        while (r.size() % 4 != 0)
            r.append('\0');
        out += r;
    }
    return out;
}

QByteArray Raw(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b.append(char(v));
    return b;
}

const QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), W = qRgb(255, 255, 255), K = qRgb(0, 0, 0),
           Y = qRgb(255, 255, 0);

/// 3 x 2: top row red, green, blue; bottom row white, black, yellow.
const std::vector<QRgb> Expected3x2 = {R, G, B, W, K, Y};

Bmp Good24()
{
    Bmp b;
    b.width = 3;
    b.height = 2;
    // 24-bit pixels are stored blue, green, red, so 0,0,255 is red.
    b.pixels = StoredRows({Raw({0, 0, 255, 0, 255, 0, 255, 0, 0}), Raw({255, 255, 255, 0, 0, 0, 0, 255, 255})});
    return b;
}

Bmp Good8()
{
    Bmp b;
    b.width = 3;
    b.height = 2;
    b.bpp = 8;
    b.palette = {R, G, B, W, K, Y};
    // Palette indices: the top row 0,1,2 is R, G, B.
    b.pixels = StoredRows({Raw({0, 1, 2}), Raw({3, 4, 5})});
    return b;
}

Bmp TopDown8()
{
    Bmp b = Good8();
    // A negative height means rows are stored top first. Passing the rows swapped to StoredRows,
    // which reverses them, stores 0,1,2 first.
    b.height = -2;
    b.pixels = StoredRows({Raw({3, 4, 5}), Raw({0, 1, 2})});
    return b;
}

Bmp Rle8()
{
    Bmp b = Good8();
    b.compression = 1;
    // Bottom row: runs of one 3, one 4, one 5; end of line. Top row: an
    // absolute run 0 1 2, padded to 16 bits; end of bitmap.
    b.pixels = Raw({1, 3, 1, 4, 1, 5, 0, 0, 0, 3, 0, 1, 2, 0, 0, 1});
    return b;
}

// Reads the loaded canvas row by row from the top, in the order of Expected3x2.
std::vector<QRgb> Pixels(TBitmap& bmp)
{
    std::vector<QRgb> out;
    const QImage& img = bmp.Canvas()->Image();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.push_back(img.pixel(x, y));
    return out;
}

// Returns the error text, or "" when the load succeeds. After a failure the bitmap must be 0 by 0.
std::string LoadError(const QByteArray& bytes)
{
    TBitmap bmp;
    try {
        bmp.LoadFromMemory(bytes);
    } catch (const EPlatformError& e) {
        EXPECT_EQ(bmp.Width(), 0);
        EXPECT_EQ(bmp.Height(), 0);
        return e.what();
    }
    return "";
}

// Cases that leave `expected` unset check against the 3 × 2 picture.
struct GoodCase {
    const char* name;
    std::function<Bmp()> make;
    std::vector<QRgb> expected = Expected3x2;
};

TEST(BitmapLoader, ReadsValidBitmaps)
{
    const GoodCase cases[] = {
        {"24-bit", Good24},
        {"8-bit palette", Good8},
        {"8-bit top-down", TopDown8},
        {"4-bit palette",
         [] {
             Bmp b = Good8();
             b.bpp = 4;
             // Two pixels per byte, high nibble first: 0x01, 0x20 gives 0, 1, 2 and a padding
             // nibble.
             b.pixels = StoredRows({Raw({0x01, 0x20}), Raw({0x34, 0x50})});
             return b;
         }},
        {"1-bit palette",
         [] {
             Bmp b;
             b.width = 3;
             b.height = 2;
             b.bpp = 1;
             b.palette = {K, W};
             // One bit per pixel, highest bit first, with index 0 = K and 1 = W: 101 gives W K W
             // and 010 gives K W K.
             b.pixels = StoredRows({Raw({0b10100000}), Raw({0b01000000})});
             return b;
         },
         {W, K, W, K, W, K}},
        {"16-bit 5-5-5",
         [] {
             Bmp b;
             b.width = 3;
             b.height = 2;
             b.bpp = 16;
             // Little-endian 5-5-5 words: 0x7C00 red, 0x03E0 green, 0x001F blue, 0x7FFF white,
             // 0x0000 black and 0x7FE0 yellow. A full 5-bit channel must come out as 255.
             b.pixels =
                 StoredRows({Raw({0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}), Raw({0xFF, 0x7F, 0x00, 0x00, 0xE0, 0x7F})});
             return b;
         }},
        {"16-bit bitfields 5-6-5",
         [] {
             Bmp b;
             b.width = 3;
             b.height = 2;
             b.bpp = 16;
             b.compression = 3;
             b.masks = {0xF800, 0x07E0, 0x001F};
             // Compression 3 takes the channel masks from after the header, here red 0xF800, green
             // 0x07E0 and blue 0x001F. 0xFFFF is white and 0xFFE0 is yellow.
             b.pixels =
                 StoredRows({Raw({0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00}), Raw({0xFF, 0xFF, 0x00, 0x00, 0xE0, 0xFF})});
             return b;
         }},
        {"32-bit",
         [] {
             Bmp b;
             b.width = 3;
             b.height = 2;
             b.bpp = 32;
             // Four bytes per pixel, blue, green, red and an unused byte.
             b.pixels = StoredRows({Raw({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}),
                                    Raw({255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0})});
             return b;
         }},
        {"RLE8", Rle8},
    };
    for (const GoodCase& c : cases) {
        TBitmap bmp;
        ASSERT_NO_THROW(bmp.LoadFromMemory(c.make().Bytes())) << c.name;
        EXPECT_EQ(bmp.Width(), 3) << c.name;
        EXPECT_EQ(bmp.Height(), 2) << c.name;
        // Every accepted depth and compression is loaded into an RGB32 image.
        EXPECT_EQ(bmp.Canvas()->Image().format(), QImage::Format_RGB32) << c.name;
        EXPECT_EQ(Pixels(bmp), c.expected) << c.name;
    }
}

// Every malformed input must give the same generic message and leave the bitmap empty. 4096 × 2048
// is refused while 2048 × 2048 is accepted below. 2000 × 2000 passes the size limit but has far
// too little data. An offset of 60 points inside Good8's palette, which ends at 78.
TEST(BitmapLoader, RefusesInvalidBitmaps)
{
    struct BadCase {
        const char* name;
        std::function<QByteArray()> make;
    } cases[] = {
        {"empty", [] { return QByteArray(); }},
        {"not BM",
         [] {
             QByteArray b = Good24().Bytes();
             b[0] = 'X';
             return b;
         }},
        {"truncated by one byte", [] { return Good24().Bytes().chopped(1); }},
        {"truncated header", [] { return Good24().Bytes().left(30); }},
        {"8-bit truncated", [] { return Good8().Bytes().chopped(3); }},
        {"zero width",
         [] {
             Bmp b = Good24();
             b.width = 0;
             return b.Bytes();
         }},
        {"negative width",
         [] {
             Bmp b = Good24();
             b.width = -3;
             return b.Bytes();
         }},
        {"zero height",
         [] {
             Bmp b = Good24();
             b.height = 0;
             return b.Bytes();
         }},
        {"most negative height",
         [] {
             Bmp b = Good24();
             b.height = INT_MIN;
             return b.Bytes();
         }},
        {"huge sides",
         [] {
             Bmp b = Good24();
             b.width = 100000;
             b.height = 100000;
             return b.Bytes();
         }},
        {"over the pixel limit",
         [] {
             Bmp b = Good24();
             b.width = 4096;
             b.height = 2048;
             return b.Bytes();
         }},
        {"plausible size, short data",
         [] {
             Bmp b = Good24();
             b.width = 2000;
             b.height = 2000;
             return b.Bytes();
         }},
        {"bits per pixel 7",
         [] {
             Bmp b = Good24();
             b.bpp = 7;
             return b.Bytes();
         }},
        {"JPEG compression",
         [] {
             Bmp b = Good24();
             b.compression = 4;
             return b.Bytes();
         }},
        {"RLE8 at 24 bits",
         [] {
             Bmp b = Good24();
             b.compression = 1;
             return b.Bytes();
         }},
        {"bitfields without masks",
         [] {
             Bmp b = Good24();
             b.bpp = 32;
             b.compression = 3;
             b.pixels = QByteArray(3 * 2 * 4, '\0');
             QByteArray bytes = b.Bytes();
             // Only the 54 header bytes remain, so the masks that compression 3 needs are missing.
             return bytes.left(54); // header only
         }},
        {"pixel offset past the end",
         [] {
             QByteArray b = Good24().Bytes();
             Put32(b, 10, 0xFFFFFFF0u);
             return b;
         }},
        {"pixel offset inside the palette",
         [] {
             QByteArray b = Good8().Bytes();
             Put32(b, 10, 60);
             return b;
         }},
        {"info header size 0",
         [] {
             QByteArray b = Good24().Bytes();
             Put32(b, 14, 0);
             return b;
         }},
        {"info header size huge",
         [] {
             QByteArray b = Good24().Bytes();
             Put32(b, 14, 0xFFFFFFFFu);
             return b;
         }},
        {"RLE8 without end mark",
         [] {
             Bmp b = Good8();
             b.compression = 1;
             // Two runs of three, for rows 0 and 1, split by an end-of-line mark, but no 0 1
             // end-of-bitmap mark follows.
             b.pixels = Raw({3, 1, 0, 0, 3, 2});
             return b.Bytes();
         }},
        {"RLE8 absolute run cut short",
         [] {
             Bmp b = Good8();
             b.compression = 1;
             // An absolute run announces 200 indices but only two follow.
             b.pixels = Raw({0, 200, 1, 2});
             return b.Bytes();
         }},
        {"RLE8 delta past the last row",
         [] {
             Bmp b = Good8();
             b.compression = 1;
             // The delta 0 2 moves 0 right and 9 rows, past the 2-row picture.
             b.pixels = Raw({0, 2, 0, 9, 1, 1, 0, 1});
             return b.Bytes();
         }},
    };
    for (const BadCase& c : cases)
        EXPECT_EQ(LoadError(c.make()), "Bitmap image is not valid") << c.name;
}

// With a size given, LoadFromMemory keeps only the top-left part: 2 × 1 gives red and green. A
// size larger than the picture keeps the whole 3 × 2.
TEST(BitmapLoader, KeepsOnlyTheTopLeftPart)
{
    const GoodCase cases[] = {
        {"24-bit", Good24},
        {"8-bit top-down", TopDown8},
        {"RLE8", Rle8},
    };
    for (const GoodCase& c : cases) {
        TBitmap bmp;
        ASSERT_NO_THROW(bmp.LoadFromMemory(c.make().Bytes(), QSize(2, 1))) << c.name;
        EXPECT_EQ(Pixels(bmp), (std::vector<QRgb>{R, G})) << c.name;
        // A part larger than the picture keeps the picture's own size.
        ASSERT_NO_THROW(bmp.LoadFromMemory(c.make().Bytes(), QSize(799, 300))) << c.name;
        EXPECT_EQ(Pixels(bmp), Expected3x2) << c.name;
    }
    // Pixels beyond the kept part must still be there: a short file is refused.
    TBitmap bmp;
    // Even when a 1 × 1 part is asked for, a file one byte short is refused.
    EXPECT_THROW(bmp.LoadFromMemory(Good24().Bytes().chopped(1), QSize(1, 1)), EPlatformError);
}

/// What loading a file into the composed size did, measured in a child
/// process that is killed at the deadline.
struct ChildLoad {
    bool ended = false;
    std::string error;
    long growthKb = 0; ///< peak resident memory above the child's start
    long long ms = 0;
};

// Forks a child that loads the file at 799 × 300. The child measures the growth of its peak
// resident size, in KB as getrusage reports on Linux, and writes "growth\nerror" into a pipe. The
// parent reads until end of file or the deadline, and kills the child if time runs out.
ChildLoad LoadInChild(const QString& path, int deadlineMs)
{
    ChildLoad result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Each side closes the pipe end it does not use. The parent closing its write end is what
        // lets read return 0 once the child exits.
        close(fds[0]);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        std::string error;
        {
            TBitmap bmp;
            try {
                bmp.LoadFromFile(path, QSize(799, 300));
            } catch (const EPlatformError& e) {
                error = e.what();
            }
            getrusage(RUSAGE_SELF, &after);
        }
        const std::string report = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + error;
        (void)!write(fds[1], report.data(), report.size());
        // _exit skips atexit handlers and stdio flushing, so the forked copy does not run the test
        // process's shutdown.
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    for (;;) {
        const auto left =
            deadlineMs -
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        pollfd p{fds[0], POLLIN, 0};
        // The poll timeout is the time still left. A timeout or poll error ends the loop with
        // `ended` still false.
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buf[512];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            result.ended = true;
            break;
        }
        report.append(buf, static_cast<std::size_t>(n));
    }
    result.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (!result.ended)
        kill(pid, SIGKILL);
    // The child is reaped whether it ended or was killed.
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    // A child killed before writing leaves growthKb 0 and the error empty.
    const auto nl = report.find('\n');
    if (nl != std::string::npos) {
        result.growthKb = std::stol(report.substr(0, nl));
        result.error = report.substr(nl + 1);
    }
    return result;
}

using kvarnel::test::UnderThreadSanitizer;

// Whatever lies where the picture should be, the load ends at once and
// costs far less than the 100 MB a picture may take at most.
TEST(BitmapLoader, HostileFilesEndQuicklyWithinAMemoryCeiling)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo.bmp"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.bmp"));
    ASSERT_EQ(symlink("/dev/zero", zero.toLocal8Bit().constData()), 0);
    auto write = [&](const QString& name, const QByteArray& bytes, qint64 size = -1) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        if (size > 0) {
            EXPECT_TRUE(f.resize(size));
        }
        return f.fileName();
    };
    Bmp rle = Good8();
    rle.compression = 1;
    // 16384 × 4096 is 64M pixels, far over the limit, from a file of about 1 KB.
    rle.width = 16384;
    rle.height = 4096;
    rle.pixels = QByteArray(1024, '\0') + Raw({0, 1});
    Bmp largest; // the largest picture the reader accepts: 2048 x 2048 at 32 bits
    largest.width = 2048;
    largest.height = 2048;
    largest.bpp = 32;
    // 2048 × 2048 × 4 bytes is 16 MiB of pixel data, well under the 48 MB ceiling.
    largest.pixels = QByteArray(2048 * 2048 * 4, '\x40');

    struct Case {
        const char* name;
        QString path;
        const char* error; ///< "" when it loads
    } cases[] = {
        {"named pipe", fifo, "Cannot open file "},
        {"link to /dev/zero", zero, "Cannot open file "},
        {"1 KB RLE declaring 16384 x 4096", write(QStringLiteral("huge.bmp"), rle.Bytes()),
         "Bitmap image is not valid"},
        {"1 GB sparse file with a small header", write(QStringLiteral("sparse.bmp"), Good24().Bytes(), 1LL << 30), ""},
        {"largest accepted picture", write(QStringLiteral("largest.bmp"), largest.Bytes()), ""},
    };
    // ThreadSanitizer's shadow memory multiplies every allocation several times.
    constexpr long CeilingKb = (UnderThreadSanitizer ? 5 : 1) * 48 * 1024;
    for (const Case& c : cases) {
        const ChildLoad r = LoadInChild(c.path, 5000);
        ASSERT_TRUE(r.ended) << c.name << ": still loading after 5 s";
        // Open errors carry the path, so the expected text is built per case.
        const std::string expected =
            std::string(c.error) == "Cannot open file " ? c.error + c.path.toStdString() : std::string(c.error);
        EXPECT_EQ(r.error, expected) << c.name;
        EXPECT_LT(r.growthKb, CeilingKb) << c.name;
        std::printf("%-40s %5lld ms  peak +%ld KB\n", c.name, r.ms, r.growthKb);
    }
}

// A failed load after a good one resets the bitmap to 0 by 0. Drawing on its canvas afterwards
// must not fail.
TEST(BitmapLoader, FailureLeavesTheBitmapEmpty)
{
    TBitmap bmp;
    bmp.LoadFromMemory(Good24().Bytes());
    ASSERT_EQ(bmp.Width(), 3);
    EXPECT_THROW(bmp.LoadFromMemory(Good24().Bytes().chopped(1)), EPlatformError);
    EXPECT_EQ(bmp.Width(), 0);
    EXPECT_EQ(bmp.Height(), 0);
    // Its canvas still works, drawing nothing.
    bmp.Canvas()->Rectangle(0, 0, 5, 5);
}

// The open error repeats the path exactly as it was given.
TEST(BitmapLoader, MissingFileNamesTheFile)
{
    TBitmap bmp;
    try {
        bmp.LoadFromFile(QStringLiteral("no-such-dir/Brelt3a.bmp"));
        FAIL() << "no error";
    } catch (const EPlatformError& e) {
        EXPECT_STREQ(e.what(), "Cannot open file no-such-dir/Brelt3a.bmp");
    }
    EXPECT_EQ(bmp.Width(), 0);
}

// A 799 × 300 picture saved by Qt must load back equal. The same file with its last 799 · 3 bytes
// removed must be refused with the generic message.
TEST(BitmapLoader, ReadsAFileWrittenByQt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture(799, 300, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    const QString path = dir.filePath(QStringLiteral("Brelt3a.bmp"));
    ASSERT_TRUE(picture.save(path, "BMP"));

    TBitmap bmp;
    bmp.LoadFromFile(path);
    EXPECT_EQ(bmp.Canvas()->Image(), picture);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    QFile cut(path);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(whole.left(whole.size() - 799 * 3)); // one row short
    cut.close();
    try {
        bmp.LoadFromFile(path);
        FAIL() << "no error";
    } catch (const EPlatformError& e) {
        EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
}

} // namespace
