// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes, the flat key, the timer and the display services under a
// Qt platform that is not X11.
#include "Controls.h"
#include "Dialogs.h"
#include "Display.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace kvarnel::platform;
using kvarnel::testing::DispatchEventsFor;
using kvarnel::testing::WaitFor;

namespace {

// --- Message boxes -------------------------------------------------------

TEST(MessageBox, SinkReceivesTheTextUnchangedAndNoBoxOpens)
{
    // The sink gets the kind and the text exactly as passed, carriage return included; the box
    // test below shows that a real box turns "\r" into "\n".
    std::vector<std::pair<MessageKind, QString>> seen;
    SetMessageSink([&](MessageKind k, const QString& t) { seen.emplace_back(k, t); });
    ShowMessageBox(MessageKind::Warning, QStringLiteral("line 1 \r line 2"));
    SetMessageSink({});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, MessageKind::Warning);
    EXPECT_EQ(seen[0].second, QStringLiteral("line 1 \r line 2"));
}

TEST(MessageBox, ShowsTheStandardTitleIconAndOneOkKey)
{
    // An empty sink makes boxes open for real. The application name supplies the title of the
    // Plain box, which has no title of its own.
    SetMessageSink({});
    QCoreApplication::setApplicationName(QStringLiteral("Kvarnel"));
    // Without a translation the titles are the texts' own, Russian.
    struct Case {
        MessageKind kind;
        QMessageBox::Icon icon;
        QString title;
    } cases[] = {
        {MessageKind::Plain, QMessageBox::NoIcon, QStringLiteral("Kvarnel")},
        {MessageKind::Warning, QMessageBox::Warning, QStringLiteral("Предупреждение")},
        {MessageKind::Information, QMessageBox::Information, QStringLiteral("Информация")},
        {MessageKind::Error, QMessageBox::Critical, QStringLiteral("Ошибка")},
    };
    // ShowMessageBox returns only once its modal box closes, so each check is queued on a zero
    // timer that runs inside the box's loop. seen proves the check ran, and accept() lets the call
    // return.
    for (const Case& c : cases) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->windowTitle(), c.title);
            EXPECT_EQ(box->text(), QStringLiteral("first\nsecond"));
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            box->accept();
        });
        ShowMessageBox(c.kind, QStringLiteral("first\rsecond"));
        EXPECT_TRUE(seen) << c.title.toStdString();
    }
}

TEST(MessageBox, EscapeAndEnterCloseIt)
{
    SetMessageSink({});
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        bool stuck = false;
        // key is captured by value because the lambda runs later, inside the box's own event loop.
        QTimer::singleShot(0, [key] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                QTest::keyClick(box, key);
        });
        // Should the key not close it, the box is closed anyway and the test fails.
        QTimer rescue;
        // The rescue timer bounds each pass: after 3000 ms, a box still open is accepted and stuck
        // is set, so a key that fails to close the box fails the test instead of hanging it.
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&stuck] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                stuck = true;
                box->accept();
            }
        });
        rescue.start(3000);
        ShowMessageBox(MessageKind::Warning, QStringLiteral("line"));
        EXPECT_FALSE(stuck) << QTest::toString(key);
    }
}

// --- Flat key ------------------------------------------------------------

class SpeedButton : public ::testing::Test {
protected:
    // picture and key are children of stand, so stand deletes them. The red picture fills stand,
    // so any pixel the key leaves unpainted reads red.
    QWidget stand;
    QWidget* picture = new QWidget(&stand);
    TSpeedButton* key = new TSpeedButton(&stand);

    void SetUp() override
    {
        stand.resize(100, 100);
        picture->setGeometry(0, 0, 100, 100);
        picture->setAutoFillBackground(true);
        QPalette red = picture->palette();
        red.setColor(QPalette::Window, Qt::red);
        picture->setPalette(red);
        // With the key at 10,10 and 31x30 in size, its frame spans from pixel 10,10 to pixel
        // 40,39, the corners checked below.
        key->setGeometry(10, 10, 31, 30);
        key->raise();
    }
    // grab() renders stand together with its children, so the key's painting shows over the red
    // picture.
    QRgb Pixel(int x, int y) { return stand.grab().toImage().pixel(x, y); }
};

TEST_F(SpeedButton, UnavailableKeyLetsClicksThroughToThePicture)
{
    EXPECT_EQ(key->focusPolicy(), Qt::TabFocus) << "the keyboard's, not the mouse's";
    EXPECT_EQ(stand.childAt(20, 20), key);
    // Disabling the key makes it transparent to mouse events, so childAt finds the picture beneath
    // it; enabling it restores the key as the hit target.
    key->setEnabled(false);
    EXPECT_TRUE(key->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(stand.childAt(20, 20), picture);
    key->setEnabled(true);
    EXPECT_FALSE(key->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(stand.childAt(20, 20), key);
}

TEST_F(SpeedButton, ShowsThePictureAndAFrameOnlyWhileHovered)
{
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(Pixel(10, 10), red);
    EXPECT_EQ(Pixel(25, 25), red);

    // Local point 5,5 lies inside the key; 15,15 is the same point in stand's coordinates, 10
    // pixels further on each axis.
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QCoreApplication::sendEvent(key, &enter);
    EXPECT_NE(Pixel(10, 10), red);           // top-left of the frame
    EXPECT_NE(Pixel(40, 39), red);           // bottom-right of the frame
    EXPECT_NE(Pixel(10, 10), Pixel(40, 39)); // light against dark
    // 25,25 lies inside the frame, and it stays red because the key draws no face.
    EXPECT_EQ(Pixel(25, 25), red);           // no face

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(key, &leave);
    EXPECT_EQ(Pixel(10, 10), red);
}

// --- Timer ---------------------------------------------------------------

TEST(Timer, ArmingAnArmedTimerGivesOneTick)
{
    // Arming an already armed timer must not queue a second tick. The handler disarms first, as a
    // one-shot redraw would, and the extra 100 ms would reveal any leftover tick.
    TTimer timer;
    int ticks = 0;
    timer.SetInterval(10);
    timer.OnTimer = [&] {
        timer.SetEnabled(false); // the one-shot redraw disarms first
        ++ticks;
    };
    EXPECT_FALSE(timer.Enabled());
    timer.SetEnabled(true);
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    ASSERT_TRUE(WaitFor([&] { return ticks > 0; }));
    DispatchEventsFor(100); // room for a second tick
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.Enabled());
}

TEST(Timer, TicksUntilDisarmed)
{
    TTimer timer;
    int ticks = 0;
    timer.SetInterval(5);
    timer.OnTimer = [&] { ++ticks; };
    timer.SetEnabled(true);
    // With a 5 ms interval, three ticks show that the timer repeats while armed. After disarming,
    // 50 ms, about ten intervals, must pass with no further tick.
    EXPECT_TRUE(WaitFor([&] { return ticks >= 3; }));
    timer.SetEnabled(false);
    const int stopped = ticks;
    DispatchEventsFor(50);
    EXPECT_EQ(ticks, stopped);
}

// --- Display under the offscreen platform -------------------------------

TEST(DisplayOffscreen, NoModeChangeAndTheSizeComesFromQt)
{
    // Under the offscreen platform there are no X11 modes, so enumeration yields only Qt's current
    // screen size, at index 0.
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(ScreenWidth(), screen.width());
    EXPECT_EQ(ScreenHeight(), screen.height());

    DEVMODEA mode;
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 0, &mode));
    EXPECT_EQ(mode.dmPelsWidth, static_cast<std::uint32_t>(screen.width()));
    EXPECT_EQ(mode.dmPelsHeight, static_cast<std::uint32_t>(screen.height()));
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 1, &mode));

    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    // Not a general failure: a mode the display does not offer its clients,
    // so no box, and the stand is scaled into Qt's screen.
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, 0), DISP_CHANGE_BADMODE);
    // Once the change is refused as BADMODE, the stand's area is the whole of Qt's screen.
    const StandArea area = StandOutputArea();
    EXPECT_EQ(QRect(area.x, area.y, area.width, area.height), screen);
}

} // namespace
