// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One chamber frame composed from the model's globals on plain pixels: the
// scene picture restored into the buffer, the particles drawn head to tail
// and the hoppers' sediment over them, and the band AND-scaled into the
// rectangle of a target that shows it. The desktop's ComposeFrame
// (ChamberScene.h) draws with these functions under its locks, and the
// browser's module composes its frames with ComposeWholeFrame, so both show
// the same pixels. No Qt here: it compiles with emscripten.
#include "ModelState.h"
#include "Pixels.h"
#include "stand/ChamberLayout.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kvarnel {

/// Scene rows 60..294 across the whole chamber, pixels.
inline constexpr platform::TRect ChamberBand{0, artgen::BandTop, artgen::BandWidth, artgen::BandBottom};
/// Where the band is shown inside the pictured tube, window pixels.
inline constexpr platform::TRect ChamberWindow{artgen::ChamberWindowLeft, artgen::ChamberWindowTop,
                                               artgen::ChamberWindowLeft + artgen::ChamberWindowWidth,
                                               artgen::ChamberWindowTop + artgen::ChamberWindowHeight};
/// The part of the buffer that every frame restores from the scene picture.
inline constexpr int ComposedWidth = 799;
inline constexpr int ComposedHeight = 300;

/// The buffer's pen and brush. They persist from frame to frame: the
/// sediment of a frame without particles takes the colours the last frame
/// left. These are a fresh canvas's: a black pen, a white brush.
struct SceneColours {
    platform::TColor Pen = 0x00000000;
    platform::TColor Brush = 0x00FFFFFF;
};

/// The pixels a frame is composed on, and the colours it goes on with.
struct SceneFrameBuffers {
    platform::ConstPixelView Background; ///< the scene picture as loaded; nothing draws on it
    platform::PixelView Buffer;          ///< where the frame is composed
    platform::PixelView Target;          ///< where it is shown
    platform::TRect Shown{0, 0, 0, 0};   ///< the rectangle of Target that shows ChamberBand
    SceneColours Colours;                ///< kept by the caller from one frame to the next
};

/// What a particle and a hopper's sediment cover: the figures fill their
/// boxes' pixels and nothing outside them.
platform::TRect ParticleBox(const Particle& p);
/// Reads the hopper's Top once: the worker may raise it meanwhile.
platform::TRect HopperBox(const Hopper& h);
/// Hoppers I to III (index 0 to 2) as one frame sees them.
std::array<platform::TRect, 3> HopperBoxes();

/// The particle as a disc with its colour as pen and brush, which stay set.
void DrawParticle(const platform::PixelView& buffer, SceneColours& colours, const Particle& p);
/// A hopper's sediment as a rectangle in the colours given.
void DrawHopper(const platform::PixelView& buffer, const SceneColours& colours, const platform::TRect& box);

/// A frame's figures over its restored buffer: with particles, every one in
/// the list head to tail; then the hoppers whose `redraw` is set, in the
/// colours the last particle left (or those found, when none is drawn); then
/// the brush set to ParticleColor, which the next frame's sediment takes.
void DrawFigures(const platform::PixelView& buffer, SceneColours& colours, bool withParticles,
                 const std::array<platform::TRect, 3>& hoppers, std::array<bool, 3> redraw = {true, true, true});

/// The whole composition into frame.Buffer: the composed area restored from
/// frame.Background, then DrawFigures with every hopper. False, with nothing
/// drawn, when either view is smaller than the composed area.
bool ComposeWholeBuffer(SceneFrameBuffers& frame, bool withParticles, const std::array<platform::TRect, 3>& hoppers);
/// The buffer's ChamberBand AND-scaled into frame.Shown of frame.Target.
void PresentWholeFrame(const SceneFrameBuffers& frame);
/// One whole frame: ComposeWholeBuffer with the hoppers as they are now,
/// then PresentWholeFrame. False, with nothing drawn, as ComposeWholeBuffer.
bool ComposeWholeFrame(SceneFrameBuffers& frame, bool withParticles);

/// FNV-1a-64 over the view's pixels as bytes R, G, B, 255, row by row: pass
/// the part of a target that shows the band (view.Part(rectangle)).
std::uint64_t FrameDigest(const platform::ConstPixelView& view);
/// The view's pixels as bytes R, G, B, 255, row by row, as a browser's
/// ImageData holds them; `out` is made Width x Height x 4 bytes long.
void RgbaBytes(const platform::ConstPixelView& view, std::vector<std::uint8_t>& out);

} // namespace kvarnel
