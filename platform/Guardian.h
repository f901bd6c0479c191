// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small process that puts the display back when the program ends without
// doing so itself (killed, crashed, X connection lost). It is forked before
// the application object exists, while the process has one thread, runs the
// program again as kvarnel-guardian in a session of its own, and learns what
// to put back over a socket before each display change.
#include <string>

namespace kvarnel::platform {

/// Forks the guardian. Call before any thread or X connection of Qt
/// exists. False, with errno set, when it could not be started: the display
/// must then not be switched.
bool StartDisplayGuardian();
/// Ends the guardian, which is owed nothing then, and stops watching it.
void StopDisplayGuardian();

/// Whether this process was started as the guardian (first thing in main).
bool IsDisplayGuardian(int argc, const char* const* argv);
/// The guardian's life: it follows the program's records, and once the
/// program has gone with a record owed, puts it back, waiting for a server
/// that another client grabs or that is stopped, and trying again as long
/// as the server is there. Never returns.
[[noreturn]] void RunDisplayGuardian();

/// Watches the guardian from the event loop: if it ends while the program
/// runs, it is reaped and a new one is started with the size owed; if none
/// can be started, the display is put back at once and stderr says so. The
/// application object must exist.
void WatchDisplayGuardian();

/// Tells the guardian what to put back should the program end now: a
/// record of the display changes (see RestoreDisplayRecord). Display
/// changes do this themselves; nothing happens without a guardian.
void GuardDisplayMode(const std::string& record);
/// Tells the guardian that the display is back as it was.
void ReleaseDisplayMode();

} // namespace kvarnel::platform
