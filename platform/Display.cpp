// SPDX-License-Identifier: GPL-3.0-or-later
// Display modes on XRandR through a connection of our own. Under a Qt
// platform other than xcb (offscreen, wayland) there is no display mode to
// change: the size comes from Qt.
#include "Display.h"

#include "Guardian.h"
#include "OutputPlan.h"

#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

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

// Last X error code recorded by RecordXError; zero means none since it was last cleared. Grab,
// Apply and OfferRecordedModes clear it, and each step reads it only after an XSync, so that
// errors from asynchronous requests have arrived.
int g_xError = 0;
// Installed as the Xlib error handler, so a failing request records its code instead of ending the
// program; returning 0 lets Xlib carry on.
int RecordXError(Display*, XErrorEvent* e)
{
    g_xError = e->error_code;
    return 0;
}

/// One CRTC as it was before the first change.
struct SavedCrtc {
    XId crtc = 0;
    XId mode = 0;
    int x = 0, y = 0;
    unsigned rotation = RotationNormal;
    std::vector<XId> outputs;
    // The nine matrix entries in row order as 16.16 fixed-point values; 65536 is 1.0, so the
    // default is the identity.
    std::array<long, 9> transform{65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    std::string filter; ///< empty for the server's default
};

/// What a switch changed, exactly as it was, and what the screen was.
struct SavedDisplay {
    // The screen's size in pixels and millimetres; PutBack passes all four back to
    // XRRSetScreenSize.
    int screenWidth = 0, screenHeight = 0, screenWidthMM = 0, screenHeightMM = 0;
    XId primary = 0;
    std::vector<SavedCrtc> crtcs;

    // Writes one line of space-separated tokens: the screen fields, the primary, the CRTC count,
    // then per CRTC its id, mode, position, rotation, output count, outputs, nine transform values
    // and filter. An empty filter is written as "-" so every field stays one token. For example,
    // one CRTC 63 in mode 70 at 0,0, rotation 1, output 66 ends "1 63 70 0 0 1 1 66 65536 0 0 0
    // 65536 0 0 0 65536 -".
    std::string Encode() const
    {
        std::ostringstream out;
        out << screenWidth << ' ' << screenHeight << ' ' << screenWidthMM << ' ' << screenHeightMM << ' ' << primary
            << ' ' << crtcs.size();
        for (const SavedCrtc& c : crtcs) {
            out << ' ' << c.crtc << ' ' << c.mode << ' ' << c.x << ' ' << c.y << ' ' << c.rotation << ' '
                << c.outputs.size();
            for (XId o : c.outputs)
                out << ' ' << o;
            for (long v : c.transform)
                out << ' ' << v;
            out << ' ' << (c.filter.empty() ? "-" : c.filter);
        }
        return out.str();
    }

    // Inverse of Encode; any short or non-numeric field gives nullopt. The caps of 64 CRTCs and 64
    // outputs per CRTC bound what a damaged record can make it allocate.
    static std::optional<SavedDisplay> Decode(const std::string& text)
    {
        std::istringstream in(text);
        SavedDisplay d;
        std::size_t n = 0;
        if (!(in >> d.screenWidth >> d.screenHeight >> d.screenWidthMM >> d.screenHeightMM >> d.primary >> n) || n > 64)
            return std::nullopt;
        for (std::size_t i = 0; i < n; ++i) {
            SavedCrtc c;
            std::size_t outputs = 0;
            if (!(in >> c.crtc >> c.mode >> c.x >> c.y >> c.rotation >> outputs) || outputs > 64)
                return std::nullopt;
            // Output ids and transform values are read unchecked; any failure leaves the stream
            // failed, and the single test after the filter catches it.
            c.outputs.resize(outputs);
            for (XId& o : c.outputs)
                in >> o;
            for (long& v : c.transform)
                in >> v;
            in >> c.filter;
            if (!in)
                return std::nullopt;
            // "-" becomes empty again, meaning the server's default filter.
            if (c.filter == "-")
                c.filter.clear();
            d.crtcs.push_back(std::move(c));
        }
        return d;
    }
};

// True only for the exact fixed-point identity: ones on the diagonal, zeros elsewhere. Any
// scaling, rotation or offset counts as not identity.
bool IsIdentity(const XTransform& t)
{
    return t.matrix[0][0] == XDoubleToFixed(1) && t.matrix[1][1] == XDoubleToFixed(1) &&
           t.matrix[2][2] == XDoubleToFixed(1) && t.matrix[0][1] == 0 && t.matrix[0][2] == 0 && t.matrix[1][0] == 0 &&
           t.matrix[1][2] == 0 && t.matrix[2][0] == 0 && t.matrix[2][1] == 0;
}

/// One connection with the screen's RandR state, for one call.
class XSession {
public:
    // Opens a fresh connection from DISPLAY; without one dpy_ stays null, Ready() is false and
    // Area() gives nullopt. RandR 1.2 is required for CRTCs and outputs; with an older or missing
    // extension res_ stays null and nothing is read.
    XSession()
    {
        dpy_ = XOpenDisplay(nullptr);
        if (dpy_ == nullptr)
            return;
        // A server without some request (transforms on Xvfb) answers with
        // an error that must not end the program.
        previous_ = XSetErrorHandler(RecordXError);
        root_ = DefaultRootWindow(dpy_);
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XRRQueryExtension(dpy_, &event, &error) || !XRRQueryVersion(dpy_, &major, &minor) || major < 1 ||
            (major == 1 && minor < 2))
            return;
        // A major of 1 has passed the check above, so minor 3 or more means 1.3, which adds the
        // primary output: 1.2 gives false, 1.3 or 2.0 true.
        hasPrimary_ = major > 1 || minor >= 3;
        res_ = XRRGetScreenResourcesCurrent(dpy_, root_);
        if (res_ != nullptr && res_->noutput == 0) {
            // The server has never probed its outputs: ask it to.
            XRRFreeScreenResources(res_);
            res_ = XRRGetScreenResources(dpy_, root_);
        }
        if (res_ != nullptr)
            Read();
    }
    // Resources are freed first; the XSync makes errors from the last requests reach RecordXError
    // before the previous handler is restored and the connection closed.
    ~XSession()
    {
        if (res_ != nullptr)
            XRRFreeScreenResources(res_);
        if (dpy_ != nullptr) {
            XSync(dpy_, False);
            XSetErrorHandler(previous_);
            XCloseDisplay(dpy_);
        }
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    /// Whether the server answered with RandR 1.2 or later.
    bool Ready() const { return res_ != nullptr; }
    // Read once at construction; Apply and PutBack do not refresh it, so it describes the display
    // as this session found it.
    const RandrState& State() const { return state_; }

    /// What the stand's output and its mirrors all show; the root window's
    /// rectangle when no output is lit.
    std::optional<StandArea> Area() const
    {
        if (Ready() && StandOutputOf(state_) != nullptr) {
            const RandrRect r = StandRect(state_);
            return StandArea{r.x, r.y, static_cast<int>(r.width), static_cast<int>(r.height)};
        }
        // With no connection nothing is known, and callers fall back to Qt.
        if (dpy_ == nullptr)
            return std::nullopt;
        const int scr = DefaultScreen(dpy_);
        return StandArea{0, 0, DisplayWidth(dpy_, scr), DisplayHeight(dpy_, scr)};
    }

    // Mode n of the stand output, in the order the server lists them; past the end it gives false,
    // which ends a caller's enumeration. The refresh rate is dot clock / (hTotal × vTotal), with
    // vTotal doubled for double scan and halved for interlace: 148,500,000 Hz over 2200 × 1125
    // gives 60 Hz, interlaced 120 Hz.
    bool EnumMode(std::uint32_t n, DEVMODEA* mode) const
    {
        const RandrOutput* o = Ready() ? StandOutputOf(state_) : nullptr;
        if (o == nullptr || n >= o->modes.size())
            return false;
        const XRRModeInfo* m = ModeInfo(o->modes[n]);
        if (m == nullptr)
            return false;
        double vTotal = m->vTotal;
        if (m->modeFlags & RR_DoubleScan)
            vTotal *= 2;
        if (m->modeFlags & RR_Interlace)
            vTotal /= 2;
        // A zero total gives a rate of 0 rather than a division by zero.
        const double rate = m->hTotal != 0 && vTotal != 0 ? m->dotClock / (m->hTotal * vTotal) : 0;
        *mode = DEVMODEA{};
        mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
        // Bits per pixel is the root screen's default depth, the same for every mode.
        mode->dmBitsPerPel = static_cast<std::uint32_t>(DefaultDepth(dpy_, DefaultScreen(dpy_)));
        mode->dmPelsWidth = m->width;
        mode->dmPelsHeight = m->height;
        mode->dmDisplayFrequency = static_cast<std::uint32_t>(std::lround(rate));
        return true;
    }

    /// Everything a plan will change, as it is now.
    SavedDisplay Record(const OutputPlan& plan) const
    {
        // Queries the server afresh rather than copying state_. A CRTC whose info cannot be read
        // is left out of the record, and Apply then refuses the whole plan, since it finds no
        // record for it.
        SavedDisplay d;
        const int scr = DefaultScreen(dpy_);
        d.screenWidth = DisplayWidth(dpy_, scr);
        d.screenHeight = DisplayHeight(dpy_, scr);
        d.screenWidthMM = DisplayWidthMM(dpy_, scr);
        d.screenHeightMM = DisplayHeightMM(dpy_, scr);
        // Without RandR 1.3 the primary is recorded as 0, and PutBack leaves it alone.
        d.primary = hasPrimary_ ? XRRGetOutputPrimary(dpy_, root_) : 0;
        for (const CrtcChange& change : plan.changes) {
            XRRCrtcInfo* info = XRRGetCrtcInfo(dpy_, res_, change.crtc);
            if (info == nullptr)
                continue;
            SavedCrtc c;
            c.crtc = change.crtc;
            c.mode = info->mode;
            c.x = info->x;
            c.y = info->y;
            c.rotation = info->rotation;
            c.outputs.assign(info->outputs, info->outputs + info->noutput);
            XRRFreeCrtcInfo(info);
            XRRCrtcTransformAttributes* attr = nullptr;
            // If the server answers no transform request, the record keeps the identity and the
            // default filter.
            if (XRRGetCrtcTransform(dpy_, change.crtc, &attr) && attr != nullptr) {
                // i / 3 and i % 3 walk the matrix row by row: i = 5 is row 1, column 2.
                for (int i = 0; i < 9; ++i)
                    c.transform[i] = attr->currentTransform.matrix[i / 3][i % 3];
                if (attr->currentFilter != nullptr)
                    c.filter = attr->currentFilter;
                XFree(attr);
            }
            d.crtcs.push_back(std::move(c));
        }
        return d;
    }

    /// Carries out a plan under a server grab; on any refusal puts back what
    /// it had changed. True when it all took.
    bool Apply(const OutputPlan& plan, const SavedDisplay& before)
    {
        // Under the grab no other client sees the intermediate states. The screen first grows to
        // the larger of old and new size in each dimension, so that no CRTC is set beyond it, and
        // shrinks to the plan's size once every CRTC is set. From 1600x1200 to 1920x1080 the
        // interim screen is 1920x1200, then 1920x1080.
        Grab grab(dpy_);
        const int interimW = std::max(before.screenWidth, plan.screenWidth);
        const int interimH = std::max(before.screenHeight, plan.screenHeight);
        // The old millimetres per pixel are kept, so the reported DPI stays the same; with no old
        // size 0.26 is used, and at least 1 mm is passed. For example, 1920 pixels over 508 mm
        // make a 1280-wide screen 339 mm.
        const double mmX = before.screenWidth > 0 ? double(before.screenWidthMM) / before.screenWidth : 0.26;
        const double mmY = before.screenHeight > 0 ? double(before.screenHeightMM) / before.screenHeight : 0.26;
        auto setSize = [&](int w, int h) {
            XRRSetScreenSize(dpy_, root_, w, h, std::max(1, int(std::lround(w * mmX))),
                             std::max(1, int(std::lround(h * mmY))));
        };
        if (interimW != before.screenWidth || interimH != before.screenHeight)
            setSize(interimW, interimH);
        // An error from the interim resize stops the loop before any CRTC is touched.
        bool ok = g_xError == 0;
        for (const CrtcChange& change : plan.changes) {
            const auto saved = std::find_if(before.crtcs.begin(), before.crtcs.end(),
                                            [&change](const SavedCrtc& c) { return c.crtc == change.crtc; });
            // A CRTC without a record is never changed, since it could not be put back; the first
            // failure stops the loop and leaves later CRTCs as they were.
            if (!ok || saved == before.crtcs.end()) {
                ok = false;
                break;
            }
            // Each CRTC keeps its recorded position, rotation and outputs; only the mode changes.
            ok = SetCrtc(*saved, change.mode);
        }
        if (ok && (interimW != plan.screenWidth || interimH != plan.screenHeight))
            setSize(plan.screenWidth, plan.screenHeight);
        // The sync brings in errors from the final resize before g_xError is read.
        XSync(dpy_, False);
        if (ok && g_xError == 0)
            return true;
        // On any failure the recorded state is restored within the same grab; PutBack's own result
        // is not passed on, so a failed Apply returns false either way.
        g_xError = 0;
        PutBack(before);
        return false;
    }

    /// Puts a record back exactly, under a server grab.
    bool PutBack(const SavedDisplay& d)
    {
        // Same interim growth as Apply, but measured against the screen as it is now, since an
        // earlier step may have left it at any size; the interim step keeps the current
        // millimetres and the record's own are set at the end.
        Grab grab(dpy_);
        const int scr = DefaultScreen(dpy_);
        const int nowW = DisplayWidth(dpy_, scr), nowH = DisplayHeight(dpy_, scr);
        const int interimW = std::max(nowW, d.screenWidth), interimH = std::max(nowH, d.screenHeight);
        if (interimW != nowW || interimH != nowH)
            XRRSetScreenSize(dpy_, root_, interimW, interimH, DisplayWidthMM(dpy_, scr), DisplayHeightMM(dpy_, scr));
        // Modes are offered back and the resources refetched before any CRTC is set, or
        // XRRSetCrtcConfig would name a mode an output lacks or a stale configuration time.
        if (OfferRecordedModes(d))
            Refetch();
        bool ok = true;
        // Every CRTC is tried even after a failure, so as much as possible comes back, and ok says
        // whether all did. RestoreTransform goes first so that SetCrtc's configuration carries the
        // transform.
        for (const SavedCrtc& c : d.crtcs) {
            RestoreTransform(c);
            ok = SetCrtc(c, c.mode) && ok;
        }
        XRRSetScreenSize(dpy_, root_, d.screenWidth, d.screenHeight, d.screenWidthMM, d.screenHeightMM);
        // Set only when it differs, and only with RandR 1.3.
        if (hasPrimary_ && d.primary != XRRGetOutputPrimary(dpy_, root_))
            XRRSetOutputPrimary(dpy_, root_, d.primary);
        XSync(dpy_, False);
        return ok && g_xError == 0;
    }

private:
    /// The server grabbed and X errors recorded for one step.
    class Grab {
    public:
        // The sync after grabbing flushes earlier requests and their errors, so clearing g_xError
        // afterwards leaves only errors of this step.
        explicit Grab(Display* dpy) : dpy_(dpy)
        {
            XGrabServer(dpy_);
            XSync(dpy_, False);
            g_xError = 0;
        }
        // Pending requests are synced while still under the grab; the last sync pushes the ungrab
        // out at once.
        ~Grab()
        {
            XSync(dpy_, False);
            XUngrabServer(dpy_);
            XSync(dpy_, False);
        }
        Grab(const Grab&) = delete;
        Grab& operator=(const Grab&) = delete;

    private:
        Display* dpy_;
    };

    // The stored ids become the RROutput array the request expects. A record of an unlit CRTC
    // carries mode 0 and no outputs, which turns it off again. The sync makes an error from this
    // very request count against it.
    bool SetCrtc(const SavedCrtc& c, XId mode)
    {
        std::vector<RROutput> outputs(c.outputs.begin(), c.outputs.end());
        const Status status =
            XRRSetCrtcConfig(dpy_, res_, c.crtc, CurrentTime, c.x, c.y, mode, static_cast<Rotation>(c.rotation),
                             outputs.data(), static_cast<int>(outputs.size()));
        XSync(dpy_, False);
        return status == RRSetConfigSuccess && g_xError == 0;
    }

    /// An output probed while the stand ran (a desktop's display settings,
    /// `xrandr`) may have been handed a new mode list without the mode it
    /// showed, and a CRTC takes only a mode every output of it lists. The
    /// server keeps the mode itself, so each such output is given it back as
    /// a mode of its own. True when any was.
    bool OfferRecordedModes(const SavedDisplay& d)
    {
        bool offered = false;
        for (const SavedCrtc& c : d.crtcs) {
            for (XId id : c.outputs) {
                // An unlit CRTC (mode 0) needs no mode listed, so its outputs are skipped.
                XRROutputInfo* info = c.mode != 0 ? XRRGetOutputInfo(dpy_, res_, id) : nullptr;
                if (info == nullptr)
                    continue;
                const bool listed =
                    std::find(info->modes, info->modes + info->nmode, c.mode) != info->modes + info->nmode;
                XRRFreeOutputInfo(info);
                if (!listed) {
                    XRRAddOutputMode(dpy_, id, c.mode);
                    offered = true;
                }
            }
        }
        // A mode the server no longer has is refused here and again, for
        // its CRTC, below.
        XSync(dpy_, False);
        g_xError = 0;
        return offered;
    }

    /// The screen's resources again: a change to an output's modes moves the
    /// configuration's time on, and a CRTC change naming the old one is refused.
    void Refetch()
    {
        // If the refetch fails the old resources stay, and CRTC changes naming their time may then
        // be refused.
        if (XRRScreenResources* fresh = XRRGetScreenResourcesCurrent(dpy_, root_)) {
            XRRFreeScreenResources(res_);
            res_ = fresh;
        }
    }

    void RestoreTransform(const SavedCrtc& c)
    {
        XRRCrtcTransformAttributes* attr = nullptr;
        // With no current transform to compare against, nothing is sent, so a server that cannot
        // answer the request is never asked to change one.
        if (!XRRGetCrtcTransform(dpy_, c.crtc, &attr) || attr == nullptr)
            return;
        // A transform equal to the record, filter included, is left alone.
        bool same = c.filter == (attr->currentFilter != nullptr ? attr->currentFilter : "");
        for (int i = 0; i < 9; ++i)
            same = same && attr->currentTransform.matrix[i / 3][i % 3] == c.transform[i];
        XFree(attr);
        if (same)
            return;
        XTransform t;
        for (int i = 0; i < 9; ++i)
            t.matrix[i / 3][i % 3] = static_cast<XFixed>(c.transform[i]);
        // The new transform takes effect with the CRTC's next configuration.
        XRRSetCrtcTransform(dpy_, c.crtc, &t, c.filter.empty() ? nullptr : c.filter.c_str(), nullptr, 0);
    }

    // Linear search of res_'s modes; null for an id the server no longer lists. Callers check
    // Ready() first, since res_ may be null.
    const XRRModeInfo* ModeInfo(XId id) const
    {
        for (int i = 0; i < res_->nmode; ++i) {
            if (res_->modes[i].id == id)
                return &res_->modes[i];
        }
        return nullptr;
    }

    // Fills state_ once from res_: every mode, then every CRTC and output whose info can be read;
    // unreadable ones are left out. identityTransform keeps RandrCrtc's default when the server
    // gives no transform.
    void Read()
    {
        for (int i = 0; i < res_->nmode; ++i)
            state_.modes.push_back({res_->modes[i].id, res_->modes[i].width, res_->modes[i].height});
        for (int i = 0; i < res_->ncrtc; ++i) {
            XRRCrtcInfo* info = XRRGetCrtcInfo(dpy_, res_, res_->crtcs[i]);
            if (info == nullptr)
                continue;
            RandrCrtc c;
            c.id = res_->crtcs[i];
            c.x = info->x;
            c.y = info->y;
            c.width = info->width;
            c.height = info->height;
            c.mode = info->mode;
            c.rotation = info->rotation;
            c.outputs.assign(info->outputs, info->outputs + info->noutput);
            XRRFreeCrtcInfo(info);
            XRRCrtcTransformAttributes* attr = nullptr;
            if (XRRGetCrtcTransform(dpy_, c.id, &attr) && attr != nullptr) {
                c.identityTransform = IsIdentity(attr->currentTransform);
                XFree(attr);
            }
            state_.crtcs.push_back(std::move(c));
        }
        for (int i = 0; i < res_->noutput; ++i) {
            XRROutputInfo* info = XRRGetOutputInfo(dpy_, res_, res_->outputs[i]);
            if (info == nullptr)
                continue;
            RandrOutput o;
            o.id = res_->outputs[i];
            o.connected = info->connection == RR_Connected;
            o.crtc = info->crtc;
            o.modes.assign(info->modes, info->modes + info->nmode);
            XRRFreeOutputInfo(info);
            state_.outputs.push_back(std::move(o));
        }
        state_.primary = hasPrimary_ ? XRRGetOutputPrimary(dpy_, root_) : 0;
        const int scr = DefaultScreen(dpy_);
        state_.screenWidth = DisplayWidth(dpy_, scr);
        state_.screenHeight = DisplayHeight(dpy_, scr);
        // The range of screen sizes the server accepts for XRRSetScreenSize.
        XRRGetScreenSizeRange(dpy_, root_, &state_.minWidth, &state_.minHeight, &state_.maxWidth, &state_.maxHeight);
    }

    Display* dpy_ = nullptr;
    // The handler in place before RecordXError, restored by the destructor.
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
    Window root_ = 0;
    bool hasPrimary_ = false;
    // Null means not Ready; Refetch may replace it.
    XRRScreenResources* res_ = nullptr;
    RandrState state_;
};

// The backend in use unless SetDisplayBackend installs another. Each call holds mutex_ and opens
// its own XSession, so calls from different threads are serialised and no X connection outlives a
// call. found_ and owed_ persist across calls: the stand's size at the first change request and
// the record owed back.
class RealBackend final : public DisplayBackend {
public:
    bool EnumMode(std::uint32_t modeNum, DEVMODEA* mode) override
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        // Each index opens a new connection and rereads the whole state.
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
        // A Wayland compositor (or Qt's off-screen platform) keeps its
        // modes to itself: a mode the display does not offer its clients.
        if (!UseX11())
            return QtPrimaryScreen() != nullptr ? DISP_CHANGE_BADMODE : DISP_CHANGE_FAILED;
        XSession x;
        const std::optional<StandArea> area = x.Area();
        if (!x.Ready() || !area || StandOutputOf(x.State()) == nullptr)
            return DISP_CHANGE_FAILED;
        // Width or height missing from dmFields keep the current area's, so a request naming only
        // the height keeps the width; depth and frequency are not consulted.
        const int w = (mode.dmFields & DM_PELSWIDTH) ? static_cast<int>(mode.dmPelsWidth) : area->width;
        const int h = (mode.dmFields & DM_PELSHEIGHT) ? static_cast<int>(mode.dmPelsHeight) : area->height;
        if (w <= 0 || h <= 0)
            return DISP_CHANGE_BADMODE;
        // The first request is always planned: the stand's output may
        // already have that size while a mirror of another size has not.
        const bool first = !found_;
        if (first)
            found_ = std::make_pair(area->width, area->height);
        // Example: started at 1920x1080, a request for 1280x1024 switches and records; a later
        // 1920x1080 matches found_ and puts the record back instead of planning a new switch.
        if (!first && std::make_pair(w, h) == *found_) {
            // Back to the size found at start: exactly the record, or,
            // when nothing was switched, nothing at all.
            if (!owed_)
                return DISP_CHANGE_SUCCESSFUL;
            // After a failed put-back owed_ and the guard both stay, so the record can still be
            // restored later.
            if (!x.PutBack(*owed_))
                return DISP_CHANGE_FAILED;
            owed_.reset();
            // The guarded record is released only once the put-back succeeded.
            ReleaseDisplayMode();
            return DISP_CHANGE_SUCCESSFUL;
        }
        const OutputPlan plan = PlanSwitch(x.State(), static_cast<unsigned>(w), static_cast<unsigned>(h));
        // Every verdict but Switch returns without touching the display.
        switch (plan.verdict) {
        case PlanVerdict::AlreadySo:
            return DISP_CHANGE_SUCCESSFUL;
        case PlanVerdict::NoMode:
        case PlanVerdict::Rotated:
        case PlanVerdict::Transformed:
            return DISP_CHANGE_BADMODE;
        case PlanVerdict::NoOutput:
        case PlanVerdict::TooLarge:
            return DISP_CHANGE_FAILED;
        case PlanVerdict::Switch:
            break;
        }
        // What is changed is owed back, whatever ends the program.
        SavedDisplay before = x.Record(plan);
        // For a CRTC in both records the first one wins; CRTCs only in the old record are added;
        // screen size and primary come from the old record. Putting back therefore returns to the
        // state before the first switch: if the first switch touched CRTC A and this one A and B,
        // A keeps its original record and B its present one.
        if (owed_) {
            // A second switch: CRTCs recorded earlier keep their first record.
            for (SavedCrtc& c : before.crtcs) {
                const auto first = std::find_if(owed_->crtcs.begin(), owed_->crtcs.end(),
                                                [&c](const SavedCrtc& o) { return o.crtc == c.crtc; });
                if (first != owed_->crtcs.end())
                    c = *first;
            }
            for (const SavedCrtc& o : owed_->crtcs) {
                if (std::none_of(before.crtcs.begin(), before.crtcs.end(),
                                 [&o](const SavedCrtc& c) { return c.crtc == o.crtc; }))
                    before.crtcs.push_back(o);
            }
            before.screenWidth = owed_->screenWidth;
            before.screenHeight = owed_->screenHeight;
            before.screenWidthMM = owed_->screenWidthMM;
            before.screenHeightMM = owed_->screenHeightMM;
            before.primary = owed_->primary;
        }
        // The text is guarded before Apply changes anything; RestoreDisplayRecord takes this same
        // text back through Decode.
        GuardDisplayMode(before.Encode());
        // Apply gets the present state rather than the merged record, so a failed Apply rolls back
        // only this step and leaves earlier switches in place.
        const SavedDisplay now = x.Record(plan);
        if (!x.Apply(plan, now)) {
            // After a failed first switch nothing is owed and the guard is released; after earlier
            // switches owed_ stays as it was.
            if (!owed_)
                ReleaseDisplayMode();
            return DISP_CHANGE_FAILED;
        }
        owed_ = std::move(before);
        return DISP_CHANGE_SUCCESSFUL;
    }

    // Each goes through Area(), taking the lock and opening a session per call.
    int ScreenWidth() override { return Area().width; }
    int ScreenHeight() override { return Area().height; }

    StandArea Area() override
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        // When X gives no area, Qt's primary screen geometry is used; with neither, an all-zero
        // area.
        if (UseX11()) {
            if (const std::optional<StandArea> area = XSession().Area())
                return *area;
        }
        QScreen* screen = QtPrimaryScreen();
        if (screen == nullptr)
            return {};
        const QRect r = screen->geometry();
        return {r.x(), r.y(), r.width(), r.height()};
    }

private:
    // Guards found_ and owed_ and serialises the X sessions.
    std::mutex mutex_;
    std::optional<std::pair<int, int>> found_;
    std::optional<SavedDisplay> owed_;
};

RealBackend g_real;
// Atomic so SetDisplayBackend may swap it while other threads call; each function below loads it
// once per call.
std::atomic<DisplayBackend*> g_backend{&g_real};

} // namespace

bool EnumDisplaySettingsA(const char* device, std::uint32_t modeNum, DEVMODEA* mode)
{
    // Only the default device, given as null, is supported; a named device or a null mode gives
    // false.
    if (device != nullptr || mode == nullptr)
        return false;
    return g_backend.load()->EnumMode(modeNum, mode);
}

long ChangeDisplaySettingsA(DEVMODEA* mode, std::uint32_t flags)
{
    // A null mode is a bad parameter; flags go on to the backend, which the real one ignores.
    if (mode == nullptr)
        return DISP_CHANGE_BADPARAM;
    return g_backend.load()->ChangeMode(*mode, flags);
}

int ScreenWidth() { return g_backend.load()->ScreenWidth(); }

int ScreenHeight() { return g_backend.load()->ScreenHeight(); }

StandArea StandOutputArea() { return g_backend.load()->Area(); }

bool RestoreDisplayRecord(const std::string& record)
{
    // Puts back a record made by Encode in a fresh session, bypassing g_backend and leaving
    // RealBackend's owed_ untouched. False on a malformed record, without RandR, or on any
    // refusal.
    const std::optional<SavedDisplay> saved = SavedDisplay::Decode(record);
    if (!saved)
        return false;
    XSession x;
    return x.Ready() && x.PutBack(*saved);
}

// Null restores the real backend.
void SetDisplayBackend(DisplayBackend* backend) { g_backend.store(backend != nullptr ? backend : &g_real); }

} // namespace kvarnel::platform
