// SPDX-License-Identifier: GPL-3.0-or-later
// Tests that need an application object run in-process on Qt's offscreen
// platform with an 800 x 600 screen, so no display is needed and no dialog
// ever blocks.
#include "TestPlatform.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", kvarnel::testing::OffscreenPlatform());
    QApplication app(argc, argv);
    kvarnel::testing::UseSettingsFolders();
    const int rc = RUN_ALL_TESTS();
    // Widgets hand some of their parts to deleteLater; without an event loop
    // at the end those would be reported as leaks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
}
