// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the scene-picture loader and, when they load,
// composes and presents frames from them exactly as the window would.
// Run: build/fuzz/bin/scene_picture_fuzz tests/fuzz/corpus -max_total_time=60
#include "ChamberScene.h"
#include "Graphics.h"
#include "ModelState.h"
#include "Sync.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

using namespace kvarnel;
using namespace kvarnel::platform;

namespace {

class Target : public FrameTarget {
public:
    QImage image{800, 600, QImage::Format_RGB32};
    TCanvas canvas{&image};
    Target() { image.fill(Qt::white); }
    TCanvas& Surface() override { return canvas; }
    void RequestRepaint() override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    InitChamberGeometry();
    SetModelParameters();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TBitmap background, buffer;
    try {
        const QSize composed(ComposedWidth, ComposedHeight);
        background.LoadFromMemory(bytes, composed);
        buffer.LoadFromMemory(bytes, composed);
    } catch (const EPlatformError&) {
        // Rejected: the window shows the error box and composes nothing.
        if (background.Width() != 0 && buffer.Width() != 0)
            std::abort(); // a failed load must not leave a half-read picture
        return 0;
    }
    ExtendToComposedArea(background);
    ExtendToComposedArea(buffer);

    SceneBackground = &background;
    SceneBuffer = &buffer;
    ForgetLastFrame();
    SceneLock = CreateMutexA(nullptr, false, nullptr);
    Target target;

    // A few particles and some sediment, derived from the input.
    ResetZoneCounters();
    for (std::size_t i = 0; i < 3 && i < size; ++i) {
        AddParticle();
        ParticleCursor->X = static_cast<std::uint16_t>((data[i] * 3) % 800);
        ParticleCursor->Y = static_cast<std::uint16_t>(60 + data[i] % 235);
        ParticleCursor->Size = static_cast<std::uint16_t>(data[i] % 15);
    }
    Hoppers[1].Height = static_cast<std::uint16_t>(size % 120);
    Hoppers[1].Top = static_cast<std::uint16_t>(HopperFloor - Hoppers[1].Height);

    ComposeFrame(FrameKind::WithParticles, target);
    ComposeFrame(FrameKind::SedimentOnly, target);
    // What is shown must come from the picture alone: composing the same
    // frame again gives the same pixels (uninitialised memory would not).
    const QImage first = target.image.copy();
    ComposeFrame(FrameKind::SedimentOnly, target);
    if (first != target.image)
        std::abort();

    FreeParticles();
    CloseHandle(SceneLock);
    SceneLock = nullptr;
    SceneBackground = nullptr;
    SceneBuffer = nullptr;
    return 0;
}
