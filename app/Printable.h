// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How both programs quote what a user gave (a path, an argument) in a
// message, so that the message stays one line of plain text on a terminal.

#include <string>
#include <string_view>

namespace kvarnel {

/// The UTF-8 text with control characters shown escaped: \n, \r and \t, and
/// \xNN for the other C0 controls, DEL and the C1 controls (U+009B, a
/// terminal's CSI, as \x9b). A byte that is not part of valid UTF-8 is shown
/// as \xNN too, so that no 8-bit terminal reads it as a control.
std::string Printable(std::string_view text);

} // namespace kvarnel
