// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QString>

namespace artgen {

/// Sizes of the icon drawn as pictures, in pixels; the menu and the window
/// use them all.
inline constexpr int IconSizes[] = {16, 32, 48, 64, 128, 256};

/// The desktop icon, `size` pixels square with transparency: a settling
/// tube with particles sinking along their paths into the hoppers. Small
/// sizes get a simpler design drawn on the pixel grid.
QImage PaintIcon(int size);

/// The full design as a scalable picture.
bool WriteIconSvg(const QString& path);

} // namespace artgen
