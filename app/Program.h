#pragma once
// The steps of program main before its event loop, shared with the tests.
#include "MainUnit.h"

namespace kvarnel {

/// Module start-up (chamber geometry, then the window module), then the
/// application's title. The application object must exist.
void StartUp();
/// Creates the main window, stores it in KVARNEL and shows it maximised.
TKVARNEL* CreateMainWindow();

} // namespace kvarnel
