#pragma once
// A main window started as program main starts it, with the display and
// priority back ends faked and every message box recorded instead of shown.
#include "Dialogs.h"
#include "Display.h"
#include "MainUnit.h"
#include "ModelThread.h"
#include "ModelState.h"
#include "Priority.h"
#include "Program.h"
#include "Thread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kvarnel::testing {

/// One thing that happened that a user would see: a box or a display change.
struct Seen {
    std::string what; ///< "box" or "display"
    platform::MessageKind kind = platform::MessageKind::Plain;
    QString text;
    platform::DEVMODEA mode{};
    QString title; ///< the title a box of that kind carried when it happened
};

class FakeDisplay : public platform::DisplayBackend {
public:
    explicit FakeDisplay(std::vector<Seen>& log) : log_(log) {}
    int width = 1024, height = 768;
    long changeResult = platform::DISP_CHANGE_SUCCESSFUL;

    bool EnumMode(std::uint32_t n, platform::DEVMODEA* m) override
    {
        if (n != 0)
            return false;
        *m = {platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT | platform::DM_BITSPERPEL, 24, 1280, 1024, 60};
        return true;
    }
    long ChangeMode(const platform::DEVMODEA& m, std::uint32_t) override
    {
        Seen s{"display"};
        s.mode = m;
        log_.push_back(s);
        return changeResult;
    }
    int ScreenWidth() override { return width; }
    int ScreenHeight() override { return height; }

private:
    std::vector<Seen>& log_;
};

class FakePriority : public platform::PriorityBackend {
public:
    bool allowed = true;
    bool RaiseProcess(std::uint32_t) override { return allowed; }
    bool RaiseThread(int, int) override { return false; }
};

/// Waits, dispatching events, until pred holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class WindowFixture : public ::testing::Test {
protected:
    std::vector<Seen> seen;
    FakeDisplay display{seen};
    FakePriority priority;
    TKVARNEL* window = nullptr;
    QTemporaryDir dir;
    QString oldDir;
    int resultsShown = 0;

    /// Called before start-up; a test may change the fakes or the folder.
    virtual void Prepare() { CopyPicture(); }

    void CopyPicture(const QString& from = QStringLiteral(KVARNEL_SCENE_PICTURE))
    {
        ASSERT_TRUE(QFile::copy(from, dir.filePath(QStringLiteral("Brelt3a.bmp"))));
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        platform::SetDisplayBackend(&display);
        platform::SetPriorityBackend(&priority);
        RecordBoxes();
        QCoreApplication::setApplicationName(QString()); // back to the program file's name
        Prepare();
        StartUp();
        window = CreateMainWindow();
        QObject::connect(window, &TKVARNEL::ResultsShown, [this] { ++resultsShown; });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    void TearDown() override
    {
        if (RunInProgress) {
            ModelThread->Terminate();
            EXPECT_TRUE(WaitFor([] { return !RunInProgress; }, 20000)) << "run did not end";
        }
        EXPECT_TRUE(platform::TThread::WaitUntilIdle(20000)) << "worker still alive";
        if (window->isVisible())
            window->close();
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::SetMessageSink({});
        platform::SetDisplayBackend(nullptr);
        platform::SetPriorityBackend(nullptr);
        QDir::setCurrent(oldDir);
        FreeParticles();
        SetUtcClock(nullptr);
        SetModelObserver(nullptr);
    }

    /// Boxes are recorded, not shown (the default; a test may replace it).
    void RecordBoxes()
    {
        platform::SetMessageSink([this](platform::MessageKind k, const QString& text) {
            Seen s{"box", k, text};
            s.title = platform::MessageBoxTitle(k);
            seen.push_back(s);
        });
    }

    std::vector<Seen> Boxes() const
    {
        std::vector<Seen> b;
        for (const auto& s : seen)
            if (s.what == "box")
                b.push_back(s);
        return b;
    }

    /// A click where a user would click: through the window system, so it
    /// lands on whatever widget lies at that point.
    void ClickAt(QPoint p)
    {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, p);
        QCoreApplication::processEvents();
    }

    void ClickOn(QWidget* w) { ClickAt(w->mapTo(window, w->rect().center())); }

    bool WaitForResults(int count = 1, int ms = 30000)
    {
        return WaitFor([&] { return resultsShown >= count; }, ms);
    }
};

} // namespace kvarnel::testing
