// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChamberScene.h"

#include <algorithm>
#include <vector>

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

namespace {

constexpr TRect ComposedArea{0, 0, ComposedWidth, ComposedHeight};

TRect Intersection(const TRect& a, const TRect& b)
{
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}
bool IsEmpty(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }

// What a particle and a hopper cover: the figures fill their boxes' pixels
// and nothing outside them.
TRect BoxOf(const Particle& p) { return {p.X, p.Y, p.X + p.Size, p.Y + p.Size}; }
TRect BoxOf(const Hopper& h) { return {h.Left, h.Top, h.Right, h.Top + h.Height}; }

// The last frame, kept under SceneLock: SceneBuffer holds its whole
// composition and the surface its presentation, so the next frame redoes
// only the places where something was or is drawn.
struct LastFrame {
    bool valid = false;
    const TBitmap* background = nullptr;
    const TBitmap* buffer = nullptr;
    const TCanvas* surface = nullptr;
    const uchar* surfaceBits = nullptr;
    std::vector<TRect> particles; ///< boxes of its particles, scene pixels
    TRect hoppers[3]{};           ///< boxes of hoppers I to III
    TColor hopperPen = 0, hopperBrush = 0;
};
LastFrame lastFrame;

/// Where a hopper's picture changed from box `was` to `is` in the same
/// colours: its outline's top and bottom rows moved, the rest stayed.
void AddHopperChange(std::vector<TRect>& changed, const TRect& was, const TRect& is, bool recoloured)
{
    if (!recoloured && was.Left == is.Left && was.Top == is.Top && was.Right == is.Right && was.Bottom == is.Bottom)
        return;
    if (recoloured || IsEmpty(was) || IsEmpty(is) || was.Left != is.Left || was.Right != is.Right) {
        changed.push_back(was);
        changed.push_back(is);
        return;
    }
    changed.push_back({is.Left, std::min(was.Top, is.Top), is.Right, std::max(was.Top, is.Top) + 1});
    changed.push_back({is.Left, std::min(was.Bottom, is.Bottom) - 1, is.Right, std::max(was.Bottom, is.Bottom)});
}

// Boxes are gathered on a grid of small tiles, and each row's runs of
// touched tiles are redone as one rectangle: a particle that moved a pixel
// and a half costs one restore, not two.
constexpr int Tile = 8;
constexpr int TileColumns = (ComposedWidth + Tile - 1) / Tile;
constexpr int TileRows = (ComposedHeight + Tile - 1) / Tile;
constexpr int MergeGap = 16; ///< window pixels

std::vector<TRect> Regions(const std::vector<TRect>& before, const std::vector<TRect>& now)
{
    std::vector<std::uint8_t> touched(TileColumns * TileRows, 0);
    for (const auto* boxes : {&before, &now})
        for (const TRect& box : *boxes) {
            const TRect r = Intersection(box, ComposedArea);
            if (IsEmpty(r))
                continue;
            for (int ty = r.Top / Tile; ty <= (r.Bottom - 1) / Tile; ++ty)
                for (int tx = r.Left / Tile; tx <= (r.Right - 1) / Tile; ++tx)
                    touched[ty * TileColumns + tx] = 1;
        }
    std::vector<TRect> regions;
    for (int ty = 0; ty < TileRows; ++ty)
        for (int tx = 0; tx < TileColumns;) {
            if (!touched[ty * TileColumns + tx]) {
                ++tx;
                continue;
            }
            const int first = tx;
            while (tx < TileColumns && touched[ty * TileColumns + tx])
                ++tx;
            regions.push_back(Intersection({first * Tile, ty * Tile, tx * Tile, (ty + 1) * Tile}, ComposedArea));
        }
    return regions;
}

/// The target pixels of the chamber window that source rectangle r of the
/// band reaches, with a pixel to spare on every side.
TRect PresentedPart(const TRect& r)
{
    const TRect s = Intersection(r, ChamberBand);
    if (IsEmpty(s))
        return {0, 0, 0, 0};
    const std::int64_t sw = ChamberBand.Width(), sh = ChamberBand.Height();
    const std::int64_t dw = ChamberWindow.Width(), dh = ChamberWindow.Height();
    const auto scaled = [](std::int64_t v, std::int64_t d, std::int64_t n) { return static_cast<int>(v * d / n); };
    return {ChamberWindow.Left + scaled(s.Left - ChamberBand.Left, dw, sw) - 1,
            ChamberWindow.Top + scaled(s.Top - ChamberBand.Top, dh, sh) - 1,
            ChamberWindow.Left + scaled(s.Right - ChamberBand.Left, dw, sw) + 2,
            ChamberWindow.Top + scaled(s.Bottom - ChamberBand.Top, dh, sh) + 2};
}

/// Shows the regions (in tile-row order) in the chamber window. Nearby parts
/// of a row go in one copy: a copy's set-up costs about as much as a few
/// columns.
void Present(TCanvas& surface, TCanvas& buffer, const std::vector<TRect>& regions)
{
    TRect shown{0, 0, 0, 0};
    int row = -1;
    for (const TRect& r : regions) {
        const TRect part = PresentedPart(r);
        if (IsEmpty(part))
            continue;
        if (!IsEmpty(shown) && (r.Top != row || part.Left > shown.Right + MergeGap)) {
            surface.CopyRectPart(ChamberWindow, buffer, ChamberBand, shown);
            shown = {0, 0, 0, 0};
        }
        row = r.Top;
        shown = IsEmpty(shown) ? part
                               : TRect{std::min(shown.Left, part.Left), std::min(shown.Top, part.Top),
                                       std::max(shown.Right, part.Right), std::max(shown.Bottom, part.Bottom)};
    }
    if (!IsEmpty(shown))
        surface.CopyRectPart(ChamberWindow, buffer, ChamberBand, shown);
}

} // namespace

void ForgetLastFrame()
{
    lastFrame.valid = false;
    lastFrame.particles.clear();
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
    TCanvas& surface = target.Surface();

    std::vector<TRect> drawn;
    if (kind == FrameKind::WithParticles)
        for (const Particle* p = ParticleHead; p != nullptr; p = p->Next)
            drawn.push_back(BoxOf(*p));
    // The hoppers take the pen and brush that the particles before them
    // leave, or those the canvas has when no particle is drawn.
    const bool particles = kind == FrameKind::WithParticles && ParticleTail != nullptr;
    const TColor hopperPen = particles ? ParticleTail->Color : buffer.Pen.Color;
    const TColor hopperBrush = particles ? ParticleTail->Color : buffer.Brush.Color;

    const bool whole = !lastFrame.valid || lastFrame.background != SceneBackground || lastFrame.buffer != SceneBuffer ||
                       lastFrame.surface != &surface || lastFrame.surfaceBits != surface.Image().constBits();
    lastFrame.valid = false; // until this frame is complete

    // Every particle's box, the last frame's and this one's, lies in the
    // regions, and so do the rows where a hopper's outline moved. Restored
    // there, then the particles drawn in order and the hoppers over them,
    // each region holds what the whole frame would; outside them the last
    // frame's pixels are this frame's already (a hopper drawn again there,
    // in the same colours, changes nothing).
    std::vector<TRect> regions;
    if (whole) {
        while (!BitBlt(buffer, 0, 0, ComposedWidth, ComposedHeight, background, 0, 0))
            Sleep(kind == FrameKind::WithParticles ? WorkerRetryMs : WindowRetryMs);
    } else {
        std::vector<TRect> changed = drawn;
        const bool recoloured = hopperPen != lastFrame.hopperPen || hopperBrush != lastFrame.hopperBrush;
        for (int k = 1; k <= 3; ++k)
            AddHopperChange(changed, lastFrame.hoppers[k - 1], BoxOf(Hoppers[k]), recoloured);
        regions = Regions(lastFrame.particles, changed);
        for (const TRect& r : regions)
            while (!BitBlt(buffer, r.Left, r.Top, r.Width(), r.Height(), background, r.Left, r.Top))
                Sleep(kind == FrameKind::WithParticles ? WorkerRetryMs : WindowRetryMs);
    }

    if (kind == FrameKind::WithParticles)
        for (const Particle* p = ParticleHead; p != nullptr; p = p->Next)
            DrawParticle(*p);

    for (int k = 1; k <= 3; ++k)
        DrawHopper(Hoppers[k]);

    // The next frame's sediment is filled with the brush this one leaves,
    // and the window's redraw draws no particle that would set it.
    buffer.Brush.Color = ParticleColor;

    {
        CanvasLock lockSurface(surface);
        if (whole)
            surface.CopyRect(ChamberWindow, buffer, ChamberBand);
        else
            Present(surface, buffer, regions);
    }
    lastFrame = {true,
                 SceneBackground,
                 SceneBuffer,
                 &surface,
                 surface.Image().constBits(),
                 std::move(drawn),
                 {BoxOf(Hoppers[1]), BoxOf(Hoppers[2]), BoxOf(Hoppers[3])},
                 hopperPen,
                 hopperBrush};
    target.RequestRepaint();
}

} // namespace kvarnel
