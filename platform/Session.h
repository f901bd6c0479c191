// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a window can be shown at all, and on which Qt platform, settled
// before the application object exists so that a missing display or a bad
// -display or -platform is reported in one line instead of Qt's abort, and
// the stand is drawn one device pixel per pixel.
#include <optional>
#include <string>

namespace kvarnel::platform {

/// Why no window can be shown, and the exit code that says so.
struct SessionProblem {
    int ExitCode = 1;    ///< 1: no display at all; 2: a Qt option on the command line names an unusable one
    std::string Message; ///< one line, without the program's name
    /// Whether it is the command line's fault (the message then ends with
    /// a pointer to --help).
    bool CommandLine = false;
};

/// Picks the Qt platform: X11 whenever an X display is named (-display wins
/// over DISPLAY, and DISPLAY is set to it so that every connection of the
/// program, its guardian's included, goes to the same server), unless the
/// user named another platform (QT_QPA_PLATFORM or -platform); native
/// Wayland when there is no X display but a Wayland compositor answers.
/// Turns off Qt's own scaling and the desktop's font resolution.
std::optional<SessionProblem> PrepareSession(int argc, const char* const* argv);
/// Whether PrepareSession settled on X11 (the xcb platform).
bool SessionOnX11();

} // namespace kvarnel::platform
