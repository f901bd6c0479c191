// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a window can be shown at all, and on which Qt platform, settled
// before the application object exists so that a missing display or a bad
// -display, -platform or QT_QPA_PLATFORM is reported in one line instead of
// Qt's abort, and
// the stand is drawn one device pixel per pixel.
#include <optional>
#include <string>

namespace kvarnel::platform {

/// Why no window can be shown, and the exit code that says so.
struct SessionProblem {
    /// What follows the message.
    enum Hint {
        RunOnADesktop, ///< how to run the program with no desktop at all
        SeeHelp,       ///< a pointer to --help, for a mistake on the command line
        Nothing,       ///< for a mistake in the environment
    };
    int ExitCode = 1;    ///< 1: no display at all; 2: a Qt option or QT_QPA_PLATFORM names an unusable one
    std::string Message; ///< one line, without the program's name
    Hint Tail = RunOnADesktop;
};

/// Picks the Qt platform: X11 whenever an X display is named (-display wins
/// over DISPLAY, and DISPLAY is set to it so that every connection of the
/// program, its guardian's included, goes to the same server), unless the
/// user named platforms (-platform, else QT_QPA_PLATFORM), which are followed
/// as Qt follows them; native Wayland when there is no X display but a
/// Wayland compositor answers. Turns off Qt's own scaling and the desktop's
/// font resolution.
std::optional<SessionProblem> PrepareSession(int argc, const char* const* argv);
/// Whether PrepareSession expects Qt to load its xcb platform (X11), and
/// found its X display. Only Qt's platformName() says what it loaded.
bool SessionOnX11();

} // namespace kvarnel::platform
