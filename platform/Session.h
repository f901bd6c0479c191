// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a window can be shown at all, and on which Qt platform, settled
// before the application object exists so that a missing display is
// reported in one line and the stand is drawn one device pixel per pixel.

namespace kvarnel::platform {

/// Picks the Qt platform: X11 whenever DISPLAY is set, unless the user named
/// one (QT_QPA_PLATFORM or -platform); native Wayland only when the display
/// mode is kept and there is no X display. Turns off Qt's own scaling.
/// Null when a window can be shown; otherwise a short reason.
const char* PrepareSession(int argc, const char* const* argv, bool keepDisplay);
/// Whether PrepareSession settled on X11 (the xcb platform).
bool SessionOnX11();

} // namespace kvarnel::platform
