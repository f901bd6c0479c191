// SPDX-License-Identifier: GPL-3.0-or-later
// The browser composes its frames with SceneFrame.h's whole-frame composer
// on plain buffers; the desktop with ComposeFrame, which redoes only what
// changed. Both must show the same pixels at every pass.
#include "SceneFrame.h"

#include "ChamberScene.h"
#include "ModelRun.h"
#include "ModelState.h"
#include "Particles.h"
#include "SceneSetup.h"
#include "Settings.h"
#include "SimulatedClock.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

using namespace kvarnel;
using namespace kvarnel::platform;
using namespace kvarnel::testing;

namespace {

/// Pixels of a plain buffer of its own, as the browser's module keeps them.
struct PlainImage {
    int width, height;
    std::vector<Pixel> pixels = std::vector<Pixel>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    PixelView View() { return {pixels.data(), width, height, width}; }
};

PlainImage PlainCopy(const QImage& image)
{
    PlainImage plain{image.width(), image.height()};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            plain.pixels[static_cast<std::size_t>(y * image.width() + x)] = image.pixel(x, y);
    return plain;
}

class DesktopAndPlainFrames : public ::testing::Test {
protected:
    ModelStateScope model;
    SceneResources scene{BuiltScenePicture()};
    SurfaceTarget desktop; // the window's 800 x 600 surface

    PlainImage background = PlainCopy(scene.background.Canvas()->Image());
    PlainImage buffer{ComposedWidth, ComposedHeight};
    PlainImage shown{512, 70}; // the browser's frame
    SceneFrameBuffers plain{background.View(), buffer.View(), shown.View(), {0, 0, 512, 70}, {}};

    int frames = 0, firstDifferent = -1;
    std::set<std::uint64_t> digests;

    /// Composes a frame both ways; notes the first whose pixels differ.
    void Frame(FrameKind kind)
    {
        ComposeFrame(kind, desktop);
        ASSERT_TRUE(ComposeWholeFrame(plain, kind == FrameKind::WithParticles));
        const ConstPixelView window = PixelsOf(std::as_const(desktop.image)).Part(ChamberWindow);
        bool same = true;
        for (int y = 0; y < 70 && same; ++y)
            same = std::equal(window.Row(y), window.Row(y) + 512, shown.pixels.data() + y * 512);
        if (same != (FrameDigest(window) == FrameDigest(plain.Target)))
            ADD_FAILURE() << "frame " << frames << ": the digests do not follow the pixels";
        if (!same && firstDifferent < 0)
            firstDifferent = frames;
        digests.insert(FrameDigest(plain.Target));
        ++frames;
    }
};

TEST_F(DesktopAndPlainFrames, AreTheSameAtEveryPassOfASeededRun)
{
    StandSettings slowOil = StartSettings();
    SelectLiquid(slowOil, Liquid::Oil);
    slowOil.pumpFrequency = 20;
    slowOil.particleDensity = 2500; // heavy enough to leave sediment in oil
    const struct {
        const char* what;
        StandSettings settings;
        std::int64_t startMs;
        bool drain;
    } runs[] = {
        {"water at the start settings from noon", StartSettings(), 12LL * 3'600'000, false},
        {"oil at 20 Hz, 2500 kg/m³, drained, from 07:30:15.250", slowOil, 27'015'250, true},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        ASSERT_TRUE(ApplySettings(run.settings));
        struct Hooks : SimulatedClock {
            using SimulatedClock::SimulatedClock;
            std::function<void()> frame;
            void Frame() override { frame(); }
        } hooks(run.startMs);
        hooks.frame = [this] { Frame(FrameKind::WithParticles); };
        hooks.DrainChamber = run.drain;
        hooks.Install();
        frames = 0;
        firstDifferent = -1;
        digests.clear();

        Frame(FrameKind::SedimentOnly); // the window's redraw before the run
        ExecuteRun(hooks);
        Frame(FrameKind::SedimentOnly); // and after it: sediment alone, in the colours the run left
        EXPECT_EQ(firstDifferent, -1) << "frame " << firstDifferent << " of " << frames << " differs";
        EXPECT_EQ(frames, static_cast<int>(hooks.PassesMade + hooks.DrainPassesMade) + 2);
        EXPECT_GT(hooks.ParticlesMade, 100u);
        EXPECT_GT(ZoneMass[1] + ZoneMass[2] + ZoneMass[3], 0) << "the run made sediment to draw";
        EXPECT_GT(digests.size(), static_cast<std::size_t>(frames / 2)) << "the frames hardly change";
    }
}

// The plain composer on its own: a frame's pixels come from the model's
// globals and the colours kept, not from what the buffer or the target held.
TEST_F(DesktopAndPlainFrames, WholeFrameDependsOnlyOnTheModelAndTheColoursKept)
{
    PlaceParticle(9, 300, 120)->Color = 0x000000C0;
    Hoppers[2].Top = 270;
    Hoppers[2].Height = 16;
    ASSERT_TRUE(ComposeWholeFrame(plain, true));
    EXPECT_EQ(plain.Colours.Pen, 0x000000C0u) << "the last particle's colour stays the pen";
    EXPECT_EQ(plain.Colours.Brush, ParticleColor) << "the next frame's sediment takes it";
    const std::vector<Pixel> first = shown.pixels;

    std::fill(buffer.pixels.begin(), buffer.pixels.end(), 0xFF123456u);
    std::fill(shown.pixels.begin(), shown.pixels.end(), 0xFF654321u);
    plain.Colours = {0x000000C0, 0x000000C0};
    ASSERT_TRUE(ComposeWholeFrame(plain, true));
    EXPECT_EQ(shown.pixels, first);

    // Without particles the sediment takes the colours kept: a red pen and
    // the brush the last frame set.
    ASSERT_TRUE(ComposeWholeFrame(plain, false));
    const Pixel red = PixelOf(0x000000C0), particle = PixelOf(ParticleColor);
    EXPECT_EQ(buffer.pixels[static_cast<std::size_t>(270 * ComposedWidth + 400)], red) << "outline";
    EXPECT_EQ(buffer.pixels[static_cast<std::size_t>(280 * ComposedWidth + 400)], particle) << "inside";
    EXPECT_EQ(buffer.pixels[static_cast<std::size_t>(124 * ComposedWidth + 304)],
              background.pixels[static_cast<std::size_t>(124 * ComposedWidth + 304)])
        << "no particle drawn";

    // A buffer smaller than the composed area is refused untouched.
    PlainImage small{ComposedWidth - 1, ComposedHeight};
    SceneFrameBuffers cramped{background.View(), small.View(), shown.View(), {0, 0, 512, 70}, {}};
    std::fill(small.pixels.begin(), small.pixels.end(), 0xFF010203u);
    EXPECT_FALSE(ComposeWholeFrame(cramped, true));
    EXPECT_TRUE(std::all_of(small.pixels.begin(), small.pixels.end(), [](Pixel p) { return p == 0xFF010203u; }));
}

// FNV-1a-64 worked out here over the bytes written out by hand: R, G, B, 255
// per pixel, rows in order, nothing outside the view (its stride skips
// pixels that must not count).
TEST(FrameDigest, IsFnv1aOfTheViewsRgbaBytesRowByRow)
{
    const Pixel junk = 0xFFEEEEEEu;
    std::vector<Pixel> memory = {
        junk, junk,        junk,        junk, //
        junk, 0xFF102030u, 0xFFA0B0C0u, junk, //
        junk, 0xFF000000u, 0xFFFFFFFFu, junk, //
    };
    const ConstPixelView view = ConstPixelView(memory.data(), 4, 3, 4).Part({1, 1, 3, 3});
    const std::vector<std::uint8_t> bytes = {0x10, 0x20, 0x30, 255, 0xA0, 0xB0, 0xC0, 255,
                                             0,    0,    0,    255, 0xFF, 0xFF, 0xFF, 255};
    std::uint64_t expected = 14695981039346656037u;
    for (std::uint8_t b : bytes)
        expected = (expected ^ b) * 1099511628211u;

    EXPECT_EQ(FrameDigest(view), expected);
    std::vector<std::uint8_t> rgba(3, 7); // resized, not appended to
    RgbaBytes(view, rgba);
    EXPECT_EQ(rgba, bytes);
    EXPECT_EQ(FrameDigest(ConstPixelView()), 14695981039346656037u) << "no bytes at all";
}

} // namespace
