// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window runs in-process with the display and priority back ends faked
// and every message box recorded, so nothing on the machine changes and
// nothing blocks; it reads its scene picture as it does from its folder.
#include <QString>

namespace kvarnel::bench {

void UseFakes();
void DropFakes();

/// The scene picture: beside the program, else where the build put it.
QString ScenePicturePath();

/// Makes the picture's folder the working directory, as when the program is
/// started from its folder; false, with a line on stderr, when there is none.
bool EnterPictureFolder();

} // namespace kvarnel::bench
