// SPDX-License-Identifier: GPL-3.0-or-later
// Display modes on XRandR through a connection of our own. Under a Qt
// platform other than xcb (offscreen, wayland) there is no display mode to
// change: the size comes from Qt.
#include "Display.h"

#include "Guardian.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace kvarnel::platform {

namespace {

/// Whether the display is an X server we may talk to ourselves.
bool UseX11()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        return QGuiApplication::platformName() == QStringLiteral("xcb");
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0';
}

QScreen* QtPrimaryScreen()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::primaryScreen()
                                                                                   : nullptr;
}

int g_xError = 0;
int RecordXError(Display*, XErrorEvent* e)
{
    g_xError = e->error_code;
    return 0;
}

/// One connection with the primary output's resources, for one call.
class XSession {
public:
    XSession()
    {
        dpy_ = XOpenDisplay(nullptr);
        if (dpy_ == nullptr)
            return;
        root_ = DefaultRootWindow(dpy_);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XRRQueryExtension(dpy_, &event, &error) || !XRRQueryVersion(dpy_, &major, &minor) || major < 1 ||
            (major == 1 && minor < 2))
            return;
        res_ = XRRGetScreenResourcesCurrent(dpy_, root_);
        if (res_ != nullptr && res_->noutput == 0) {
            // The server has never probed its outputs: ask it to.
            XRRFreeScreenResources(res_);
            res_ = XRRGetScreenResources(dpy_, root_);
        }
        if (res_ == nullptr)
            return;
        FindPrimary(major > 1 || minor >= 3);
    }
    ~XSession()
    {
        if (crtc_ != nullptr)
            XRRFreeCrtcInfo(crtc_);
        if (output_ != nullptr)
            XRRFreeOutputInfo(output_);
        if (res_ != nullptr)
            XRRFreeScreenResources(res_);
        if (dpy_ != nullptr)
            XCloseDisplay(dpy_);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    Display* Dpy() const { return dpy_; }
    /// The primary output, with RandR 1.2 or later; null otherwise.
    XRROutputInfo* Output() const { return output_; }
    /// Its CRTC; null when the output is switched off.
    XRRCrtcInfo* Crtc() const { return crtc_; }

    const XRRModeInfo* Mode(RRMode id) const
    {
        for (int i = 0; i < res_->nmode; ++i) {
            if (res_->modes[i].id == id)
                return &res_->modes[i];
        }
        return nullptr;
    }

    /// The primary screen's size: its CRTC's, else the root window's.
    bool CurrentSize(int& w, int& h) const
    {
        if (crtc_ != nullptr) {
            w = static_cast<int>(crtc_->width);
            h = static_cast<int>(crtc_->height);
            return true;
        }
        if (dpy_ == nullptr)
            return false;
        Window rootReturn = 0;
        int x = 0, y = 0;
        unsigned rw = 0, rh = 0, border = 0, depth = 0;
        if (!XGetGeometry(dpy_, root_, &rootReturn, &x, &y, &rw, &rh, &border, &depth))
            return false;
        w = static_cast<int>(rw);
        h = static_cast<int>(rh);
        return true;
    }

    bool EnumMode(std::uint32_t n, DEVMODEA* mode) const
    {
        if (output_ == nullptr || n >= static_cast<std::uint32_t>(output_->nmode))
            return false;
        const XRRModeInfo* m = Mode(output_->modes[n]);
        if (m == nullptr)
            return false;
        double vTotal = m->vTotal;
        if (m->modeFlags & RR_DoubleScan)
            vTotal *= 2;
        if (m->modeFlags & RR_Interlace)
            vTotal /= 2;
        const double rate = m->hTotal != 0 && vTotal != 0 ? m->dotClock / (m->hTotal * vTotal) : 0;
        *mode = DEVMODEA{};
        mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
        mode->dmBitsPerPel = static_cast<std::uint32_t>(DefaultDepth(dpy_, DefaultScreen(dpy_)));
        mode->dmPelsWidth = m->width;
        mode->dmPelsHeight = m->height;
        mode->dmDisplayFrequency = static_cast<std::uint32_t>(std::lround(rate));
        return true;
    }

    long Change(int w, int h)
    {
        const RRMode newMode = FindMode(w, h);
        if (newMode == None)
            return DISP_CHANGE_BADMODE;
        int screenW = 0, screenH = 0;
        if (!ScreenSizeFor(w, h, screenW, screenH))
            return DISP_CHANGE_FAILED;
        return SetCrtc(newMode, screenW, screenH) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    }

private:
    /// The primary output's mode of that size, as the screen shows it; None when it has none.
    RRMode FindMode(int w, int h) const
    {
        const bool turned = (crtc_->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
        for (int i = 0; i < output_->nmode; ++i) {
            const XRRModeInfo* m = Mode(output_->modes[i]);
            if (m == nullptr)
                continue;
            const int mw = static_cast<int>(turned ? m->height : m->width);
            const int mh = static_cast<int>(turned ? m->width : m->height);
            if (mw == w && mh == h)
                return m->id;
        }
        return None;
    }

    /// The screen must hold every lit CRTC, the primary one at its new size,
    /// within the server's limits. False when it cannot.
    bool ScreenSizeFor(int w, int h, int& screenW, int& screenH) const
    {
        screenW = 0;
        screenH = 0;
        for (int i = 0; i < res_->ncrtc; ++i) {
            const bool primary = res_->crtcs[i] == output_->crtc;
            XRRCrtcInfo* c = primary ? crtc_ : XRRGetCrtcInfo(dpy_, res_, res_->crtcs[i]);
            if (c == nullptr)
                continue;
            if (c->mode != None) {
                screenW = std::max(screenW, c->x + (primary ? w : static_cast<int>(c->width)));
                screenH = std::max(screenH, c->y + (primary ? h : static_cast<int>(c->height)));
            }
            if (!primary)
                XRRFreeCrtcInfo(c);
        }
        int minW = 0, minH = 0, maxW = 0, maxH = 0;
        if (!XRRGetScreenSizeRange(dpy_, root_, &minW, &minH, &maxW, &maxH))
            return false;
        screenW = std::max(screenW, minW);
        screenH = std::max(screenH, minH);
        return screenW <= maxW && screenH <= maxH;
    }

    /// Sets the screen size keeping its dots per inch: this connection is
    /// fresh, so its millimetre and pixel sizes are the server's present ones.
    void SetScreenSize(int sw, int sh)
    {
        const int scr = DefaultScreen(dpy_);
        const double mmPerPxX =
            DisplayWidth(dpy_, scr) > 0 ? double(DisplayWidthMM(dpy_, scr)) / DisplayWidth(dpy_, scr) : 0.26;
        const double mmPerPxY =
            DisplayHeight(dpy_, scr) > 0 ? double(DisplayHeightMM(dpy_, scr)) / DisplayHeight(dpy_, scr) : 0.26;
        XRRSetScreenSize(dpy_, root_, sw, sh, std::max(1, int(std::lround(sw * mmPerPxX))),
                         std::max(1, int(std::lround(sh * mmPerPxY))));
    }

    /// Puts the primary CRTC in newMode, growing the screen before and
    /// shrinking it after, all under a server grab. True when it took.
    bool SetCrtc(RRMode newMode, int screenW, int screenH)
    {
        Window rootReturn = 0;
        int x = 0, y = 0;
        unsigned curW = 0, curH = 0, border = 0, depth = 0;
        if (!XGetGeometry(dpy_, root_, &rootReturn, &x, &y, &curW, &curH, &border, &depth))
            return false;
        const int oldW = static_cast<int>(curW), oldH = static_cast<int>(curH);
        const int interimW = std::max(oldW, screenW);
        const int interimH = std::max(oldH, screenH);
        XGrabServer(dpy_);
        XSync(dpy_, False);
        g_xError = 0;
        auto* previous = XSetErrorHandler(RecordXError);
        if (interimW != oldW || interimH != oldH)
            SetScreenSize(interimW, interimH);
        const Status status = XRRSetCrtcConfig(dpy_, res_, output_->crtc, CurrentTime, crtc_->x, crtc_->y, newMode,
                                               crtc_->rotation, crtc_->outputs, crtc_->noutput);
        const bool crtcSet = status == RRSetConfigSuccess && g_xError == 0;
        if (crtcSet && (interimW != screenW || interimH != screenH))
            SetScreenSize(screenW, screenH);
        else if (!crtcSet && (interimW != oldW || interimH != oldH))
            SetScreenSize(oldW, oldH);
        XSync(dpy_, False);
        XSetErrorHandler(previous);
        XUngrabServer(dpy_);
        XSync(dpy_, False);
        return crtcSet && g_xError == 0;
    }

    void FindPrimary(bool hasPrimaryRequest)
    {
        RROutput chosen = hasPrimaryRequest ? XRRGetOutputPrimary(dpy_, root_) : None;
        if (chosen != None)
            output_ = XRRGetOutputInfo(dpy_, res_, chosen);
        // Without a primary output: the first connected one with a CRTC,
        // else the first connected one.
        for (int pass = 0; pass < 2 && output_ == nullptr; ++pass) {
            for (int i = 0; i < res_->noutput && output_ == nullptr; ++i) {
                XRROutputInfo* o = XRRGetOutputInfo(dpy_, res_, res_->outputs[i]);
                if (o != nullptr && o->connection == RR_Connected && (pass == 1 || o->crtc != None))
                    output_ = o;
                else if (o != nullptr)
                    XRRFreeOutputInfo(o);
            }
        }
        if (output_ != nullptr && output_->crtc != None)
            crtc_ = XRRGetCrtcInfo(dpy_, res_, output_->crtc);
    }

    Display* dpy_ = nullptr;
    Window root_ = 0;
    XRRScreenResources* res_ = nullptr;
    XRROutputInfo* output_ = nullptr;
    XRRCrtcInfo* crtc_ = nullptr;
};

class RealBackend final : public DisplayBackend {
public:
    bool EnumMode(std::uint32_t modeNum, DEVMODEA* mode) override
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        if (UseX11())
            return XSession().EnumMode(modeNum, mode);
        // Elsewhere the screen offers its present mode only.
        QScreen* screen = QtPrimaryScreen();
        if (screen == nullptr || modeNum != 0)
            return false;
        *mode = DEVMODEA{};
        mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
        mode->dmBitsPerPel = static_cast<std::uint32_t>(screen->depth());
        mode->dmPelsWidth = static_cast<std::uint32_t>(screen->geometry().width());
        mode->dmPelsHeight = static_cast<std::uint32_t>(screen->geometry().height());
        mode->dmDisplayFrequency = static_cast<std::uint32_t>(std::lround(screen->refreshRate()));
        return true;
    }

    long ChangeMode(const DEVMODEA& mode, std::uint32_t flags) override
    {
        (void)flags; // every change is for the time being, as with flags 0
        const std::lock_guard<std::mutex> guard(mutex_);
        if (!UseX11())
            return DISP_CHANGE_FAILED;
        XSession x;
        int curW = 0, curH = 0;
        if (x.Output() == nullptr || x.Crtc() == nullptr || !x.CurrentSize(curW, curH))
            return DISP_CHANGE_FAILED;
        const int w = (mode.dmFields & DM_PELSWIDTH) ? static_cast<int>(mode.dmPelsWidth) : curW;
        const int h = (mode.dmFields & DM_PELSHEIGHT) ? static_cast<int>(mode.dmPelsHeight) : curH;
        if (w <= 0 || h <= 0)
            return DISP_CHANGE_BADMODE;
        // The size before the first change is owed back, whatever ends the
        // program; the request is made even when the size is already right.
        if (!owed_) {
            owed_ = QSize(curW, curH);
            GuardDisplayMode(curW, curH);
        }
        const long result = x.Change(w, h);
        int nowW = 0, nowH = 0;
        if (XSession().CurrentSize(nowW, nowH) && QSize(nowW, nowH) == *owed_) {
            owed_.reset();
            ReleaseDisplayMode();
        }
        return result;
    }

    /// After a change, lets Qt see the new size before anything is shown.
    void AwaitQtScreen(const DEVMODEA& mode)
    {
        QScreen* screen = QtPrimaryScreen();
        if (screen == nullptr || !UseX11() || (mode.dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) == 0)
            return;
        const QSize wanted(Size());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 2000) {
            screen = QGuiApplication::primaryScreen();
            if (screen != nullptr &&
                (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize() == wanted)
                return;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        }
    }

    int ScreenWidth() override { return Size().width(); }
    int ScreenHeight() override { return Size().height(); }

private:
    QSize Size()
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        if (UseX11()) {
            int w = 0, h = 0;
            if (XSession().CurrentSize(w, h))
                return {w, h};
        }
        QScreen* screen = QtPrimaryScreen();
        return screen != nullptr ? screen->geometry().size() : QSize(0, 0);
    }

    std::mutex mutex_;
    std::optional<QSize> owed_;
};

RealBackend g_real;
std::atomic<DisplayBackend*> g_backend{&g_real};

} // namespace

bool EnumDisplaySettingsA(const char* device, std::uint32_t modeNum, DEVMODEA* mode)
{
    if (device != nullptr || mode == nullptr)
        return false;
    return g_backend.load()->EnumMode(modeNum, mode);
}

long ChangeDisplaySettingsA(DEVMODEA* mode, std::uint32_t flags)
{
    if (mode == nullptr)
        return DISP_CHANGE_BADPARAM;
    DisplayBackend* backend = g_backend.load();
    const long result = backend->ChangeMode(*mode, flags);
    if (result == DISP_CHANGE_SUCCESSFUL && backend == &g_real)
        g_real.AwaitQtScreen(*mode);
    return result;
}

void RestoreSizeDirectly(int width, int height)
{
    XSession x;
    if (x.Output() != nullptr && x.Crtc() != nullptr)
        x.Change(width, height);
}

int ScreenWidth() { return g_backend.load()->ScreenWidth(); }

int ScreenHeight() { return g_backend.load()->ScreenHeight(); }

void SetDisplayBackend(DisplayBackend* backend) { g_backend.store(backend != nullptr ? backend : &g_real); }

} // namespace kvarnel::platform
