#include "Program.h"

#include <QGuiApplication>
#include <QScreen>

namespace kvarnel {

void StartUp()
{
    InitChamberGeometry();
    InitMainUnit();
    // The name, not a display name: Qt appends a display name to every
    // window's title ("KVARNEL — Kvarnel", "Warning — Kvarnel").
    QCoreApplication::setApplicationName(QStringLiteral("Kvarnel"));
}

TKVARNEL* CreateMainWindow()
{
    auto* window = new TKVARNEL;
    // Without a window manager "maximised" is only a hint: cover the screen
    // ourselves as well.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->geometry());
    window->showMaximized();
    return window;
}

} // namespace kvarnel
