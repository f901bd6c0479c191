// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One stand per X display: the first program owns an X selection for as long
// as it runs; a later one asks the owner for its window, brings it to the
// front and leaves the display alone.

#include <string>

namespace kvarnel::platform {

enum class StandClaim {
    /// This program is the display's stand (also when there is no X display).
    Claimed,
    /// Another stand runs and answered; its window was asked to come forward.
    BroughtForward,
    /// Another stand holds the display but did not answer within a second.
    Unresponsive,
};

/// Claims the display for this program, atomically (the server is grabbed
/// while the owner is looked up). An owner that does not answer as a stand
/// within a second and is not one (another client holding the name) is
/// taken over. For Unresponsive, `notice` gets one line, without the
/// program's name, saying how to end that stand. Call before the
/// application object exists.
StandClaim ClaimStand(std::string& notice);

/// Starts answering later launches from the event loop; until the window
/// is announced they learn only that a stand is starting. The application
/// object must exist.
void AnswerLaterLaunches();

/// Records the window a later launch brings to the front.
void AnnounceStandWindow(unsigned long window);

} // namespace kvarnel::platform
