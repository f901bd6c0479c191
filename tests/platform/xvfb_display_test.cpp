// SPDX-License-Identifier: GPL-3.0-or-later
// The real display back end against an Xvfb server of the test's own.
#include "Display.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The environment passed unchanged to Xvfb.
extern char** environ;

using namespace kvarnel::platform;
using Clock = std::chrono::steady_clock;

namespace {

bool InPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        // find returns npos on the last entry, which min clamps to the end. Example:
        // "/usr/bin:/bin" tries /usr/bin/Xvfb, then /bin/Xvfb, then stops at start 14.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

/// An Xvfb server at 1024x768x24 on a display number it picks itself,
/// never resetting (a reset refuses connections while it lasts), with an
/// extra 800x600 mode on its output, added through a connection that
/// stays open as long as the server runs.
class XvfbServer {
public:
    ~XvfbServer()
    {
        if (dpy_ != nullptr)
            XCloseDisplay(dpy_);
        // pid_ is 0 when no server was started.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    /// Empty on success, else what went wrong.
    std::string Start()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return "pipe failed";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server writes its display number to fd 3 once it accepts clients.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        // The server's standard output and error go to /dev/null.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"),
                        const_cast<char*>("3"),         const_cast<char*>("-screen"),
                        const_cast<char*>("0"),         const_cast<char*>("1024x768x24"),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                        const_cast<char*>("-noreset"),  nullptr};
        // posix_spawnp searches PATH, as InPath did.
        const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, a server that exits before reporting gives end of
        // file, and the read loop stops.
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            pid_ = 0;
            return "cannot start Xvfb";
        }

        // One 20 s deadline covers both reading the display number and connecting.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        std::string number;
        while (Clock::now() < deadline && (number.empty() || number.back() != '\n')) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty() || number.back() != '\n')
            return "Xvfb did not report its display";
        // Example: "99\n" gives the name ":99".
        name_ = ":";
        name_.append(number, 0, number.size() - 1);

        while (Clock::now() < deadline && (dpy_ = XOpenDisplay(name_.c_str())) == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (dpy_ == nullptr)
            return std::string("cannot connect to ").append(name_);
        return AddMode(800, 600);
    }

    const std::string& Name() const { return name_; }

private:
    std::string AddMode(unsigned w, unsigned h)
    {
        // Only the first RandR output gets the new mode.
        const Window root = DefaultRootWindow(dpy_);
        XRRScreenResources* res = XRRGetScreenResources(dpy_, root);
        if (res == nullptr || res->noutput < 1)
            return "Xvfb has no RandR output";
        std::string modeName = std::to_string(w) + "x" + std::to_string(h);
        XRRModeInfo info{};
        info.width = w;
        info.height = h;
        info.dotClock = 40000000;
        info.hSyncStart = w + 40;
        info.hSyncEnd = w + 168;
        // For 800x600 this gives totals of 1056 by 628, so 40 MHz / (1056 * 628) is about 60.3 Hz.
        info.hTotal = w + 256;
        info.vSyncStart = h + 1;
        info.vSyncEnd = h + 5;
        info.vTotal = h + 28;
        info.name = modeName.data();
        info.nameLength = static_cast<unsigned>(modeName.size());
        const RRMode mode = XRRCreateMode(dpy_, root, &info);
        XRRAddOutputMode(dpy_, res->outputs[0], mode);
        XRRFreeScreenResources(res);
        // The server has the new mode before the code under test looks for it over its own
        // connection.
        XSync(dpy_, False);
        return "";
    }

    pid_t pid_ = 0;
    std::string name_;
    Display* dpy_ = nullptr;
};

/// Points DISPLAY at the test's server for the test's length.
class DisplayVariable {
public:
    explicit DisplayVariable(const std::string& value)
    {
        if (const char* old = std::getenv("DISPLAY"))
            old_ = old;
        setenv("DISPLAY", value.c_str(), 1);
    }
    ~DisplayVariable()
    {
        if (old_)
            setenv("DISPLAY", old_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    // Empty when DISPLAY was unset, in which case the destructor unsets it again.
    std::optional<std::string> old_;
};

DEVMODEA Size(std::uint32_t w, std::uint32_t h)
{
    DEVMODEA m;
    // Only width and height are filled in, and dmFields marks them as the only members that count.
    m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    m.dmPelsWidth = w;
    m.dmPelsHeight = h;
    return m;
}

TEST(XvfbDisplay, SwitchesTo800x600AndBack)
{
    if (!InPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server;
    const std::string failure = server.Start();
    ASSERT_EQ(failure, "");
    DisplayVariable display(server.Name());

    bool has800 = false, has1024 = false;
    DEVMODEA mode;
    for (std::uint32_t n = 0; EnumDisplaySettingsA(nullptr, n, &mode); ++n) {
        // Every listed mode reports all four fields, with the screen's 24-bit depth.
        EXPECT_EQ(mode.dmFields, DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY);
        EXPECT_EQ(mode.dmBitsPerPel, 24u);
        has800 = has800 || (mode.dmPelsWidth == 800 && mode.dmPelsHeight == 600);
        has1024 = has1024 || (mode.dmPelsWidth == 1024 && mode.dmPelsHeight == 768);
    }
    EXPECT_TRUE(has800);
    EXPECT_TRUE(has1024);
    EXPECT_EQ(ScreenWidth(), 1024);
    EXPECT_EQ(ScreenHeight(), 768);

    DEVMODEA work = Size(800, 600);
    ASSERT_EQ(ChangeDisplaySettingsA(&work, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(ScreenWidth(), 800);
    EXPECT_EQ(ScreenHeight(), 600);
    EXPECT_EQ(ChangeDisplaySettingsA(&work, 0), DISP_CHANGE_SUCCESSFUL); // already so

    DEVMODEA unknown = Size(640, 480);
    // 640x480 is not among the server's modes, so it is refused and the size stays at 800.
    EXPECT_EQ(ChangeDisplaySettingsA(&unknown, 0), DISP_CHANGE_BADMODE);
    EXPECT_EQ(ScreenWidth(), 800);

    DEVMODEA saved = Size(1024, 768);
    // Switching back to 1024x768 restores the starting size.
    EXPECT_EQ(ChangeDisplaySettingsA(&saved, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(ScreenWidth(), 1024);
    EXPECT_EQ(ScreenHeight(), 768);
}

} // namespace
