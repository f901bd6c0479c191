// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The steps of program main before its event loop, shared with the tests.
#include "MainUnit.h"

namespace kvarnel {

/// Whether start-up may switch the display: only where the platform Qt
/// loaded is xcb and a guardian runs that will put it back (`guarded`).
/// Otherwise it sets KeepDisplay, and the stand is shown as where no switch
/// is possible. The application object must exist; call before StartUp.
bool SettleDisplaySwitch(bool guarded);
/// Module start-up (chamber geometry, then the window module), then the
/// application's title. The application object must exist.
void StartUp();
/// Creates the main window, stores it in KVARNEL and shows it full-screen:
/// at the screen's size, or with KeepDisplay scaled into the screen inside a
/// host window that lives as long as the main window.
TKVARNEL* CreateMainWindow();

/// Ends the program as a signal asks: a run in progress is told to stop and
/// its end-of-run step runs; then the scene is released, the display
/// restored and the event loops left with 128 + signo. No contact box.
void EndBySignal(int signo);
/// The signal that is ending the program, 0 when none.
int EndingSignal();

} // namespace kvarnel
