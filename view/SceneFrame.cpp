// SPDX-License-Identifier: GPL-3.0-or-later
#include "SceneFrame.h"

namespace kvarnel {

using namespace platform;

// The box's right and bottom are X + Size and Y + Size, so X 10, Y 20, Size 4 gives {10, 20, 14,
// 24}.
TRect ParticleBox(const Particle& p) { return {p.X, p.Y, p.X + p.Size, p.Y + p.Size}; }

TRect HopperBox(const Hopper& h)
{
    // Top is copied once, so the box's top and bottom both come from one value even if Top changes
    // between the two reads.
    const int top = h.Top;
    return {h.Left, top, h.Right, top + h.Height};
}

// Hoppers is read at indices 1 to 3 and packed into positions 0 to 2 of the array.
std::array<TRect, 3> HopperBoxes() { return {HopperBox(Hoppers[1]), HopperBox(Hoppers[2]), HopperBox(Hoppers[3])}; }

void DrawParticle(const PixelView& buffer, SceneColours& colours, const Particle& p)
{
    // Pen and brush are stored in colours, not only used here, so they outlast the call and colour
    // whatever sediment is drawn next.
    colours.Pen = p.Color;
    colours.Brush = p.Color;
    const TRect box = ParticleBox(p);
    DrawEllipse(buffer, box.Left, box.Top, box.Right, box.Bottom, colours.Pen, colours.Brush);
}

void DrawHopper(const PixelView& buffer, const SceneColours& colours, const TRect& box)
{
    DrawRectangle(buffer, box.Left, box.Top, box.Right, box.Bottom, colours.Pen, colours.Brush);
}

void DrawFigures(const PixelView& buffer, SceneColours& colours, bool withParticles,
                 const std::array<TRect, 3>& hoppers, std::array<bool, 3> redraw)
{
    // The list is drawn head to tail, so a later particle covers an earlier one where they
    // overlap.
    if (withParticles)
        for (const Particle* p = ParticleHead; p != nullptr; p = p->Next)
            DrawParticle(buffer, colours, *p);
    for (std::size_t k = 0; k < hoppers.size(); ++k)
        if (redraw[k])
            DrawHopper(buffer, colours, hoppers[k]);
    // The window's redraw draws no particle that would set it.
    colours.Brush = ParticleColor;
}

bool ComposeWholeBuffer(SceneFrameBuffers& frame, bool withParticles, const std::array<TRect, 3>& hoppers)
{
    // A failed restore returns before DrawFigures, so colours keep what the last frame left.
    if (!CopyPixels(frame.Buffer, 0, 0, ComposedWidth, ComposedHeight, frame.Background, 0, 0))
        return false;
    DrawFigures(frame.Buffer, frame.Colours, withParticles, hoppers);
    return true;
}

void PresentWholeFrame(const SceneFrameBuffers& frame)
{
    CopyScaled(frame.Target, frame.Shown, frame.Buffer, ChamberBand);
}

bool ComposeWholeFrame(SceneFrameBuffers& frame, bool withParticles)
{
    // The three hopper boxes are read once here, one snapshot per frame.
    if (!ComposeWholeBuffer(frame, withParticles, HopperBoxes()))
        return false;
    PresentWholeFrame(frame);
    return true;
}

namespace {

/// R, G, B, 255 of a 0xFFRRGGBB pixel.
std::array<std::uint8_t, 4> RgbaOf(Pixel p)
{
    // Shifts and truncation pick out the colour bytes and drop the pixel's top byte, and alpha is
    // always 255: 0xFF123456 gives 0x12, 0x34, 0x56, 255.
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p), 255};
}

} // namespace

std::uint64_t FrameDigest(const ConstPixelView& view)
{
    // This is FNV-1a's 64-bit offset basis, so every empty view gets this same digest.
    std::uint64_t hash = 0xcbf29ce484222325u;
    if (view.Empty())
        return hash;
    for (int y = 0; y < view.Height; ++y)
        for (const Pixel* p = view.Row(y); p != view.Row(y) + view.Width; ++p)
            for (const std::uint8_t byte : RgbaOf(*p)) {
                // XOR first, then multiply by the 64-bit FNV prime, once per byte and four bytes
                // per pixel.
                hash ^= byte;
                hash *= 0x100000001b3u;
            }
    return hash;
}

void RgbaBytes(const ConstPixelView& view, std::vector<std::uint8_t>& out)
{
    if (view.Empty()) {
        // An empty view leaves out empty rather than holding bytes from an earlier call.
        out.clear();
        return;
    }
    // There are four bytes per pixel, widened to size_t before multiplying, so a 512 x 70 view
    // gives 143360 bytes.
    out.resize(static_cast<std::size_t>(view.Width) * static_cast<std::size_t>(view.Height) * 4);
    std::uint8_t* to = out.data();
    for (int y = 0; y < view.Height; ++y)
        for (const Pixel* p = view.Row(y); p != view.Row(y) + view.Width; ++p)
            for (const std::uint8_t byte : RgbaOf(*p))
                *to++ = byte;
}

} // namespace kvarnel
