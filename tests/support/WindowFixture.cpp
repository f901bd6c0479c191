// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include "Thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace kvarnel::testing {

void WindowFixture::CopyPicture(const QString& from)
{
    // The copy goes into the temporary folder, which SetUp makes current; a failed copy returns
    // only from this helper.
    ASSERT_TRUE(QFile::copy(from, dir.filePath(QStringLiteral("Brelt3a.bmp"))));
}

void WindowFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    // Saved so TearDown can restore the working folder.
    oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The fakes are in place before Prepare and start-up, so every display change, priority
    // request and box from start-up is recorded.
    InstallFakes(display, priority, seen);
    QCoreApplication::setApplicationName(QString()); // back to the program file's name
    // Prepare runs after the fakes and folder exist and before StartUp, so a test's changes there
    // are what start-up sees.
    Prepare();
    StartUp();
    window = CreateMainWindow();
    // resultsShown is what WaitForResults counts.
    QObject::connect(window, &TKVARNEL::ResultsShown, [this] { ++resultsShown; });
    // The window on the screen: the stand, or in the scaled view its host.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::BoxOwner()));
}

void WindowFixture::TearDown()
{
    // A run still going is ended first, with up to 20 s to finish, before the worker is required
    // to be idle.
    if (RunInProgress) {
        ModelThread->Terminate();
        EXPECT_TRUE(WaitFor([] { return !RunInProgress; }, 20000)) << "run did not end";
    }
    EXPECT_TRUE(platform::TThread::WaitUntilIdle(20000)) << "worker still alive";
    if (window->isVisible())
        window->close();
    delete window;
    // Objects handed to deleteLater are destroyed now, while the fakes and the folder still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Removed only after the window is gone, so closing it reaches no real backend.
    RemoveFakes();
    QDir::setCurrent(oldDir);
    // The particle list, the clock and the observer are reset so the next test starts from
    // nothing.
    FreeParticles();
    SetUtcClock(nullptr);
    SetModelObserver(nullptr);
}

void WindowFixture::ClickAt(QPoint p)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, p);
    // Pending events are delivered so the click's effects are visible when the call returns.
    QCoreApplication::processEvents();
}

} // namespace kvarnel::testing
