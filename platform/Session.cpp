#include "Session.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace kvarnel::platform {

const char* NoDisplayReason()
{
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa != nullptr && *qpa != '\0' && std::strncmp(qpa, "xcb", 3) != 0)
        return nullptr;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x = std::getenv("DISPLAY");
    if ((x == nullptr || *x == '\0')) {
        if (wayland != nullptr && *wayland != '\0' && qpa == nullptr)
            return nullptr;
        return "no display found (DISPLAY is not set)";
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return "cannot connect to the X display named by DISPLAY";
    XCloseDisplay(d);
    return nullptr;
}

} // namespace kvarnel::platform
