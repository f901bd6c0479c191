// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChamberScene.h"

#include "ModelRun.h"
#include "ModelState.h"
#include "Particles.h"
#include "SceneSetup.h"
#include "SimulatedClock.h"
#include "Sync.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <thread>

using namespace kvarnel;
using namespace kvarnel::platform;
using namespace kvarnel::testing;

namespace {

constexpr QRgb Particle = qRgb(0xA0, 0x05, 0x05);
constexpr QRgb White = qRgb(255, 255, 255);

// Scene resources over a plain white picture, as the window creates them.
class SceneFrame : public ::testing::Test {
protected:
    ModelStateScope model;
    SceneResources scene;
    SurfaceTarget target;

    QRgb Composed(int x, int y) { return scene.buffer.Canvas()->Image().pixel(x, y); }
    bool SurfaceIsWhite() const
    {
        for (int y = ChamberWindow.Top; y < ChamberWindow.Bottom; ++y)
            for (int x = ChamberWindow.Left; x < ChamberWindow.Right; ++x)
                if (target.image.pixel(x, y) != White)
                    return false;
        return true;
    }
};

TEST_F(SceneFrame, ParticleAndSedimentInTheirBoxes)
{
    PlaceParticle(5, 100, 70);
    PlaceParticle(0, 300, 100); // an empty box: not seen
    Hoppers[1].Top = 163;
    Hoppers[1].Height = 123;
    ComposeFrame(FrameKind::WithParticles, target);

    EXPECT_EQ(Composed(102, 72), Particle);
    EXPECT_EQ(Composed(105, 72), White);
    EXPECT_EQ(Composed(102, 75), White);
    EXPECT_EQ(Composed(99, 72), White);
    EXPECT_EQ(Composed(300, 100), White);
    // Sediment in the particle colour: DrawParticle left pen and brush there.
    EXPECT_EQ(Composed(42, 163), Particle);
    EXPECT_EQ(Composed(281, 285), Particle);
    EXPECT_EQ(Composed(160, 200), Particle);
    EXPECT_EQ(Composed(282, 200), White);
    EXPECT_EQ(Composed(160, 162), White);
    EXPECT_EQ(Composed(160, 286), White);
    EXPECT_EQ(target.repaints, 1);
    EXPECT_EQ(scene.buffer.Canvas()->Brush.Color, ParticleColor) << "the next frame's sediment relies on it";
}

TEST_F(SceneFrame, RedrawShowsSedimentWithoutParticlesAndNeverTheOutlet)
{
    PlaceParticle(5, 100, 70);
    ComposeFrame(FrameKind::WithParticles, target);
    Hoppers[2].Top = 276;
    Hoppers[2].Height = 10;
    Hoppers[4].Top = 186;
    Hoppers[4].Height = 100;
    ComposeFrame(FrameKind::SedimentOnly, target);
    EXPECT_EQ(Composed(102, 72), White) << "the window's redraw never draws particles";
    EXPECT_EQ(Composed(400, 280), Particle);
    EXPECT_EQ(Composed(795, 250), White);
}

TEST_F(SceneFrame, RedrawsAloneFillTheSedimentInTheParticleColour)
{
    // Before any run no particle has set the brush: the frame itself must.
    ComposeFrame(FrameKind::SedimentOnly, target);
    EXPECT_EQ(scene.buffer.Canvas()->Brush.Color, ParticleColor);
    Hoppers[2].Top = 276;
    Hoppers[2].Height = 10;
    ComposeFrame(FrameKind::SedimentOnly, target);
    EXPECT_EQ(Composed(400, 280), Particle);
}

TEST_F(SceneFrame, OnlyTheBandReachesTheWindow)
{
    QImage& bg = scene.background.Canvas()->Image();
    for (int x = 0; x < 800; ++x) {
        bg.setPixel(x, 59, qRgb(0, 0, 0));
        bg.setPixel(x, 295, qRgb(0, 0, 0));
    }
    ComposeFrame(FrameKind::SedimentOnly, target);
    EXPECT_TRUE(SurfaceIsWhite());

    for (int x = 0; x < 800; ++x)
        bg.setPixel(x, 60, qRgb(0, 0, 0));
    ForgetLastFrame(); // the picture changed behind the frames' back
    ComposeFrame(FrameKind::SedimentOnly, target);
    EXPECT_EQ(target.image.pixel(ChamberWindow.Left + 100, ChamberWindow.Top), qRgb(0, 0, 0));
    EXPECT_EQ(target.image.pixel(ChamberWindow.Left + 100, ChamberWindow.Top + 1), White);
    EXPECT_EQ(target.image.pixel(ChamberWindow.Left - 1, ChamberWindow.Top), White);
}

TEST_F(SceneFrame, OnePixelParticleSurvivesTheReduction)
{
    PlaceParticle(1, 400, 150);
    ComposeFrame(FrameKind::WithParticles, target);
    // Where the presentation maps it, give or take the pixel the reduction
    // merges it into.
    const int wx = ChamberWindow.Left + 400 * 512 / 799;
    const int wy = ChamberWindow.Top + (150 - 60) * 70 / 235;
    int dark = 0;
    for (int y = wy - 1; y <= wy + 1; ++y)
        for (int x = wx - 1; x <= wx + 1; ++x)
            dark += target.image.pixel(x, y) == Particle;
    EXPECT_EQ(dark, 1);
}

TEST_F(SceneFrame, AbandonedLockSkipsTheFrameAndIsFreedAfter)
{
    std::thread([] { ASSERT_EQ(WaitForSingleObject(SceneLock, INFINITE), WAIT_OBJECT_0); }).join();
    PlaceParticle(5, 100, 70);
    ComposeFrame(FrameKind::WithParticles, target);
    EXPECT_EQ(target.repaints, 0);
    EXPECT_EQ(Composed(102, 72), White);
    std::uint32_t elsewhere = WAIT_FAILED;
    std::thread([&] {
        elsewhere = WaitForSingleObject(SceneLock, 0);
        ReleaseMutex(SceneLock);
    }).join();
    EXPECT_EQ(elsewhere, WAIT_OBJECT_0);
}

TEST_F(SceneFrame, MissingLockSkipsEverything)
{
    CloseHandle(SceneLock);
    SceneLock = nullptr;
    SceneBuffer = nullptr; // a frame must not touch it
    ComposeFrame(FrameKind::SedimentOnly, target);
    EXPECT_EQ(target.repaints, 0);
}

// A frame composes and presents only what changed since the last one. Its
// every pixel must still be the whole composition's: each frame is checked
// against a second scene that composes everything every time, the way every
// frame used to be, on a picture with detail everywhere, so that a place
// left unrestored or restored from the wrong spot shows.
class ChangedOnlyFrame : public SceneFrame {
protected:
    struct {
        TBitmap background, buffer;
    } whole;
    SurfaceTarget wholeTarget;
    int frames = 0, firstDifferent = -1;

    void SetUp() override
    {
        for (TBitmap* bmp : {&scene.background, &scene.buffer}) {
            QImage& image = bmp->Canvas()->Image();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, ((x + y) * 3) & 255));
        }
        whole.background.Canvas()->Image() = scene.background.Canvas()->Image().copy();
        whole.buffer.Canvas()->Image() = scene.buffer.Canvas()->Image().copy();
        ForgetLastFrame(); // the pictures changed behind the frames' back
    }

    void ComposeWhole(FrameKind kind)
    {
        TBitmap* const buffer = SceneBuffer;
        SceneBuffer = &whole.buffer;
        TCanvas& c = *whole.buffer.Canvas();
        ASSERT_TRUE(BitBlt(c, 0, 0, ComposedWidth, ComposedHeight, *whole.background.Canvas(), 0, 0));
        if (kind == FrameKind::WithParticles)
            for (const kvarnel::Particle* p = ParticleHead; p != nullptr; p = p->Next)
                DrawParticle(*p);
        for (int k = 1; k <= 3; ++k)
            DrawHopper(Hoppers[k]);
        c.Brush.Color = ParticleColor;
        wholeTarget.canvas.CopyRect(wholeTarget.chamber, c, ChamberBand);
        SceneBuffer = buffer;
    }

    /// A seeded run (the simulator's clock from noon), each frame composed
    /// both ways, `between` before each.
    void SeededRun(const std::function<void()>& between = {})
    {
        struct Hooks : SimulatedClock {
            using SimulatedClock::SimulatedClock;
            std::function<void()> frame;
            void Frame() override { frame(); }
        } hooks(12LL * 3'600'000);
        hooks.frame = [&] {
            if (between)
                between();
            Frame(FrameKind::WithParticles);
        };
        hooks.Install();

        Frame(FrameKind::SedimentOnly); // the empty chamber at start
        ExecuteRun(hooks);
        Frame(FrameKind::SedimentOnly); // the run's end: sediment alone
        EXPECT_EQ(firstDifferent, -1) << "frame " << firstDifferent << " of " << frames << " differs";
        EXPECT_GT(hooks.ParticlesMade, 100u);
        EXPECT_GT(ZoneMass[1] + ZoneMass[2] + ZoneMass[3], 0) << "the run made sediment to draw";
    }

    /// Composes a frame both ways; notes the first that differs.
    void Frame(FrameKind kind)
    {
        ComposeFrame(kind, target);
        ComposeWhole(kind);
        if (firstDifferent < 0 &&
            (scene.buffer.Canvas()->Image() != whole.buffer.Canvas()->Image() || target.image != wholeTarget.image))
            firstDifferent = frames;
        ++frames;
    }
};

TEST_F(ChangedOnlyFrame, EveryFrameOfARunEqualsTheWholeComposition) { SeededRun(); }

// A view that shows the stand 3.6 times on a 3840 x 2160 screen shows the
// chamber 1843 x 252; a view resized during a run gets a new surface.
TEST_F(ChangedOnlyFrame, EveryFrameOfARunAtAScaledViewsSizesEqualsTheWholeComposition)
{
    for (SurfaceTarget* t : {&target, &wholeTarget})
        t->ShowWhole(QSize(1843, 252));
    SeededRun([&] {
        if (frames == 700)
            for (SurfaceTarget* t : {&target, &wholeTarget})
                t->ShowWhole(QSize(922, 126)); // 1.8 times, on 1920 x 1080
    });
}

// What a run seldom shows: a particle over the sediment and off it again,
// one leaving the middle of the list (the particles after it then meet
// other particles' last boxes), one changing size and a far jump.
TEST_F(ChangedOnlyFrame, EveryKindOfChangeEqualsTheWholeComposition)
{
    Hoppers[1].Top = 250;
    Hoppers[1].Height = 36;
    const int onSediment = Hoppers[1].Left + 10;
    kvarnel::Particle* first = PlaceParticle(12, onSediment, 244);
    first->Color = 0x000000C0;
    kvarnel::Particle* middle = PlaceParticle(9, onSediment + 4, 246);
    middle->Color = 0x0000C000;
    kvarnel::Particle* last = PlaceParticle(15, 400, 120);
    last->Color = 0x00C00000;
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"three particles, two over the sediment", [] {}},
        {"nothing moves", [] {}},
        {"each a pixel on", [&] { ++first->X, ++middle->X, ++last->Y; }},
        {"the first off the sediment", [&] { first->Y = 200; }},
        {"the sediment rises under the middle one",
         [] {
             Hoppers[1].Top = 249;
             Hoppers[1].Height = 37;
         }},
        {"the middle one leaves the list",
         [&] {
             ParticleCursor = middle;
             RemoveParticle();
         }},
        {"the last one grows", [&] { last->Size = 20; }},
        {"the first jumps far", [&] { first->X = 700, first->Y = 90; }},
    };
    for (const auto& step : steps) {
        step.change();
        Frame(FrameKind::WithParticles);
        EXPECT_EQ(firstDifferent, -1) << step.what;
        if (firstDifferent >= 0)
            break;
    }
    Frame(FrameKind::SedimentOnly);
    EXPECT_EQ(firstDifferent, -1) << "the redraw without particles";
}

// The stand picture's tube shows the empty chamber as a frame would: the
// scene picture's band through the window's own scaled copy.
TEST(ScenePicture, TheStandsTubeIsTheScenePictureReduced)
{
    TBitmap scene;
    LoadScenePicture(scene, BuiltScenePicture());
    QImage shown(800, 600, QImage::Format_RGB32);
    TCanvas surface(&shown);
    surface.CopyRect(ChamberWindow, *scene.Canvas(), ChamberBand);
    const QRect tube(ChamberWindow.Left, ChamberWindow.Top, ChamberWindow.Width(), ChamberWindow.Height());
    for (const QString& stand : {QStringLiteral(":/stand.png"), QStringLiteral(":/stand-en.png")}) {
        const QImage picture = QImage(stand).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(picture.isNull()) << stand.toStdString();
        EXPECT_EQ(picture.copy(tube), shown.copy(tube)) << stand.toStdString();
    }
}

TEST(ScenePicture, SmallerPictureIsExtendedSoFramesStillCompose)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("small.bmp"));
    QImage small(200, 100, QImage::Format_RGB888);
    small.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(small.save(file, "BMP"));
    TBitmap bmp;
    LoadScenePicture(bmp, file);
    EXPECT_GE(bmp.Width(), ComposedWidth);
    EXPECT_GE(bmp.Height(), ComposedHeight);
    EXPECT_EQ(bmp.Canvas()->Image().pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(bmp.Canvas()->Image().pixel(500, 200), White);
}

} // namespace
