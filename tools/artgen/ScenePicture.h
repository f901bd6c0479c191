// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chamber scene in the model's own coordinates, and its presentation at
// the reduced size in which the window shows it.
#include <QImage>

namespace artgen {

inline constexpr QRgb SceneLiquid = 0xFFD2E8F8;   ///< the liquid, light so AND-reduction keeps it light
inline constexpr QRgb SceneWall = 0xFF242C38;     ///< partition walls and edges
inline constexpr QRgb SceneSediment = 0xFFA00505; ///< what the program fills sediment with

/// The empty chamber, 800 x 300. Needs the model's chamber geometry.
QImage PaintScene();

/// The band of rows 60..294 reduced to the chamber window's 512 x 70 by the
/// window's own scaled copy: every target pixel is the bitwise AND of the
/// source pixels merged into it, so thin dark detail survives.
QImage PresentBand(const QImage& scene);

/// Draws what a frame adds to the scene: the particles in flight and the
/// sediment of hoppers I to III, taken from the model's current state.
void DrawFrameContent(QImage& scene);

} // namespace artgen
