// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleStand.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace kvarnel::platform {

namespace {

// Our own connection: the selection lives exactly as long as it does.
Display* g_dpy = nullptr;
Window g_owner = None;

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Atom WindowProperty(Display* dpy) { return XInternAtom(dpy, "KVARNEL_STAND_WINDOW", False); }

void BringToFront(Display* dpy, Window owner)
{
    // The owner may end at any moment: its errors are not ours.
    XSync(dpy, False);
    auto* previous = XSetErrorHandler(IgnoreXError);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window target = None;
    if (XGetWindowProperty(dpy, owner, WindowProperty(dpy), 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
        target = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr)
        XFree(data);
    if (target != None) {
        const Window root = DefaultRootWindow(dpy);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2; // asked for by the user, through a launcher
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XRaiseWindow(dpy, target);
    }
    XSync(dpy, False);
    XSetErrorHandler(previous);
}

void AnswerRequests()
{
    while (XPending(g_dpy) > 0) {
        XEvent e;
        XNextEvent(g_dpy, &e);
        if (e.type != SelectionRequest)
            continue;
        // The selection is a marker only: every conversion is refused.
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = e.xselectionrequest.requestor;
        reply.xselection.selection = e.xselectionrequest.selection;
        reply.xselection.target = e.xselectionrequest.target;
        reply.xselection.property = None;
        reply.xselection.time = e.xselectionrequest.time;
        XSendEvent(g_dpy, e.xselectionrequest.requestor, False, NoEventMask, &reply);
    }
    XFlush(g_dpy);
}

} // namespace

bool ClaimStand()
{
    if (g_dpy != nullptr)
        return true;
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
        return true;
    const std::string name = "KVARNEL_STAND_S" + std::to_string(DefaultScreen(dpy));
    const Atom selection = XInternAtom(dpy, name.c_str(), False);
    const Window mine = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, 0, 0);
    XGrabServer(dpy);
    const Window owner = XGetSelectionOwner(dpy, selection);
    if (owner == None)
        XSetSelectionOwner(dpy, selection, mine, CurrentTime);
    XUngrabServer(dpy);
    XSync(dpy, False);
    if (owner != None) {
        BringToFront(dpy, owner);
        XCloseDisplay(dpy);
        return false;
    }
    g_dpy = dpy;
    g_owner = mine;
    return true;
}

void AnnounceStandWindow(unsigned long window)
{
    if (g_dpy == nullptr)
        return;
    const Window value = window;
    XChangeProperty(g_dpy, g_owner, WindowProperty(g_dpy), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XFlush(g_dpy);
    static QSocketNotifier* notifier = nullptr;
    if (notifier == nullptr) {
        notifier = new QSocketNotifier(ConnectionNumber(g_dpy), QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { AnswerRequests(); });
    }
}

} // namespace kvarnel::platform
