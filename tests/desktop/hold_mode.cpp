// SPDX-License-Identifier: GPL-3.0-or-later
// Adds an 800x600 mode to the first output of the X display named by DISPLAY
// and keeps it there: a mode made by a client lives as long as its
// connection. Prints "ready" once the mode is in place, then waits to be
// ended by a signal.
// With "--selection NAME" it owns the X selection NAME instead, as a client
// that is not a stand would, and never answers a request for it.
// With "--grab MS" it grabs the server instead, prints "grabbed", holds the
// grab for MS milliseconds and ends.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char* argv[])
{
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "hold_mode: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    if (argc == 3 && std::strcmp(argv[1], "--selection") == 0) {
        const Window owner = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(dpy, XInternAtom(dpy, argv[2], False), owner, CurrentTime);
        XSync(dpy, False);
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (argc == 3 && std::strcmp(argv[1], "--grab") == 0) {
        XGrabServer(dpy);
        XSync(dpy, False);
        std::printf("grabbed\n");
        std::fflush(stdout);
        usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
        XUngrabServer(dpy);
        XCloseDisplay(dpy);
        return 0;
    }
    XRRScreenResources* res = XRRGetScreenResources(dpy, root);
    if (res == nullptr || res->noutput < 1) {
        std::fprintf(stderr, "hold_mode: no RandR output\n");
        return 1;
    }
    char name[] = "800x600";
    XRRModeInfo info{};
    info.width = 800;
    info.height = 600;
    info.dotClock = 40000000;
    info.hSyncStart = 840;
    info.hSyncEnd = 968;
    info.hTotal = 1056;
    info.vSyncStart = 601;
    info.vSyncEnd = 605;
    info.vTotal = 628;
    info.name = name;
    info.nameLength = sizeof name - 1;
    XRRAddOutputMode(dpy, res->outputs[0], XRRCreateMode(dpy, root, &info));
    XRRFreeScreenResources(res);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
