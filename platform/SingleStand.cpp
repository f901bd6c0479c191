// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleStand.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace kvarnel::platform {

namespace {

// Our own connection: the selection lives exactly as long as it does.
Display* g_dpy = nullptr;
Window g_window = None;
QSocketNotifier* g_notifier = nullptr;

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

/// Another client's windows may go at any moment: their errors are not ours.
class IgnoringErrors {
public:
    explicit IgnoringErrors(Display* dpy) : dpy_(dpy)
    {
        XSync(dpy_, False);
        previous_ = XSetErrorHandler(IgnoreXError);
    }
    ~IgnoringErrors()
    {
        XSync(dpy_, False);
        XSetErrorHandler(previous_);
    }
    IgnoringErrors(const IgnoringErrors&) = delete;
    IgnoringErrors& operator=(const IgnoringErrors&) = delete;

private:
    Display* dpy_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

/// What a launch asks the owner for: the stand's window.
Atom WindowTarget(Display* dpy) { return XInternAtom(dpy, "KVARNEL_STAND_WINDOW", False); }
/// The stand's process, on its selection window from the claim on.
Atom PidProperty(Display* dpy) { return XInternAtom(dpy, "KVARNEL_STAND_PID", False); }

bool ReadOne(Display* dpy, Window window, Atom property, Atom type, bool remove, unsigned long& value)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(dpy, window, property, 0, 1, remove ? True : False, type, &actual, &format,
                                       &count, &after, &data) == Success &&
                    actual == type && format == 32 && count == 1 && data != nullptr;
    if (ok)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data != nullptr)
        XFree(data);
    return ok;
}

/// Asks the selection's owner for the stand's window. True when it answered
/// as a stand within a second; `stand` is then its window, or None while it
/// is still starting.
bool AskOwner(Display* dpy, Atom selection, Window mine, Window& stand)
{
    const Atom reply = XInternAtom(dpy, "KVARNEL_STAND_REPLY", False);
    XDeleteProperty(dpy, mine, reply);
    XConvertSelection(dpy, selection, WindowTarget(dpy), reply, mine, CurrentTime);
    XFlush(dpy);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        XEvent e;
        while (XCheckTypedWindowEvent(dpy, mine, SelectionNotify, &e)) {
            if (e.xselection.selection != selection)
                continue;
            if (e.xselection.property == None)
                return false;
            unsigned long value = None;
            if (!ReadOne(dpy, mine, e.xselection.property, XA_WINDOW, true, value))
                return false;
            stand = static_cast<Window>(value);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()) + 1);
        XPending(dpy);
    }
}

void BringToFront(Display* dpy, Window target)
{
    if (target == None)
        return;
    const IgnoringErrors ignoring(dpy);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // asked for by the user, through a launcher
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XRaiseWindow(dpy, target);
}

void AnswerRequests()
{
    const IgnoringErrors ignoring(g_dpy);
    while (XPending(g_dpy) > 0) {
        XEvent e;
        XNextEvent(g_dpy, &e);
        if (e.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        // The one conversion offered is the stand's window (None while it
        // is starting); every other is refused.
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.property = None;
        reply.xselection.time = r.time;
        if (r.target == WindowTarget(g_dpy) && r.property != None) {
            const Window value = g_window;
            XChangeProperty(g_dpy, r.requestor, r.property, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&value), 1);
            reply.xselection.property = r.property;
        }
        XSendEvent(g_dpy, r.requestor, False, NoEventMask, &reply);
    }
}

/// Takes the selection from `owner`, unless it has changed hands meanwhile.
bool TakeOver(Display* dpy, Atom selection, Window owner, Window mine)
{
    XGrabServer(dpy);
    const Window current = XGetSelectionOwner(dpy, selection);
    if (current == owner || current == None)
        XSetSelectionOwner(dpy, selection, mine, CurrentTime);
    XUngrabServer(dpy);
    XSync(dpy, False);
    return XGetSelectionOwner(dpy, selection) == mine;
}

} // namespace

StandClaim ClaimStand(std::string& notice)
{
    if (g_dpy != nullptr)
        return StandClaim::Claimed;
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
        return StandClaim::Claimed;
    const std::string name = "KVARNEL_STAND_S" + std::to_string(DefaultScreen(dpy));
    const Atom selection = XInternAtom(dpy, name.c_str(), False);
    const Window mine = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, 0, 0);
    // Marks the owner as a stand even while it cannot answer.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(dpy, mine, PidProperty(dpy), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // A few rounds: another launch may take over a foreign owner meanwhile.
    for (int round = 0; round < 3; ++round) {
        XGrabServer(dpy);
        const Window owner = XGetSelectionOwner(dpy, selection);
        if (owner == None)
            XSetSelectionOwner(dpy, selection, mine, CurrentTime);
        XUngrabServer(dpy);
        XSync(dpy, False);
        if (owner == None) {
            g_dpy = dpy;
            return StandClaim::Claimed;
        }
        Window stand = None;
        if (AskOwner(dpy, selection, mine, stand)) {
            BringToFront(dpy, stand);
            XCloseDisplay(dpy);
            return StandClaim::BroughtForward;
        }
        unsigned long ownerPid = 0;
        bool isStand = false;
        {
            const IgnoringErrors ignoring(dpy);
            isStand = ReadOne(dpy, owner, PidProperty(dpy), XA_CARDINAL, false, ownerPid);
        }
        if (isStand) {
            const std::string process = std::to_string(ownerPid);
            notice = "a stand is already running on this display (process " + process +
                     ") but does not answer; end it with 'kill " + process + "' and start again";
            XCloseDisplay(dpy);
            return StandClaim::Unresponsive;
        }
        // Some other client holds the stand's name: not a stand, so the
        // display is ours.
        if (TakeOver(dpy, selection, owner, mine)) {
            g_dpy = dpy;
            return StandClaim::Claimed;
        }
    }
    XCloseDisplay(dpy);
    return StandClaim::BroughtForward;
}

void AnswerLaterLaunches()
{
    if (g_dpy == nullptr || g_notifier != nullptr)
        return;
    g_notifier = new QSocketNotifier(ConnectionNumber(g_dpy), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_notifier, &QSocketNotifier::activated, g_notifier, [] { AnswerRequests(); });
    // Requests read in before the notifier existed.
    AnswerRequests();
}

void AnnounceStandWindow(unsigned long window)
{
    if (g_dpy == nullptr)
        return;
    g_window = window;
    AnswerRequests();
}

} // namespace kvarnel::platform
