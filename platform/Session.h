#pragma once
// Whether a window can be shown at all, asked before the application object
// exists so that a missing display is reported in one line.

namespace kvarnel::platform {

/// Null when a display is available (or Qt is told to use a platform that
/// needs none); otherwise a short reason.
const char* NoDisplayReason();

} // namespace kvarnel::platform
