// SPDX-License-Identifier: GPL-3.0-or-later
// The plain drawing where it goes beyond the canvases' (canvas_test.cpp
// covers what the canvases draw through it): views that share pixels
// without sharing a first pixel, as parts of one picture do.
#include "Pixels.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace kvarnel::platform;

namespace {

constexpr int Side = 12;

std::vector<Pixel> Numbered()
{
    std::vector<Pixel> v(Side * Side);
    std::iota(v.begin(), v.end(), 0xFF000000u);
    return v;
}

TEST(Pixels, CopyBetweenPartsOfOnePictureReadsTheOriginalPixels)
{
    // Every direction a block can move within one picture, each time given
    // as two parts of it that start at different pixels.
    const struct {
        const char* what;
        TRect toPart, fromPart;
        int x, y, w, h, sx, sy;
    } cases[] = {
        {"down and right", {2, 2, 12, 12}, {0, 0, 12, 12}, 0, 0, 6, 6, 1, 1},
        {"up and left", {0, 0, 12, 12}, {1, 1, 12, 12}, 0, 0, 6, 6, 0, 0},
        {"down only", {0, 1, 12, 12}, {0, 0, 12, 12}, 2, 0, 5, 7, 2, 0},
        {"right only", {1, 0, 12, 12}, {0, 0, 12, 12}, 3, 3, 7, 4, 3, 3},
        {"left only", {0, 3, 12, 12}, {2, 3, 12, 12}, 0, 0, 8, 5, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<Pixel> memory = Numbered();
        const PixelView whole{memory.data(), Side, Side, Side};
        // What a copy from an untouched picture gives.
        std::vector<Pixel> expected = memory;
        const PixelView to = whole.Part(c.toPart);
        const ConstPixelView from = whole.Part(c.fromPart);
        for (int r = 0; r < c.h; ++r)
            for (int i = 0; i < c.w; ++i)
                expected[static_cast<std::size_t>((c.toPart.Top + c.y + r) * Side + c.toPart.Left + c.x + i)] =
                    memory[static_cast<std::size_t>((c.fromPart.Top + c.sy + r) * Side + c.fromPart.Left + c.sx + i)];

        ASSERT_TRUE(CopyPixels(to, c.x, c.y, c.w, c.h, from, c.sx, c.sy)) << c.what;
        EXPECT_EQ(memory, expected) << c.what;
    }
}

TEST(Pixels, ScaledCopyBetweenPartsOfOnePictureReadsTheOriginalPixels)
{
    std::vector<Pixel> memory = Numbered();
    const PixelView whole{memory.data(), Side, Side, Side};
    // Two to one from the top left into a part that overlaps it: each target
    // pixel is the AND of a 2 x 2 block of the untouched picture.
    const std::vector<Pixel> original = memory;
    CopyScaled(whole.Part({1, 1, 12, 12}), {0, 0, 5, 5}, whole, {0, 0, 10, 10});
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            const auto at = [&](int x, int y) { return original[static_cast<std::size_t>(y * Side + x)]; };
            const Pixel want =
                at(2 * i, 2 * j) & at(2 * i + 1, 2 * j) & at(2 * i, 2 * j + 1) & at(2 * i + 1, 2 * j + 1);
            EXPECT_EQ(memory[static_cast<std::size_t>((j + 1) * Side + i + 1)], want) << i << "," << j;
        }
}

TEST(Pixels, PartIsClippedToTheView)
{
    std::vector<Pixel> memory = Numbered();
    const PixelView whole{memory.data(), Side, Side, Side};
    const PixelView part = whole.Part({-3, 10, 4, 20});
    EXPECT_EQ(part.Bits, memory.data() + 10 * Side);
    EXPECT_EQ(part.Width, 4);
    EXPECT_EQ(part.Height, 2);
    EXPECT_EQ(part.Stride, Side);
    EXPECT_TRUE(whole.Part({12, 0, 20, 5}).Empty());
    EXPECT_TRUE(whole.Part({5, 5, 5, 9}).Empty());
}

} // namespace
