// Window tests run in-process on Qt's offscreen platform with an 800 x 600
// screen, so no display is needed and no dialog ever blocks.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const QByteArray platform = QByteArrayLiteral("offscreen:configfile=") + KVARNEL_OFFSCREEN_CONFIG;
    qputenv("QT_QPA_PLATFORM", platform);
    QApplication app(argc, argv);
    const int rc = RUN_ALL_TESTS();
    // Widgets hand some of their parts to deleteLater; without an event loop
    // at the end those would be reported as leaks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return rc;
}
