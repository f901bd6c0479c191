// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>

namespace artgen {

/// The laboratory stand, 800 x 600 stand pixels. `scene` is the empty
/// chamber scene; its band is shown reduced inside the painted tube, exactly
/// as the program's first frame will show it. `scale` device pixels to a
/// stand pixel make a finer picture of the same stand (for screens of high
/// density): lines and letters at its resolution, the chamber's band and the
/// wall's texture as blocks of the 1:1 picture's pixels.
QImage PaintStand(const QImage& scene, int scale = 1);

} // namespace artgen
