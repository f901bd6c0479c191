// SPDX-License-Identifier: GPL-3.0-or-later
#include "Session.h"

#include <QLibraryInfo>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kvarnel::platform {

namespace {

bool g_onX11 = false;

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

/// The platform named on the command line or in QT_QPA_PLATFORM; null when none.
const char* ChosenPlatform(int argc, const char* const* argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return argv[i + 1];
    }
    return Set("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : nullptr;
}

bool WaylandPluginInstalled()
{
    const QByteArray plugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toLocal8Bit() + "/platforms/libqwayland-generic.so";
    return access(plugin.constData(), R_OK) == 0;
}

} // namespace

const char* PrepareSession(int argc, const char* const* argv, bool keepDisplay)
{
    // The stand is drawn to the pixel; the window program never lets Qt
    // scale it (the kept-resolution mode scales it itself).
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_USE_PHYSICAL_DPI", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        unsetenv(name);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);

    const char* chosen = ChosenPlatform(argc, argv);
    if (chosen != nullptr && std::strncmp(chosen, "xcb", 3) != 0)
        return nullptr;
    if (!Set("DISPLAY")) {
        if (chosen == nullptr && keepDisplay && Set("WAYLAND_DISPLAY") && WaylandPluginInstalled()) {
            setenv("QT_QPA_PLATFORM", "wayland", 1);
            return nullptr;
        }
        return "no display found (DISPLAY is not set)";
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return "cannot connect to the X display named by DISPLAY";
    XCloseDisplay(d);
    if (chosen == nullptr)
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    g_onX11 = true;
    return nullptr;
}

bool SessionOnX11() { return g_onX11; }

} // namespace kvarnel::platform
