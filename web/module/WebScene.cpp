// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebScene.h"

#include "SceneFrame.h"

#include <vector>

namespace kvarnel::web {

namespace {

// The desktop's three pictures: the scene as loaded, the buffer a frame is
// composed on, and the surface that shows the band, here the frame itself.
// The pen and brush go on from frame to frame, as on the desktop.
struct Scene {
    std::vector<platform::Pixel> background;
    std::vector<platform::Pixel> buffer;
    std::vector<platform::Pixel> target = std::vector<platform::Pixel>(std::size_t{FrameWidth} * FrameHeight);
    SceneFrameBuffers frame;
    bool loaded = false;
};
Scene scene;

std::vector<std::uint8_t> frameRgba(std::size_t{FrameWidth} * FrameHeight * 4, 0);

} // namespace

bool LoadScene(const std::uint8_t* rgba, int width, int height)
{
    if (rgba == nullptr || width < ComposedWidth || height < ComposedHeight)
        return false;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    scene.background.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = rgba + 4 * i;
        scene.background[i] = 0xff000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    scene.buffer = scene.background;
    scene.frame.Background = platform::ConstPixelView(scene.background.data(), width, height, width);
    scene.frame.Buffer = platform::PixelView{scene.buffer.data(), width, height, width};
    scene.frame.Target = platform::PixelView{scene.target.data(), FrameWidth, FrameHeight, FrameWidth};
    scene.frame.Shown = platform::TRect{0, 0, FrameWidth, FrameHeight};
    scene.frame.Colours = SceneColours{};
    scene.loaded = true;
    return true;
}

const std::uint8_t* ComposeFrame()
{
    if (scene.loaded && ComposeWholeFrame(scene.frame, true)) {
        RgbaBytes(scene.frame.Target, frameRgba);
    } else {
        for (std::size_t i = 0; i < frameRgba.size(); i += 4) {
            frameRgba[i] = frameRgba[i + 1] = frameRgba[i + 2] = 0;
            frameRgba[i + 3] = 255;
        }
    }
    return frameRgba.data();
}

std::uint64_t LastFrameDigest()
{
    // FrameDigest's bytes: R, G, B, 255 row by row, which is what frameRgba holds.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : frameRgba) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace kvarnel::web
