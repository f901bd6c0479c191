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
    return RUN_ALL_TESTS();
}
