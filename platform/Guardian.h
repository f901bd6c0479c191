// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small process that puts the display back when the program ends without
// doing so itself (killed, crashed, X connection lost). It is forked before
// the application object exists, while the process has one thread, and
// learns the size to restore over a socket before each display change.

namespace kvarnel::platform {

/// Forks the guardian. Call before any thread or X connection of Qt
/// exists. False when it could not be started (the program runs anyway).
bool StartDisplayGuardian();

/// Watches the guardian from the event loop: if it ends while the program
/// runs, it is reaped and a new one is started with the size owed; if none
/// can be started, the display is put back at once and stderr says so. The
/// application object must exist.
void WatchDisplayGuardian();

/// Tells the guardian the size to restore should the program end now.
/// Display changes do this themselves; nothing happens without a guardian.
void GuardDisplayMode(int width, int height);
/// Tells the guardian that the display is back as it was.
void ReleaseDisplayMode();

} // namespace kvarnel::platform
