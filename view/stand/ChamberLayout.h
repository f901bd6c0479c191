// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the chamber scene is shown on the stand and which of its rows, in
// plain numbers: Layout.h builds its rectangles from them, and the frame
// composition, which is compiled without Qt for the browser too, reads them
// from here.
namespace artgen {

/// Where the chamber scene is presented: left 280, top 510, 512 x 70
/// pixels of the window.
inline constexpr int ChamberWindowLeft = 280;
inline constexpr int ChamberWindowTop = 510;
inline constexpr int ChamberWindowWidth = 512;
inline constexpr int ChamberWindowHeight = 70;

// ---- The scene band that is presented in ChamberWindow -----------------------
inline constexpr int BandTop = 60;     ///< first scene row shown, pixels
inline constexpr int BandBottom = 295; ///< first scene row not shown, pixels
inline constexpr int BandWidth = 799;  ///< scene columns shown, pixels

} // namespace artgen
