// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private runtime folder for sessions that lack one (cron, ssh, su), so
// that Qt finds XDG_RUNTIME_DIR set instead of warning on stderr.

namespace kvarnel::platform {

/// When XDG_RUNTIME_DIR is unset or empty, points it at
/// $TMPDIR/runtime-<user> (TMPDIR defaulting to /tmp), the folder Qt would
/// pick, creating it with mode 0700. A folder already there is used only if
/// it is a real folder owned by this user; its mode is then set to 0700.
/// Otherwise the variable stays unset and Qt reports the problem as before.
/// Call it before the application object exists; it prints nothing.
void EnsureRuntimeDir();

} // namespace kvarnel::platform
