// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chamber's frames in the module: the scene picture the page hands over
// and the 512 x 70 frame composed from it and the model, as RGBA bytes for
// the page's ImageData.
#include <cstdint>

namespace kvarnel::web {

/// The frame's size: the chamber window on the stand.
inline constexpr int FrameWidth = 512;
inline constexpr int FrameHeight = 70;

/// Keeps a copy of the scene picture, `width` x `height` pixels of RGBA
/// bytes row by row; false, keeping the picture it had, when the picture is
/// smaller than the part frames are composed from.
bool LoadScene(const std::uint8_t* rgba, int width, int height);

/// Composes the chamber as the model stands (particles, sediment) over the
/// scene and returns FrameWidth x FrameHeight x 4 bytes, valid until the
/// next call. Without a scene picture the frame is opaque black.
const std::uint8_t* ComposeFrame();

/// FNV-1a-64 of the last frame's RGBA bytes row by row.
std::uint64_t LastFrameDigest();

} // namespace kvarnel::web
