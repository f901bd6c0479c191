// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include "ChamberScene.h"
#include "FontFiles.h"
#include "Fonts.h"
#include "Journal.h"
#include "Language.h"
#include "stand/Layout.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <initializer_list>
#include <memory>

using namespace kvarnel;
using namespace kvarnel::testing;
using platform::MessageKind;

namespace {

// The exact text of the warning box that each demonstration-locked control raises; the "\r" and
// the spaces around it are part of every comparison against it.
const QString Notice = QStringLiteral("Данная настройка недоступна \r в демонстрационном режиме");

// Runs with the fixture's defaults: a 1024x768 fake screen, a display switch that succeeds, a
// priority raise that is allowed, and the stand picture copied into the temporary folder.
class Window : public WindowFixture {};

// Start-up runs inside the fixture's SetUp, so by the time the body runs, everything start-up did
// is already in `seen` and in the globals.
TEST_F(Window, StartUpSwitchesDisplaySetsParametersAndNames)
{
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].what, "display");
    // The request carries only width and height in dmFields, unlike the mode FakeDisplay::EnumMode
    // reports, which also sets DM_BITSPERPEL.
    EXPECT_EQ(seen[0].mode.dmPelsWidth, 800u);
    EXPECT_EQ(seen[0].mode.dmPelsHeight, 600u);
    EXPECT_EQ(seen[0].mode.dmFields, platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT);
    // A successful switch and an allowed priority raise produce no box at all.
    EXPECT_TRUE(Boxes().empty());
    // SavedMode holds the fake's ScreenWidth and ScreenHeight from before the switch; the close
    // test expects exactly this size to be restored.
    EXPECT_EQ(SavedMode.dmPelsWidth, 1024u);
    EXPECT_EQ(SavedMode.dmPelsHeight, 768u);
    // The default run parameters must already be in place once the window exists.
    EXPECT_EQ(FlowSpeed, 6.0f);
    EXPECT_EQ(ParticleDensity, 1300);
    EXPECT_EQ(RunSteps, 1500);
    // The global window pointer must be the very object CreateMainWindow returned to the fixture.
    EXPECT_EQ(KVARNEL, window);
    // Titles as the window system shows them: Qt would append a display name
    // to each, so none may be set, and the application's name is "Kvarnel".
    struct Title {
        // The label of each row is streamed into the failure message, so a mismatch names which
        // title was wrong.
        const char* what;
        QString shown, expected;
    } titles[] = {
        {"application", QCoreApplication::applicationName(), QStringLiteral("Kvarnel")},
        {"display name", QGuiApplication::applicationDisplayName(), QStringLiteral("Kvarnel")},
        {"main window", window->windowTitle(), QStringLiteral("KVARNEL")},
        {"plain box", platform::MessageBoxTitle(MessageKind::Plain), QStringLiteral("Kvarnel")},
        // The Russian stand's boxes speak Russian too.
        {"warning box", platform::MessageBoxTitle(MessageKind::Warning), QStringLiteral("Предупреждение")},
        {"information box", platform::MessageBoxTitle(MessageKind::Information), QStringLiteral("Информация")},
        {"error box", platform::MessageBoxTitle(MessageKind::Error), QStringLiteral("Ошибка")},
    };
    // Both sides are turned into std::string so a failure prints the two texts as text.
    for (const Title& t : titles)
        EXPECT_EQ(t.shown.toStdString(), t.expected.toStdString()) << t.what;
    // An unset display name follows the application's name; a set one would not.
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    // Changing the application name must change the display name; had a display name been set, it
    // would stay put and this check would fail.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe")) << "a display name is set";
    // Restores the name the titles above were checked against; SetUp clears it again before the
    // next test.
    QCoreApplication::setApplicationName(QStringLiteral("Kvarnel"));
    // A frameless window at the origin with the switched display's 800x600 size covers the whole
    // screen.
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 800, 600));
}

// Both back ends are made to fail before StartUp runs, because SetUp calls Prepare first; the base
// Prepare still copies the picture, so only these two failures are in play.
class FailingStartUp : public WindowFixture {
protected:
    void Prepare() override
    {
        display.changeResult = platform::DISP_CHANGE_FAILED;
        priority.processAllowed = false;
        WindowFixture::Prepare();
    }
};

TEST_F(FailingStartUp, BothMessagesBeforeTheTitleThenTheWindow)
{
    const auto boxes = Boxes();
    // Exactly two boxes: the display one first, the priority one second.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, MessageKind::Plain);
    EXPECT_EQ(boxes[0].text, QStringLiteral("the program can\"t set the resolution 800x600\rtry to do it manually"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("Error setting priority class"));
    // Each record keeps the title its kind had at the moment the box appeared, so these
    // inequalities show both boxes came before the name became "Kvarnel".
    EXPECT_NE(boxes[0].title, QStringLiteral("Kvarnel"));
    EXPECT_NE(boxes[1].title, QStringLiteral("Kvarnel"));
    // Start-up goes on after the display message and still sets the default parameters.
    EXPECT_EQ(FlowSpeed, 6.0f) << "parameters are set after the display message";
    EXPECT_TRUE(window->isVisible());
}

// Each parameter is a display-change result other than success or DISP_CHANGE_FAILED, fed to
// FakeDisplay before start-up.
class OtherDisplayRefusal : public WindowFixture, public ::testing::WithParamInterface<long> {
protected:
    void Prepare() override
    {
        display.changeResult = GetParam();
        WindowFixture::Prepare();
    }
};

// For these results start-up shows no box, still sets the parameters and still opens the window.
TEST_P(OtherDisplayRefusal, PassesWithoutAWord)
{
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(FlowSpeed, 6.0f);
    EXPECT_TRUE(window->isVisible());
}

// The suite runs the test once for each of the five listed results.
INSTANTIATE_TEST_SUITE_P(EveryOtherResult, OtherDisplayRefusal,
                         ::testing::Values(platform::DISP_CHANGE_RESTART, platform::DISP_CHANGE_BADMODE,
                                           platform::DISP_CHANGE_NOTUPDATED, platform::DISP_CHANGE_BADFLAGS,
                                           platform::DISP_CHANGE_BADPARAM));

// Controls are compared against the layout rectangles the stand picture is drawn from.
TEST_F(Window, ComponentsWhereTheStandPaintsThem)
{
    // The picture is painted around the layout's rectangles, so each control
    // must lie exactly on its painted element.
    struct Place {
        QWidget* w;
        QRect r;
    };
    // Each pair links a widget to the rectangle its painted element occupies.
    const Place places[] = {
        {window->SpeedButton1, artgen::StartKey},
        {window->SpeedButton2, artgen::StopKey},
        {window->SpeedButton3, artgen::PumpUpKey},
        {window->SpeedButton4, artgen::PumpDownKey},
        {window->SpeedButton5, artgen::DensityUpKey},
        {window->SpeedButton6, artgen::DiameterUpKey},
        {window->SpeedButton7, artgen::DensityDownKey},
        {window->SpeedButton8, artgen::DiameterDownKey},
        {window->Chart1, artgen::ChartArea},
        {window->Button1, artgen::ZoneButton1},
        {window->Button2, artgen::ZoneButton2},
        {window->Button3, artgen::ZoneButton3},
        {window->Button4, artgen::OutletButton},
        {window->Button5, artgen::ExitButton},
        {window->StaticText2, artgen::FlowReading},
    };
    // Geometry must match exactly, to the pixel; the object name goes into any failure message.
    for (const auto& p : places)
        EXPECT_EQ(p.w->geometry(), p.r) << p.w->objectName().toStdString();
    // The banner sizes itself to its text, within the painted strip.
    EXPECT_EQ(window->StaticText1->pos(), artgen::BannerText.topLeft());
    // The banner only has a fixed top-left corner; its width may shrink to the text but never pass
    // the strip.
    EXPECT_LE(window->StaticText1->width(), artgen::BannerText.width());
    // Frames are presented where the picture leaves the tube see-through.
    EXPECT_EQ(QRect(ChamberWindow.Left, ChamberWindow.Top, ChamberWindow.Width(), ChamberWindow.Height()),
              artgen::ChamberWindow);
    // The exit button's caption is checked here because it is the longest of the five fitted
    // below.
    EXPECT_EQ(window->Button5->text(), QStringLiteral("Завершение работы"));
    // Every push button's caption fits inside its frame, in the button's font.
    for (QPushButton* b : {window->Button1, window->Button2, window->Button3, window->Button4, window->Button5}) {
        // The style's frame width is taken per button, so the check follows whatever style is in
        // use.
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        // Room for the caption is the width minus a frame on each side and two more pixels; a
        // 120-pixel button with a 2-pixel frame gives 120 - 4 - 2 = 114 pixels.
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width() - 2 * frame - 2)
            << b->text().toStdString();
    }
    // The leading five spaces are part of the initial flow reading and are compared too.
    EXPECT_EQ(window->StaticText2->text(), QStringLiteral("     540"));
    // The flow reading and the chart are disabled; of the run keys only start is available before
    // a run.
    EXPECT_FALSE(window->StaticText2->isEnabled());
    EXPECT_FALSE(window->Chart1->isEnabled());
    EXPECT_TRUE(window->SpeedButton1->isEnabled());
    EXPECT_FALSE(window->SpeedButton2->isEnabled());
}

// The window's texts look the same on every machine: their fonts come from
// the stand's own files, also where look-alikes carry the family names.
class StandFontsInTheWindow : public WindowFixture {};

// The window and four of its widgets use the regular file of the condensed sans face at 11 pixels;
// the banner uses the serif face at 19 pixels.
TEST_F(StandFontsInTheWindow, ButtonsReadingsChartAndBannerFromTheirFiles)
{
    // File names come from platform::FilesOf, so the check follows that table rather than a family
    // name.
    const QString sans = QString::fromUtf8(platform::FilesOf(platform::Typeface::SansCondensed).Regular);
    const QString serif = QString::fromUtf8(platform::FilesOf(platform::Typeface::Serif).Regular);
    for (QWidget* w : std::initializer_list<QWidget*>{window, window->Button1, window->Button5, window->StaticText2,
                                                      window->Chart1}) {
        EXPECT_TRUE(DrawnFromFile(w->font(), sans)) << w->objectName().toStdString();
        // pixelSize is checked rather than point size, so the result does not depend on screen
        // resolution.
        EXPECT_EQ(w->font().pixelSize(), 11) << w->objectName().toStdString();
    }
    EXPECT_TRUE(DrawnFromFile(window->StaticText1->font(), serif));
    EXPECT_EQ(window->StaticText1->font().pixelSize(), 19);
}

TEST_F(Window, NoticesAndContactBoxFromTheRightControls)
{
    // These eight controls are locked in demonstration mode and each must raise the warning
    // notice.
    QWidget* noticeKeys[] = {window->SpeedButton3, window->SpeedButton4, window->SpeedButton5, window->SpeedButton6,
                             window->SpeedButton7, window->SpeedButton8, window->Button2,      window->Button3};
    for (QWidget* w : noticeKeys) {
        // The log is cleared before every click so Boxes() holds only what that click caused.
        seen.clear();
        ClickOn(w);
        const auto boxes = Boxes();
        // ASSERT stops the test if a click raises no box or more than one, before boxes[0] is
        // read.
        ASSERT_EQ(boxes.size(), 1u) << w->objectName().toStdString();
        EXPECT_EQ(boxes[0].kind, MessageKind::Warning);
        EXPECT_EQ(boxes[0].text, Notice);
    }
    for (QWidget* w : {static_cast<QWidget*>(window->Button1), static_cast<QWidget*>(window->Button4)}) {
        seen.clear();
        ClickOn(w);
        EXPECT_TRUE(Boxes().empty()) << w->objectName().toStdString();
    }
    // The picture, the pictured chamber, and a key that is unavailable.
    for (QPoint p : {QPoint(20, 580), QPoint(500, 540), window->SpeedButton2->geometry().center(),
                     window->StaticText2->geometry().center()}) {
        // These points lie on the bare picture, the pictured chamber, the disabled stop key and
        // the disabled flow reading; each must reach the picture and give the contact box.
        seen.clear();
        ClickAt(p);
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << p.x() << "," << p.y();
        EXPECT_EQ(boxes[0].kind, MessageKind::Information);
        EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("По вопросам приобретения обращаться:\r")));
        // The contact text holds exactly four "\r" breaks after its first line.
        EXPECT_EQ(boxes[0].text.count(QLatin1Char('\r')), 4);
    }
}

TEST_F(Window, ClicksReachThePictureOnlyWhereNoAvailableControlLies)
{
    // Each case says where to click and whether the contact box should follow.
    struct Click {
        QPoint at;
        bool contact;
        const char* where;
    };
    // An ASSERT inside this lambda returns only from the lambda, so the loop goes on with the next
    // click.
    auto check = [&](const Click& c) {
        seen.clear();
        ClickAt(c.at);
        const auto boxes = Boxes();
        // Where no contact box is expected, any box at all counts as a failure.
        if (!c.contact) {
            EXPECT_TRUE(boxes.empty()) << c.where;
            return;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.where;
        EXPECT_EQ(boxes[0].kind, MessageKind::Information) << c.where;
    };
    // The banner rectangle is taken before the window grows and is reused afterwards, so the
    // banner must not move when the window is resized.
    const QRect banner = window->StaticText1->geometry();
    // The banner takes the click itself, while the chart, which takes no input, lets it through to
    // the picture.
    const Click onTheStand[] = {
        {banner.center(), false, "banner"},
        {banner.topLeft() + QPoint(2, 2), false, "banner's first letter"},
        {window->Chart1->geometry().center(), true, "chart, which takes no input"},
    };
    for (const Click& c : onTheStand)
        check(c);

    // The display could not be switched: the window is larger than the
    // picture, and the picture's control still fills it.
    window->showNormal();
    // A 1024x768 window stands for the case where the display stayed at the fake screen's size.
    window->setGeometry(0, 0, 1024, 768);
    // The picture control follows the window only once events are processed, hence the wait rather
    // than a direct check.
    ASSERT_TRUE(WaitFor([&] { return window->Image1->geometry() == QRect(0, 0, 1024, 768); }));
    // Points outside the 800x600 picture area must still give the contact box, because the picture
    // control fills the whole window; the banner still blocks.
    const Click beyondThePicture[] = {
        {{900, 300}, true, "right of the picture"},
        {{300, 700}, true, "below the picture"},
        {{1020, 765}, true, "bottom-right corner"},
        {banner.center(), false, "banner"},
    };
    for (const Click& c : beyondThePicture)
        check(c);
}

TEST_F(Window, TheTimerDrawsTheEmptyChamberOnce)
{
    // A scene lock exists only when the picture was loaded.
    ASSERT_NE(SceneLock, nullptr);
    // The tick disarms the timer and redraws into the chamber window, once.
    EXPECT_TRUE(WaitFor([&] { return !window->Timer1->Enabled(); }, 2000));
    EXPECT_TRUE(window->Image1->HasFrame());
    const unsigned first = window->Image1->FramesPresented();
    // Exactly one frame from the single tick after start-up.
    EXPECT_EQ(first, 1u);
    window->FormActivate();
    // Two activations in a row arm the timer once, so one tick and one redraw follow.
    window->FormActivate(); // arming an armed timer changes nothing
    EXPECT_TRUE(window->Timer1->Enabled());
    EXPECT_TRUE(WaitFor([&] { return !window->Timer1->Enabled(); }, 2000));
    // FramesPresented counts every frame, so a second tick would show up here as first + 2.
    EXPECT_EQ(window->Image1->FramesPresented(), first + 1) << "two activations, one tick, one redraw";
}

TEST_F(Window, CloseBeforeAnyRunShowsContactThenRestoresDisplay)
{
    // Clearing the log leaves only what closing does.
    seen.clear();
    ClickOn(window->Button5);
    EXPECT_FALSE(window->isVisible());
    // The order matters: the contact box comes first, then the display change back.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].what, "box");
    EXPECT_EQ(seen[0].kind, MessageKind::Information);
    EXPECT_EQ(seen[1].what, "display");
    // The size restored is SavedMode's 1024x768, again with only width and height in dmFields.
    EXPECT_EQ(seen[1].mode.dmPelsWidth, 1024u);
    EXPECT_EQ(seen[1].mode.dmPelsHeight, 768u);
    EXPECT_EQ(seen[1].mode.dmFields, platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT);
    // Closing frees the scene lock and buffer.
    EXPECT_EQ(SceneLock, nullptr);
    EXPECT_EQ(SceneBuffer, nullptr);
}

// Prepare copies nothing, so Brelt3a.bmp does not exist in the temporary folder when start-up
// runs.
class MissingPicture : public WindowFixture {
protected:
    void Prepare() override {}
};

TEST_F(MissingPicture, OneErrorBoxWindowOpensNothingComposed)
{
    const auto boxes = Boxes();
    // Exactly one error box, naming the missing file; the window still opens.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, MessageKind::Error);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Cannot open file"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Brelt3a.bmp")));
    EXPECT_TRUE(window->isVisible());
    // Without a picture no scene lock is made and the stop key stays disabled.
    EXPECT_EQ(SceneLock, nullptr);
    EXPECT_FALSE(window->SpeedButton2->isEnabled());
    // RedrawScene is called directly to show that it presents no frame when there is nothing to
    // compose with.
    window->RedrawScene(); // skipped whole: nothing to compose with
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->Image1->HasFrame());
}

// Writes only the first half of the built picture's bytes, a 200000-byte file becoming 100000; the
// base Prepare is not called, so this is the only picture present.
class TruncatedPicture : public WindowFixture {
protected:
    void Prepare() override
    {
        QFile in(BuiltScenePicture());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QFile out(dir.filePath(QStringLiteral("Brelt3a.bmp")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The write is finished when `out` closes at scope end, before start-up reads the file.
        out.write(bytes.left(bytes.size() / 2));
    }
};

// A cut-short picture ends like a missing one: one error box and no scene memory.
TEST_F(TruncatedPicture, RejectedLikeAnUnreadablePicture)
{
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, MessageKind::Error);
    EXPECT_EQ(SceneLock, nullptr);
    EXPECT_EQ(SceneBuffer, nullptr);
    EXPECT_FALSE(window->SpeedButton2->isEnabled());
}

// --- The keyboard ---------------------------------------------------------

class Keyboard : public WindowFixture {
protected:
    // Activation is awaited so key clicks sent to the focus widget have a target; an ASSERT
    // failure here skips the test body.
    void SetUp() override
    {
        WindowFixture::SetUp();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Keys go to whichever widget holds focus now, as real typing would.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    /// Whether the window shows the stand picture unchanged over `w`.
    bool ShowsThePicture(QWidget* w)
    {
        // Compares the window's pixels under `w` with the same area of :/stand.png; any focus
        // frame drawn over the key makes them differ.
        const QRect r = w->geometry();
        // Both images are turned into RGB32 so only pixel values count, not storage format.
        const QImage shown = window->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
        return shown == QImage(QStringLiteral(":/stand.png")).copy(r).convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(Keyboard, TabReachesEveryAvailableKeyInReadingOrderAndShowsTheFocusOnlyThen)
{
    // Before any key press the focus is on the first key, with no frame.
    ASSERT_EQ(QApplication::focusWidget(), window->SpeedButton3);
    EXPECT_TRUE(ShowsThePicture(window->SpeedButton3));

    // The stop key is unavailable before a run, so Tab passes it by.
    QWidget* const order[] = {window->SpeedButton4, window->SpeedButton1, window->SpeedButton5, window->SpeedButton6,
                              window->SpeedButton7, window->SpeedButton8, window->Button1,      window->Button2,
                              window->Button3,      window->Button4,      window->Button5,      window->SpeedButton3};
    // Twelve Tab presses walk all available controls and wrap back to the first key; SpeedButton2
    // is skipped while disabled.
    for (QWidget* next : order) {
        QWidget* const before = QApplication::focusWidget();
        Press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next) << "after " << before->objectName().toStdString();
        // A flat key reached by Tab must draw a focus frame.
        if (auto* key = qobject_cast<platform::TSpeedButton*>(next)) {
            EXPECT_FALSE(ShowsThePicture(key)) << "no focus frame on " << key->objectName().toStdString();
        }
        // The flat key just left must be drawn as the bare picture again.
        if (qobject_cast<platform::TSpeedButton*>(before) != nullptr) {
            EXPECT_TRUE(ShowsThePicture(before)) << "frame left on " << before->objectName().toStdString();
        }
    }
    // Backtab from the first key goes back to the exit button, the last in the order.
    Press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), window->Button5);
    // Moving focus around raises no box.
    EXPECT_TRUE(Boxes().empty());
}

// Each case focuses a locked control and presses one key; the notice must follow.
TEST_F(Keyboard, SpaceAndEnterPressTheFocusedKey)
{
    // Enter on a push button and on a flat key, Space on either: the notice.
    struct Case {
        QWidget* control;
        Qt::Key key;
    } cases[] = {
        {window->Button2, Qt::Key_Return},      {window->Button3, Qt::Key_Enter},      {window->Button2, Qt::Key_Space},
        {window->SpeedButton6, Qt::Key_Return}, {window->SpeedButton4, Qt::Key_Space},
    };
    for (const Case& c : cases) {
        seen.clear();
        // TabFocusReason gives the control focus as keyboard navigation does.
        c.control->setFocus(Qt::TabFocusReason);
        Press(c.key);
        // QTest::toString returns a new[]-allocated string, released here through
        // unique_ptr<char[]>.
        const std::unique_ptr<char[]> key(QTest::toString(c.key)); // the caller frees it
        const std::string what = c.control->objectName().toStdString() + " " + key.get();
        // Waits up to two seconds, since the box may come only after events are processed.
        ASSERT_TRUE(WaitFor([&] { return !Boxes().empty(); }, 2000)) << what;
        EXPECT_EQ(Boxes()[0].text, Notice) << what;
    }

    // A run from the keyboard: the start key, then the stop key, which takes
    // the focus; at the run's end the start key takes it back.
    window->SpeedButton1->setFocus(Qt::TabFocusReason);
    // Space on the start key begins a run at once, and focus moves to the stop key.
    Press(Qt::Key_Space);
    ASSERT_TRUE(RunInProgress);
    EXPECT_EQ(QApplication::focusWidget(), window->SpeedButton2);
    // Return presses the stop key; WaitForResults then waits up to 30 seconds for one ResultsShown
    // signal.
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitForResults());
    // When the run's results are shown, focus goes back to the start key.
    EXPECT_EQ(QApplication::focusWidget(), window->SpeedButton1);
}

// --- Screen readers ------------------------------------------------------

TEST_F(Window, EveryControlAndDisplayHasANameAndTheChartItsData)
{
    // A widget with no accessible interface yields an empty string, so the checks fail rather than
    // crash.
    auto text = [](QWidget* w, QAccessible::Text t) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a == nullptr ? QString() : a->text(t);
    };
    struct Named {
        QWidget* w;
        QString name;
    } named[] = {
        {window->SpeedButton1, QStringLiteral("Пуск")},
        {window->SpeedButton2, QStringLiteral("Стоп")},
        {window->SpeedButton3, QStringLiteral("Частота насоса: больше")},
        {window->SpeedButton4, QStringLiteral("Частота насоса: меньше")},
        {window->SpeedButton5, QStringLiteral("Плотность частиц: больше")},
        {window->SpeedButton6, QStringLiteral("Диаметр частиц: больше")},
        {window->SpeedButton7, QStringLiteral("Плотность частиц: меньше")},
        {window->SpeedButton8, QStringLiteral("Диаметр частиц: меньше")},
        {window->Button1, QStringLiteral("Зона I")},
        {window->Button4, QStringLiteral("На выходе")},
        {window->Button5, QStringLiteral("Завершение работы")},
        {window->LiquidReading, QStringLiteral("Жидкость: Вода, плотность 1000 кг/м³, вязкость 0,001 Па·с")},
        {window->FrequencyReading, QStringLiteral("Частота насоса: 50,0 Гц")},
        {window->DensityReading, QStringLiteral("Плотность частиц: 1300 кг/м³")},
        {window->DiameterReading, QStringLiteral("Диаметр частиц: 1,12 мм")},
        {window->StaticText2, QStringLiteral("Расход: 540 л/ч")},
    };
    // Every listed widget needs this exact name and some non-empty description.
    for (const Named& n : named) {
        EXPECT_EQ(text(n.w, QAccessible::Name).toStdString(), n.name.toStdString()) << n.w->objectName().toStdString();
        EXPECT_FALSE(text(n.w, QAccessible::Description).isEmpty()) << n.w->objectName().toStdString();
    }
    // The readings paint nothing and take no click: the stand shows through.
    EXPECT_EQ(window->childAt(window->FrequencyReading->geometry().center()), window->Image1);

    // The chart has a name even before any data is filled in.
    EXPECT_FALSE(text(window->Chart1, QAccessible::Name).isEmpty());
    // Fills row 1 with c * 3 for the nine classes, giving counts 0, 3, … 24.
    for (int c = 0; c < 9; ++c)
        SizeHistogram[1][c] = static_cast<std::uint16_t>(c * 3);
    // The chart's description is rebuilt from SizeHistogram when it is filled.
    FillResultChart(*window->Chart1);
    // Each class is listed with its count in order, so class "32", the ninth, shows 8 * 3 = 24.
    EXPECT_EQ(text(window->Chart1, QAccessible::Description).toStdString(),
              "Число частиц по классам размеров: <4: 0; 4: 3; 8: 6; 12: 9; 16: 12; 20: 15; 24: 18; 28: 21; 32: 24");
}

// --- English ---------------------------------------------------------------

class EnglishWindow : public WindowFixture {
protected:
    // The language is chosen before start-up, so every text it builds is English.
    void Prepare() override
    {
        UseLanguage(Language::English);
        WindowFixture::Prepare();
    }
    // Russian is restored after the window is gone, so the tests that follow see Russian again.
    void TearDown() override
    {
        WindowFixture::TearDown();
        UseLanguage(Language::Russian);
    }
};

TEST_F(EnglishWindow, CaptionsBoxesAndPictureInEnglishTheStartUpTextsAsThey)
{
    // The language choice must still be in force once start-up has finished.
    ASSERT_EQ(CurrentLanguage(), Language::English);
    struct Caption {
        QWidget* w;
        QString shown, expected;
    } captions[] = {
        {window->Button1, window->Button1->text(), QStringLiteral("Zone I")},
        {window->Button3, window->Button3->text(), QStringLiteral("Zone III")},
        {window->Button4, window->Button4->text(), QStringLiteral("Outlet")},
        {window->Button5, window->Button5->text(), QStringLiteral("Exit")},
        {window->StaticText1, window->StaticText1->text(),
         QStringLiteral("Settling of solid particles in a horizontal settling chamber")},
        {window->StaticText2, window->StaticText2->text(), QStringLiteral("     540")},
        {window->SpeedButton1, window->SpeedButton1->accessibleName(), QStringLiteral("Start")},
        {window->FrequencyReading, window->FrequencyReading->accessibleName(),
         QStringLiteral("Pump frequency: 50.0 Hz")},
    };
    // Each shown text is compared as std::string, with the widget's name in the failure message.
    for (const Caption& c : captions)
        EXPECT_EQ(c.shown.toStdString(), c.expected.toStdString()) << c.w->objectName().toStdString();
    // The window title stays "KVARNEL" whatever the language.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("KVARNEL"));
    // The banner still fits its strip.
    EXPECT_LE(window->StaticText1->width(), artgen::BannerText.width());

    // A locked button's notice and a picture click's contact box, in that order.
    seen.clear();
    ClickOn(window->Button2);
    ClickAt(QPoint(20, 580));
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("This setting is not available \r in the demonstration mode"));
    EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("For purchase enquiries, please contact:\r")));
    EXPECT_EQ(boxes[1].text.count(QLatin1Char('\r')), 4);
    // The titles of recorded boxes follow the language too.
    EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(boxes[1].title, QStringLiteral("Information"));
    EXPECT_EQ(platform::MessageBoxTitle(MessageKind::Error), QStringLiteral("Error"));

    // rfind(…, 0) == 0 tests whether the header starts with that text; the bool argument picks the
    // language, because false gives Russian while English is current.
    EXPECT_EQ(JournalHeader(true).rfind("\"Date and time\",\"Liquid\",", 0), 0u);
    EXPECT_EQ(JournalHeader(false).rfind("\"Дата и время\",\"Жидкость\",", 0), 0u);
}

} // namespace
