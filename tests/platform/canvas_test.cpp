// SPDX-License-Identifier: GPL-3.0-or-later
#include "Graphics.h"

#include <gtest/gtest.h>

#include <climits>

using namespace kvarnel::platform;

namespace {

constexpr QRgb White = 0xFFFFFFFF;
// TColor keeps red in its low byte and blue in its high byte: CanvasColours below sets 0x000505A0
// and reads back qRgb(0xA0, 0x05, 0x05).
constexpr TColor PenColor = 0x000000FF;   // red
constexpr TColor BrushColor = 0x0000FF00; // green
// PenRgb and BrushRgb are PenColor and BrushColor as they read back from a Format_RGB32 image,
// with a full 0xFF alpha byte.
constexpr QRgb PenRgb = 0xFFFF0000;
constexpr QRgb BrushRgb = 0xFF00FF00;

QImage Filled(int w, int h, QRgb color)
{
    // With Format_RGB32, pixel() reports every pixel as opaque, so comparing it exactly with the
    // 0xFF-alpha constants above works.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

/// Pixels that differ from `background`, as "x,y" keys for readable failures.
std::vector<QPoint> Changed(const QImage& img, QRgb background)
{
    // Scans row by row, left to right, so the points come out in y-then-x order.
    // OneByOneBoxDrawsOnePixel compares against a list in that order.
    std::vector<QPoint> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background)
                out.emplace_back(x, y);
    return out;
}

class Canvas : public ::testing::Test {
protected:
    // image is declared before canvas, so it is built first and canvas is given the address of a
    // finished image.
    QImage image = Filled(300, 300, White);
    TCanvas canvas{&image};
    void SetUp() override
    {
        // Each test starts from a white 300x300 image with distinct pen and brush colours, so
        // outline pixels and fill pixels can be told apart.
        canvas.Pen.Color = PenColor;
        canvas.Brush.Color = BrushColor;
    }
};

TEST_F(Canvas, RectangleCoversItsBoxWithoutRightAndBottomEdges)
{
    // The box is half-open: columns 42..281 and rows 163..285, which is 240 by 123 pixels.
    canvas.Rectangle(42, 163, 282, 286);
    // ASSERT stops at the first stray pixel instead of logging thousands of them.
    for (const QPoint& p : Changed(image, White)) {
        ASSERT_TRUE(p.x() >= 42 && p.x() <= 281 && p.y() >= 163 && p.y() <= 285) << p.x() << "," << p.y();
    }
    // Corners, edge midpoints and the interior, plus one pixel just outside each of the four
    // sides.
    struct Case {
        int x, y;
        QRgb expected;
    } cases[] = {
        {42, 163, PenRgb},    {281, 163, PenRgb}, {42, 285, PenRgb},  {281, 285, PenRgb},  {150, 163, PenRgb},
        {150, 285, PenRgb},   {42, 200, PenRgb},  {281, 200, PenRgb}, {43, 164, BrushRgb}, {280, 284, BrushRgb},
        {150, 200, BrushRgb}, {282, 200, White},  {150, 286, White},  {41, 200, White},    {150, 162, White},
    };
    for (const Case& c : cases)
        EXPECT_EQ(image.pixel(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(Canvas, EllipseStaysInsideItsBoxAndFillsItsMiddle)
{
    // A 5x5 box covering pixels 100..104 across and 70..74 down, with its middle at 102,72.
    canvas.Ellipse(100, 70, 105, 75);
    const auto changed = Changed(image, White);
    EXPECT_FALSE(changed.empty());
    for (const QPoint& p : changed)
        EXPECT_TRUE(p.x() >= 100 && p.x() <= 104 && p.y() >= 70 && p.y() <= 74) << p.x() << "," << p.y();
    EXPECT_EQ(image.pixel(102, 72), BrushRgb);
    EXPECT_EQ(image.pixel(100, 72), PenRgb); // outline reaches each side
    EXPECT_EQ(image.pixel(104, 72), PenRgb);
    EXPECT_EQ(image.pixel(102, 70), PenRgb);
    EXPECT_EQ(image.pixel(102, 74), PenRgb);
    EXPECT_EQ(image.pixel(100, 70), White); // corners stay clear
    EXPECT_EQ(image.pixel(104, 74), White);
}

TEST_F(Canvas, EllipseIsSymmetricAndThinOnesStayJoined)
{
    // Even and odd sizes, and boxes only one or two pixels thin in either direction.
    struct Box {
        int w, h;
    } boxes[] = {{14, 14}, {13, 13}, {2, 10}, {10, 2}, {1, 7}, {40, 3}};
    for (const Box& b : boxes) {
        // Cleared each round so pixels left by the previous box do not spoil the symmetry checks.
        image.fill(White);
        canvas.Ellipse(10, 10, 10 + b.w, 10 + b.h);
        for (int j = 0; j < b.h; ++j) {
            int painted = 0;
            for (int i = 0; i < b.w; ++i) {
                painted += image.pixel(10 + i, 10 + j) != White;
                // Mirror across the vertical axis: column i is compared with column w-1-i in the
                // same row.
                EXPECT_EQ(image.pixel(10 + i, 10 + j), image.pixel(10 + b.w - 1 - i, 10 + j)) << b.w << "x" << b.h;
                // Mirror across the horizontal axis: row j is compared with row h-1-j.
                EXPECT_EQ(image.pixel(10 + i, 10 + j), image.pixel(10 + i, 10 + b.h - 1 - j)) << b.w << "x" << b.h;
            }
            // Every row inside the box has at least one painted pixel, so a thin ellipse such as
            // 1x7 or 40x3 shows no gaps.
            EXPECT_GT(painted, 0) << b.w << "x" << b.h << " row " << j;
        }
    }
}

TEST_F(Canvas, EmptyBoxDrawsNothing)
{
    // Zero width, zero height, each reversed order, and a box whose right minus left overflows
    // int; none of them may draw.
    struct Box {
        int x1, y1, x2, y2;
    } boxes[] = {{10, 10, 10, 20}, {10, 10, 20, 10}, {20, 10, 10, 20}, {10, 20, 20, 10}, {INT_MAX, 0, INT_MIN, 5}};
    for (const Box& b : boxes) {
        canvas.Rectangle(b.x1, b.y1, b.x2, b.y2);
        canvas.Ellipse(b.x1, b.y1, b.x2, b.y2);
    }
    EXPECT_TRUE(Changed(image, White).empty());
}

TEST_F(Canvas, OneByOneBoxDrawsOnePixel)
{
    // Both calls use a 1x1 box, and its single pixel takes the pen colour, not the brush.
    canvas.Rectangle(5, 5, 6, 6);
    canvas.Ellipse(8, 9, 9, 10);
    const std::vector<QPoint> expected{{5, 5}, {8, 9}};
    EXPECT_EQ(Changed(image, White), expected);
    EXPECT_EQ(image.pixel(5, 5), PenRgb);
    EXPECT_EQ(image.pixel(8, 9), PenRgb);
}

TEST_F(Canvas, FiguresAreClippedAtTheImageEdges)
{
    // A separate 20x20 image, so boxes can reach past all four edges.
    QImage small = Filled(20, 20, White);
    TCanvas c(&small);
    c.Pen.Color = PenColor;
    c.Brush.Color = BrushColor;

    // Only the right and bottom outline edges, at 4, land on the image; the top-left corner is
    // fill.
    c.Rectangle(-10, -10, 5, 5);
    EXPECT_EQ(small.pixel(0, 0), BrushRgb);
    EXPECT_EQ(small.pixel(4, 0), PenRgb);
    EXPECT_EQ(small.pixel(0, 4), PenRgb);
    EXPECT_EQ(small.pixel(5, 5), White);

    small.fill(White);
    // The outline lies far outside the image, so every pixel on it should be fill.
    c.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_TRUE(Changed(small, BrushRgb).empty());

    small.fill(White);
    // Bounds near plus and minus one billion check that the ellipse arithmetic copes with huge
    // radii and still covers the image with fill.
    c.Ellipse(-1000000000, -1000000000, 1000000000, 1000000000);
    EXPECT_TRUE(Changed(small, BrushRgb).empty());

    small.fill(White);
    c.Ellipse(15, 15, 25, 25); // right-bottom corner
    c.Ellipse(-5, 8, 5, 12);   // left edge
    // Each changed pixel must lie in the on-image part of one of the two boxes.
    for (const QPoint& p : Changed(small, White))
        EXPECT_TRUE((p.x() >= 15 && p.y() >= 15) || (p.x() < 5 && p.y() >= 8 && p.y() < 12)) << p.x() << "," << p.y();
    EXPECT_NE(small.pixel(19, 19), White);
    EXPECT_NE(small.pixel(0, 10), White);
}

TEST(CanvasColours, FreshCanvasHasBlackPenAndWhiteBrushAndColoursPersist)
{
    // The background is neither black nor white, so the default colours show against it.
    QImage image = Filled(10, 10, 0xFF123456);
    TCanvas canvas(&image);
    canvas.Rectangle(0, 0, 5, 5);
    EXPECT_EQ(image.pixel(0, 0), 0xFF000000);
    EXPECT_EQ(image.pixel(2, 2), 0xFFFFFFFF);

    canvas.Pen.Color = 0x000505A0; // the particle colour: red 0xA0
    canvas.Brush.Color = 0x00FFEACA;
    canvas.Rectangle(0, 0, 5, 5);
    // This call uses the colours set before the previous one. Pixel 5,5 is its outline corner and
    // 7,7 lies in its fill.
    canvas.Rectangle(5, 5, 10, 10); // no colour set in between
    EXPECT_EQ(image.pixel(5, 5), qRgb(0xA0, 0x05, 0x05));
    EXPECT_EQ(image.pixel(7, 7), qRgb(0xCA, 0xEA, 0xFF));
}

TEST(CanvasImage, IsMadeRgb32)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(0xFF00FF00);
    TCanvas canvas(&image);
    // Building the canvas converts the image to RGB32 and keeps the opaque pixel value.
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(1, 1), 0xFF00FF00);
}

TEST(CanvasLock, IsRecursive)
{
    QImage image = Filled(1, 1, White);
    TCanvas canvas(&image);
    // The same thread locks twice. TryLock succeeds only because the lock is recursive, and two
    // Unlock calls are then needed.
    canvas.Lock();
    EXPECT_TRUE(canvas.TryLock());
    canvas.Unlock();
    canvas.Unlock();
}

// --- CopyRect -------------------------------------------------------------

TEST(CopyRect, SingleDarkPixelSurvivesTheSceneReduction)
{
    // The copy reduces a 799x235 band of the scene (rows 60..294) onto a 512x70 rectangle, about
    // 1.56 columns and 3.36 rows per target pixel.
    QImage scene = Filled(799, 300, White);
    QImage window = Filled(800, 600, 0xFF808080);
    const QRgb dark = qRgb(0xA0, 0x05, 0x05);
    // This is row 117 of the band. Column 400 falls in target i=256 (256*799/512=399,
    // 257*799/512=401) and row 117 in j=35 (35*235/70=117, 36*235/70=120), so the dark pixel lands
    // at 536,545.
    scene.setPixel(400, 60 + 117, dark);
    TCanvas from(&scene), to(&window);

    to.CopyRect(TRect{280, 510, 792, 580}, from, TRect{0, 60, 799, 295});

    int darkCount = 0;
    for (int y = 510; y < 580; ++y) {
        for (int x = 280; x < 792; ++x) {
            const QRgb px = window.pixel(x, y);
            // A lone dark pixel among white survives only if merged pixels are combined by AND;
            // averaging would lighten it.
            if (px == dark) {
                ++darkCount;
                // Target column i takes source columns [i*799/512, (i+1)*799/512).
                const int i = x - 280, j = y - 510;
                EXPECT_LE(i * 799 / 512, 400);
                // The max with start+1 matches the rule that each target pixel reads at least one
                // source pixel.
                EXPECT_GT(std::max((i + 1) * 799 / 512, i * 799 / 512 + 1), 400);
                EXPECT_LE(j * 235 / 70, 117);
                EXPECT_GT(std::max((j + 1) * 235 / 70, j * 235 / 70 + 1), 117);
            } else {
                // Every other target pixel came from all-white source pixels and must stay pure
                // white.
                ASSERT_EQ(px, White) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(darkCount, 1);
    // Outside the target rectangle nothing changed.
    EXPECT_EQ(window.pixel(279, 545), 0xFF808080u);
    EXPECT_EQ(window.pixel(792, 545), 0xFF808080u);
    EXPECT_EQ(window.pixel(500, 509), 0xFF808080u);
    EXPECT_EQ(window.pixel(500, 580), 0xFF808080u);
}

TEST(CopyRect, CombinesMergedPixelsByAnd)
{
    QImage src(2, 2, QImage::Format_RGB32);
    src.setPixel(0, 0, 0xFFF0F0F0);
    src.setPixel(1, 0, 0xFF0FFF0F);
    src.setPixel(0, 1, 0xFFFFFF0F);
    src.setPixel(1, 1, 0xFFFFFFFF);
    QImage dst = Filled(1, 1, 0xFF000000);
    TCanvas from(&src), to(&dst);
    to.CopyRect(TRect{0, 0, 1, 1}, from, TRect{0, 0, 2, 2});
    // Reducing 2x2 to 1x1 merges all four pixels: red F0&0F&FF&FF=00, green F0&FF&FF&FF=F0 and
    // blue F0&0F&0F&FF=00, giving 0xFF00F000.
    EXPECT_EQ(dst.pixel(0, 0), 0xFF00F000u);
}

TEST(CopyRect, EnlargementRepeatsSourcePixels)
{
    QImage src(2, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, 0xFF111111);
    src.setPixel(1, 0, 0xFF222222);
    QImage dst = Filled(4, 2, White);
    TCanvas from(&src), to(&dst);
    // The copy doubles both ways. Target column 1 reads source [1*2/4, max(2*2/4, 0+1)) = [0,1),
    // and column 2 reads [1,2).
    to.CopyRect(TRect{0, 0, 4, 2}, from, TRect{0, 0, 2, 1});
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(dst.pixel(0, y), 0xFF111111u);
        EXPECT_EQ(dst.pixel(1, y), 0xFF111111u);
        EXPECT_EQ(dst.pixel(2, y), 0xFF222222u);
        EXPECT_EQ(dst.pixel(3, y), 0xFF222222u);
    }
}

TEST(CopyRect, WhiteStaysWhite)
{
    // Uses the chamber scale with no dark pixels: the AND of white pixels is white.
    QImage src = Filled(799, 235, White);
    QImage dst = Filled(512, 70, 0xFF000000);
    TCanvas from(&src), to(&dst);
    to.CopyRect(TRect{0, 0, 512, 70}, from, TRect{0, 0, 799, 235});
    EXPECT_TRUE(Changed(dst, White).empty());
}

TEST(CopyRect, BothRectanglesAreClippedToTheirImages)
{
    QImage src = Filled(4, 4, 0xFF000000);
    QImage dst = Filled(8, 8, White);
    TCanvas from(&src), to(&dst);
    // One to one; only source pixels 0..3 exist, only target pixels 0..7.
    to.CopyRect(TRect{-2, -2, 10, 10}, from, TRect{-2, -2, 10, 10});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(dst.pixel(x, y), x < 4 && y < 4 ? 0xFF000000u : White) << x << "," << y;

    // Entirely outside either image, empty or reversed: nothing happens.
    dst.fill(White);
    to.CopyRect(TRect{100, 100, 200, 200}, from, TRect{0, 0, 4, 4});
    to.CopyRect(TRect{0, 0, 8, 8}, from, TRect{50, 50, 60, 60});
    // Reversed source and target rectangles count as empty.
    to.CopyRect(TRect{0, 0, 8, 8}, from, TRect{4, 4, 0, 0});
    to.CopyRect(TRect{8, 8, 0, 0}, from, TRect{0, 0, 4, 4});
    EXPECT_TRUE(Changed(dst, White).empty());

    // Extreme rectangles: the scale is about one to one, so the image is
    // covered from the source's only pixels, none read outside.
    to.CopyRect(TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, from, TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    EXPECT_EQ(dst.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(dst.pixel(3, 3), 0xFF000000u);
    EXPECT_EQ(dst.pixel(4, 4), White);
}

TEST(CopyRect, WithinOneImageReadsTheOriginalPixels)
{
    QImage img = Filled(4, 1, White);
    img.setPixel(0, 0, 0xFF000000);
    TCanvas c(&img);
    // Source and target overlap here. A copy that read pixels it had already written would smear
    // the black pixel along the whole row.
    c.CopyRect(TRect{1, 0, 4, 1}, c, TRect{0, 0, 3, 1}); // shift right by one
    EXPECT_EQ(img.pixel(1, 0), 0xFF000000u);
    EXPECT_EQ(img.pixel(2, 0), White);
    EXPECT_EQ(img.pixel(3, 0), White);
}

/// The plain definition of the scaled copy, one target pixel at a time: the
/// AND of the source pixels whose index range maps onto it, clipped to both
/// images; a target pixel with no source pixel left is untouched.
void ReferenceCopy(QImage& dst, const TRect& d, const QImage& src, const TRect& s)
{
    // Sizes are held in 64 bits so that products such as k * sn cannot overflow.
    const std::int64_t dw = d.Width(), dh = d.Height(), sw = s.Width(), sh = s.Height();
    // Empty or reversed rectangles copy nothing.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // Gives the source index range for target index k: [k*sn/dn, (k+1)*sn/dn), widened to one
    // pixel when enlarging, offset by start and clipped to [0, limit).
    auto range = [](std::int64_t k, std::int64_t dn, std::int64_t sn, std::int64_t start, std::int64_t limit) {
        const std::int64_t a = k * sn / dn, b = std::max((k + 1) * sn / dn, a + 1);
        return std::pair{std::max<std::int64_t>(start + a, 0), std::min<std::int64_t>(start + b, limit)};
    };
    // Reading from a snapshot means an overlapping copy sees the pixels as they were before the
    // copy began.
    const QImage from = src.copy(); // the target may be the source
    for (std::int64_t j = 0; j < dh; ++j) {
        const std::int64_t y = d.Top + j;
        // Target rows and columns outside dst are skipped but still counted by their position in
        // the rectangle, so clipping does not shift the mapping.
        if (y < 0 || y >= dst.height())
            continue;
        const auto [y0, y1] = range(j, dh, sh, s.Top, from.height());
        for (std::int64_t i = 0; i < dw; ++i) {
            const std::int64_t x = d.Left + i;
            if (x < 0 || x >= dst.width())
                continue;
            const auto [x0, x1] = range(i, dw, sw, s.Left, from.width());
            // A target pixel whose whole source range was clipped away keeps its old value.
            if (x0 >= x1 || y0 >= y1)
                continue;
            // White is the identity for AND, so v ends as the AND of the whole range.
            QRgb v = 0xFFFFFFFF;
            for (std::int64_t sy = y0; sy < y1; ++sy)
                for (std::int64_t sx = x0; sx < x1; ++sx)
                    v &= from.pixel(static_cast<int>(sx), static_cast<int>(sy));
            dst.setPixel(static_cast<int>(x), static_cast<int>(y), v);
        }
    }
}

QImage Noise(int w, int h, std::uint32_t seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A fixed linear congruential step, so a given seed always yields the same image; seed
            // 11 is used again below to rebuild the same target.
            seed = seed * 1664525u + 1013904223u;
            // Mostly light pixels with dark specks, as a chamber scene has.
            img.setPixel(x, y, 0xFF000000u | ((seed >> 8) & 0xFFFFFFu) | (seed % 7 == 0 ? 0u : 0xC0C0C0u));
        }
    return img;
}

TEST(CopyRect, MatchesThePerPixelAndDefinition)
{
    struct Case {
        const char* what;
        TRect dest, source;
        bool sameImage;
    } cases[] = {
        {"the chamber reduction", {280, 510, 792, 580}, {0, 60, 799, 295}, false},
        {"three to one and more", {0, 0, 13, 7}, {3, 1, 50, 30}, false},
        {"two to one", {5, 5, 45, 25}, {0, 0, 80, 40}, false},
        {"one to one", {10, 20, 60, 50}, {7, 3, 57, 33}, false},
        {"enlargement", {0, 0, 90, 70}, {11, 13, 41, 33}, false},
        {"uneven between one and two", {1, 2, 70, 45}, {0, 0, 101, 67}, false},
        {"clipped on every side", {-30, -20, 900, 700}, {-5, -7, 820, 320}, false},
        {"within the same image", {100, 100, 160, 130}, {80, 90, 200, 180}, true},
    };
    const QImage scene = Noise(799, 300, 7);
    for (const Case& c : cases) {
        QImage source = scene;
        // In the same-image case the target stays null and the copy works on source itself.
        QImage target = c.sameImage ? QImage() : Noise(800, 600, 11);
        QImage& into = c.sameImage ? source : target;
        // expected starts as the target before the copy, because untouched pixels must keep their
        // old values.
        QImage expected = into.copy();
        ReferenceCopy(expected, c.dest, source, c.source);
        TCanvas from(&source);
        if (c.sameImage) {
            from.CopyRect(c.dest, from, c.source);
        } else {
            TCanvas to(&target);
            to.CopyRect(c.dest, from, c.source);
        }
        EXPECT_TRUE(into == expected) << c.what;
        if (c.sameImage)
            continue;
        // The same copy prepared once and done in spans of a few pixels,
        // as a frame redoes the places that changed.
        QImage spanned = Noise(800, 600, 11);
        // TScaledCopy is built from the rectangles and image sizes alone, and Fits checks it
        // against the actual images before any span is copied.
        const TScaledCopy copy(c.dest, spanned.size(), c.source, source.size());
        ASSERT_TRUE(copy.Fits(spanned, source));
        // Rows -1 and 600, and spans starting at -7 or running past 800, lie partly or wholly
        // outside the target; the result must still equal the single-call copy.
        for (int y = -1; y <= 600; ++y)
            for (int x = -7; x < 810; x += 7)
                copy.CopySpan(spanned, source, y, x, x + 7);
        EXPECT_TRUE(spanned == expected) << c.what << ", in spans";
    }
}

TEST(ScaledCopy, TargetOfIsWhereASourceRectangleShows)
{
    // Target pixel (i, j) of the chamber reduction shows source columns
    // [i*799/512, (i+1)*799/512) and rows 60 + [j*235/70, (j+1)*235/70).
    const TRect dest{280, 510, 792, 580}, source{0, 60, 799, 295};
    const TScaledCopy copy(dest, QSize(800, 600), source, QSize(799, 300));
    // True when target pixel x,y reads any source pixel in r, by a half-open overlap test on both
    // axes; an empty r shows nowhere.
    auto shows = [&](int x, int y, const TRect& r) {
        const int i = x - 280, j = y - 510;
        const int x0 = i * 799 / 512, x1 = (i + 1) * 799 / 512;
        const int y0 = 60 + j * 235 / 70, y1 = 60 + (j + 1) * 235 / 70;
        return r.Left < r.Right && r.Top < r.Bottom && x0 < r.Right && r.Left < x1 && y0 < r.Bottom && r.Top < y1;
    };
    // Single pixels, corners, an empty rectangle, one partly outside the source, and the whole
    // scene.
    const TRect cases[] = {{0, 60, 1, 61},   {100, 100, 107, 107}, {797, 290, 799, 295}, {400, 0, 410, 62},
                           {5, 295, 9, 300}, {300, 150, 300, 160}, {-20, 40, 3, 70},     {0, 0, 799, 300}};
    for (const TRect& r : cases) {
        const TRect t = copy.TargetOf(r);
        // Scanned five pixels beyond the target rectangle on each side, so TargetOf must never
        // reach outside it.
        for (int y = 505; y < 585; ++y)
            for (int x = 275; x < 797; ++x) {
                const bool inside = x >= t.Left && x < t.Right && y >= t.Top && y < t.Bottom;
                ASSERT_EQ(inside, shows(x, y, r) && x >= 280 && x < 792 && y >= 510 && y < 580)
                    << "(" << r.Left << "," << r.Top << ")-(" << r.Right << "," << r.Bottom << ") at " << x << "," << y;
            }
    }
}

// --- BitBlt ---------------------------------------------------------------

TEST(BitBlt, CopiesABlockThatLiesInsideBothImages)
{
    QImage src = Filled(10, 10, White);
    src.setPixel(3, 4, 0xFF000000);
    QImage dst = Filled(10, 10, 0xFF808080);
    TCanvas from(&src), to(&dst);
    // Copies the 5x5 block at source 2,2 to target 1,1, so source pixel 3,4 lands at 2,3.
    EXPECT_TRUE(BitBlt(to, 1, 1, 5, 5, from, 2, 2));
    EXPECT_EQ(dst.pixel(2, 3), 0xFF000000u);
    EXPECT_EQ(dst.pixel(1, 1), White);
    // 5,5 is the block's last target pixel (1+5-1); 6,6 lies outside it.
    EXPECT_EQ(dst.pixel(5, 5), White);
    EXPECT_EQ(dst.pixel(6, 6), 0xFF808080u);
    EXPECT_EQ(dst.pixel(0, 0), 0xFF808080u);
}

TEST(BitBlt, RefusesABlockOutsideEitherImage)
{
    struct Case {
        int x, y, w, h, sx, sy;
    } cases[] = {
        {-1, 0, 5, 5, 0, 0}, {0, -1, 5, 5, 0, 0}, {6, 0, 5, 5, 0, 0},  {0, 6, 5, 5, 0, 0},
        {0, 0, 5, 5, -1, 0}, {0, 0, 5, 5, 0, -1}, {0, 0, 5, 5, 4, 0},  {0, 0, 5, 5, 0, 4},
        {0, 0, -1, 5, 0, 0}, {0, 0, 5, -1, 0, 0}, {0, 0, 11, 5, 0, 0}, {INT_MAX, 0, 2, 2, 0, 0},
    };
    // Each case leaves the 10x10 target or the 8x8 source, has a negative size, or, like x=INT_MAX
    // with width 2, has an end that overflows int.
    QImage src = Filled(8, 8, 0xFF000000);
    QImage dst = Filled(10, 10, White);
    TCanvas from(&src), to(&dst);
    for (const Case& c : cases)
        EXPECT_FALSE(BitBlt(to, c.x, c.y, c.w, c.h, from, c.sx, c.sy)) << c.x << " " << c.y << " " << c.w << " " << c.h;
    // A refused call writes nothing.
    EXPECT_TRUE(Changed(dst, White).empty());
}

TEST(BitBlt, CopiesTheSceneBlock)
{
    QImage background = Filled(799, 300, 0xFF102030);
    QImage buffer = Filled(799, 300, White);
    TCanvas from(&background), to(&buffer);
    // The 799x300 scene block fills both images exactly.
    EXPECT_TRUE(BitBlt(to, 0, 0, 799, 300, from, 0, 0));
    EXPECT_TRUE(Changed(buffer, 0xFF102030).empty());
}

} // namespace
