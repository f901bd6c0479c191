// SPDX-License-Identifier: GPL-3.0-or-later
#include "Scene.h"

#include <algorithm>

namespace kvarnel {

using namespace platform;

TBitmap* SceneBackground = nullptr;
TBitmap* SceneBuffer = nullptr;
HANDLE SceneLock = nullptr;

namespace {

class CanvasLock {
public:
    explicit CanvasLock(TCanvas& c) : canvas_(c) { canvas_.Lock(); }
    ~CanvasLock() { canvas_.Unlock(); }
    CanvasLock(const CanvasLock&) = delete;
    CanvasLock& operator=(const CanvasLock&) = delete;

private:
    TCanvas& canvas_;
};

// Released after every wait result: after an abandoned wait the caller owns
// the mutex and must free it; after a failed wait the release just fails.
class SceneLockRelease {
public:
    ~SceneLockRelease() { ReleaseMutex(SceneLock); }
};

} // namespace

void LoadScenePicture(TBitmap& bmp, const QString& fileName)
{
    bmp.LoadFromFile(fileName, QSize(ComposedWidth, ComposedHeight));
    ExtendToComposedArea(bmp);
}

void ExtendToComposedArea(TBitmap& bmp)
{
    if (bmp.Width() >= ComposedWidth && bmp.Height() >= ComposedHeight)
        return;
    QImage& image = bmp.Canvas()->Image();
    QImage padded(std::max(image.width(), ComposedWidth), std::max(image.height(), ComposedHeight),
                  QImage::Format_RGB32);
    padded.fill(Qt::white);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(image.constScanLine(y)), image.width(),
                    reinterpret_cast<QRgb*>(padded.scanLine(y)));
    image = padded;
}

void DrawParticle(const Particle& p)
{
    TCanvas& c = *SceneBuffer->Canvas();
    c.Pen.Color = p.Color;
    c.Brush.Color = p.Color;
    c.Ellipse(p.X, p.Y, p.X + p.Size, p.Y + p.Size);
}

void DrawHopper(const Hopper& h)
{
    const int top = h.Top;
    SceneBuffer->Canvas()->Rectangle(h.Left, top, h.Right, top + h.Height);
}

void ComposeFrame(FrameKind kind, FrameTarget& target)
{
    const std::uint32_t wait = WaitForSingleObject(SceneLock, INFINITE);
    SceneLockRelease release;
    if (wait != WAIT_OBJECT_0)
        return;

    TCanvas& background = *SceneBackground->Canvas();
    TCanvas& buffer = *SceneBuffer->Canvas();
    CanvasLock lockBackground(background);
    CanvasLock lockBuffer(buffer);

    while (!BitBlt(buffer, 0, 0, ComposedWidth, ComposedHeight, background, 0, 0))
        Sleep(kind == FrameKind::WithParticles ? WorkerRetryMs : WindowRetryMs);

    if (kind == FrameKind::WithParticles)
        for (const Particle* p = ParticleHead; p != nullptr; p = p->Next)
            DrawParticle(*p);

    for (int k = 1; k <= 3; ++k)
        DrawHopper(Hoppers[k]);

    // The next frame's sediment is filled with the brush this one leaves,
    // and the window's redraw draws no particle that would set it.
    buffer.Brush.Color = ParticleColor;

    {
        TCanvas& surface = target.Surface();
        CanvasLock lockSurface(surface);
        surface.CopyRect(ChamberWindow, buffer, ChamberBand);
    }
    target.RequestRepaint();
}

} // namespace kvarnel
