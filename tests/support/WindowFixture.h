// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window started as program main starts it, with the display and
// priority back ends faked and every message box recorded instead of shown.
#include "FakeBackends.h"
#include "MainUnit.h"
#include "ModelState.h"
#include "ModelThread.h"
#include "Program.h"
#include "TestPlatform.h"
#include "Wait.h"

#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace kvarnel::testing {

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

    void CopyPicture(const QString& from = BuiltScenePicture());

    void SetUp() override;
    void TearDown() override;

    /// Boxes are recorded, not shown (the default; a test may replace it).
    void RecordBoxes() { kvarnel::testing::RecordBoxes(seen); }
    std::vector<Seen> Boxes() const { return BoxesIn(seen); }

    /// A click where a user would click: through the window system, so it
    /// lands on whatever widget lies at that point.
    void ClickAt(QPoint p);
    void ClickOn(QWidget* w) { ClickAt(w->mapTo(window, w->rect().center())); }

    /// The top-level window that shows the stand: the stand itself, or the
    /// view that shows it scaled.
    QWidget* Shown() const;

    bool WaitForResults(int count = 1, int ms = 30000)
    {
        return WaitFor([&] { return resultsShown >= count; }, ms);
    }
};

} // namespace kvarnel::testing
