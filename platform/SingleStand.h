// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One stand per X display: the first program owns an X selection for as long
// as it runs; a later one finds the owner, brings its window to the front
// and leaves the display alone.

namespace kvarnel::platform {

/// Claims the display for this program, atomically (the server is grabbed
/// while the owner is looked up). False when another stand already holds
/// it: that stand's window has then been asked to come to the front. True
/// also when there is no X display to claim. Call before the application
/// object exists.
bool ClaimStand();

/// Records the window a later launch brings to the front, and starts
/// answering the selection's requests. The application object must exist.
void AnnounceStandWindow(unsigned long window);

} // namespace kvarnel::platform
