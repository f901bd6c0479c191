#pragma once
#include <QImage>

namespace artgen {

/// The desktop icon, 256 x 256 with transparency: a settling tube with
/// particles sinking along their paths into the hoppers.
QImage PaintIcon();

} // namespace artgen
