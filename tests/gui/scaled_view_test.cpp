// SPDX-License-Identifier: GPL-3.0-or-later
// The stand where the display cannot switch: scaled into a 3840 x 2160
// output, its chamber composed at the size it is shown at and its boxes
// drawn at its scale; on an 800 x 600 output, as ever.
#include "WindowFixture.h"

#include "ChamberScene.h"
#include "Graphics.h"
#include "stand/Layout.h"

#include <QApplication>
#include <QGraphicsView>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace kvarnel;
using namespace kvarnel::testing;

namespace {

// A 3840 x 2160 output takes the 800 x 600 stand 3.6 times (2160 / 600;
// 3840 / 800 is 4.8), 2880 pixels wide between bars of 480. The chamber
// window, (280, 510) to (792, 580) on the stand, lies from (480 + 280 x 3.6,
// 510 x 3.6) = (1488, 1836) to (480 + 792 x 3.6, 580 x 3.6) = (3331.2, 2088),
// its edges rounded to the nearest pixel: 1843 x 252 pixels.
constexpr double FourKScale = 3.6;
const QRect FourKChamber(1488, 1836, 1843, 252);

/// The band of a composed scene brought to `size` as a frame brings it: at
/// this size both ways are enlarged, so that every shown pixel is the one
/// scene pixel under its top-left corner, none mixed with another.
QImage BandEnlarged(const QImage& scene, QSize size)
{
    QImage shown(size, QImage::Format_RGB32);
    const int bandWidth = ChamberBand.Right - ChamberBand.Left;
    const int bandHeight = ChamberBand.Bottom - ChamberBand.Top;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            shown.setPixel(
                x, y,
                scene.pixel(static_cast<int>(std::int64_t{x} * bandWidth / size.width()),
                            ChamberBand.Top + static_cast<int>(std::int64_t{y} * bandHeight / size.height())));
    return shown;
}

/// What a top-level window paints, as it paints it for the screen.
QImage Painted(QWidget* shown, const QRect& r)
{
    return shown->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
}

/// Opens the contact box for real and returns what it was like; boxes are
/// recorded in `log` again after it.
struct BoxSeen {
    QRect geometry;
    QWidget* parent = nullptr;
    int textPixels = 0; ///< the height of its text's font
};
BoxSeen ContactBox(TKVARNEL* window, std::vector<Seen>& log)
{
    platform::SetMessageSink({});
    BoxSeen seen;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = {box->geometry(), box->parentWidget(), QFontMetrics(box->font()).height()};
            box->accept();
        }
    });
    window->Button1Click();
    RecordBoxes(log);
    return seen;
}

class FourKStand : public WindowFixture {
protected:
    void Prepare() override
    {
        WindowFixture::Prepare();
        display.area = {0, 0, 3840, 2160};
    }
    /// Whether the screen shows the chamber as the composed scene, enlarged.
    bool ShowsTheComposedChamber()
    {
        return Painted(Shown(), FourKChamber) == BandEnlarged(SceneBuffer->Canvas()->Image(), FourKChamber.size());
    }
};

TEST_F(FourKStand, TheChamberIsComposedAtTheSizeItIsShownAt)
{
    QWidget* host = Shown();
    ASSERT_NE(host, static_cast<QWidget*>(window)) << "no view that scales the stand";
    ASSERT_EQ(host->geometry(), QRect(0, 0, 3840, 2160));
    ASSERT_NE(SceneLock, nullptr);

    // The empty chamber, then a run's frames stopped on their way (the
    // last one drawn only where it changed) and the sediment they left.
    EXPECT_TRUE(WaitFor([&] { return window->Image1->HasFrame() && ShowsTheComposedChamber(); }));
    const unsigned before = window->Image1->FramesPresented();
    window->SpeedButton1Click();
    EXPECT_TRUE(
        WaitFor([&] { return window->Image1->FramesPresented() >= before + 100 && Hoppers[1].Height > 0; }, 20000))
        << "no sediment";
    window->SpeedButton2Click();
    ASSERT_TRUE(WaitForResults());
    EXPECT_TRUE(WaitFor([&] { return ShowsTheComposedChamber(); }));
}

TEST_F(FourKStand, BoxesAreDrawnAtTheStandsScaleAndCentredOnIt)
{
    QWidget* host = Shown();
    const BoxSeen scaled = ContactBox(window, seen);
    // The same box where the stand is not scaled.
    platform::SetBoxOwner(host);
    const BoxSeen plain = ContactBox(window, seen);
    ASSERT_FALSE(scaled.geometry.isEmpty());
    ASSERT_FALSE(plain.geometry.isEmpty());

    EXPECT_EQ(scaled.parent, host) << "transient for the stand's window";
    EXPECT_NEAR(scaled.geometry.width(), plain.geometry.width() * FourKScale, plain.geometry.width() * 0.03 + 4);
    EXPECT_NEAR(scaled.geometry.height(), plain.geometry.height() * FourKScale, plain.geometry.height() * 0.03 + 4);
    EXPECT_NEAR(scaled.textPixels, plain.textPixels * FourKScale, 2);
    EXPECT_LE(std::abs(scaled.geometry.center().x() - host->geometry().center().x()), 1);
    EXPECT_LE(std::abs(scaled.geometry.center().y() - host->geometry().center().y()), 1);
}

class UnscaledStand : public WindowFixture {};

TEST_F(UnscaledStand, TheChamberIsPresentedInTheStandsOwnSurface)
{
    EXPECT_EQ(Shown(), static_cast<QWidget*>(window)) << "no view around the 800 x 600 stand";
    ASSERT_TRUE(WaitFor([&] { return window->Image1->HasFrame(); }));
    const QRect chamber(ChamberWindow.Left, ChamberWindow.Top, ChamberWindow.Width(), ChamberWindow.Height());
    QImage reduced(artgen::StandSize, QImage::Format_RGB32);
    platform::TCanvas canvas(&reduced);
    canvas.CopyRect(ChamberWindow, *SceneBuffer->Canvas(), ChamberBand);
    EXPECT_TRUE(WaitFor([&] { return Painted(window, chamber) == reduced.copy(chamber); }));
}

} // namespace
