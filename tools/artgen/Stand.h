// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>

namespace artgen {

/// The laboratory stand, 800 x 600. `scene` is the empty chamber scene; its
/// band is shown reduced inside the painted tube, exactly as the program's
/// first frame will show it.
QImage PaintStand(const QImage& scene);

} // namespace artgen
