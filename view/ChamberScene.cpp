// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChamberScene.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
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
    SceneColours colours{c.Pen.Color, c.Brush.Color};
    DrawParticle(PixelsOf(c.Image()), colours, p);
    c.Pen.Color = colours.Pen;
    c.Brush.Color = colours.Brush;
}

void DrawHopper(const Hopper& h)
{
    TCanvas& c = *SceneBuffer->Canvas();
    DrawHopper(PixelsOf(c.Image()), SceneColours{c.Pen.Color, c.Brush.Color}, HopperBox(h));
}

namespace {

constexpr TRect ComposedArea{0, 0, ComposedWidth, ComposedHeight};

TRect Intersection(const TRect& a, const TRect& b)
{
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}
bool IsEmpty(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }

// The last frame, kept under SceneLock: SceneBuffer holds its whole
// composition and the surface its presentation, so the next frame redoes
// only the places where something was or is drawn.
struct LastFrame {
    bool valid = false;
    const TBitmap* background = nullptr;
    const TBitmap* buffer = nullptr;
    const TCanvas* surface = nullptr;
    const uchar* surfaceBits = nullptr;
    TRect shownAt{0, 0, 0, 0};    ///< where the surface shows the band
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

/// Where the particles changed from the last frame's boxes `was` to this
/// frame's `is`. A particle keeps its place in the list from frame to frame
/// unless one before it left, so the boxes are paired by position; a pair
/// that overlaps (a particle moved a pixel or two) is redone as one box, its
/// rows restored and shown once instead of twice. Any pairing would be
/// right, as every figure is drawn again over whatever is restored; a pair
/// whose common box would be larger than the two apart stays two.
void AddParticleChanges(std::vector<TRect>& changed, const std::vector<TRect>& was, const std::vector<TRect>& is)
{
    const auto area = [](const TRect& r) { return std::int64_t{r.Width()} * r.Height(); };
    const std::size_t pairs = std::min(was.size(), is.size());
    changed.reserve(changed.size() + was.size() + is.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        const TRect& a = was[i];
        const TRect& b = is[i];
        const TRect both{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                         std::max(a.Bottom, b.Bottom)};
        if (area(both) <= area(a) + area(b)) {
            changed.push_back(both);
        } else {
            changed.push_back(a);
            changed.push_back(b);
        }
    }
    changed.insert(changed.end(), was.begin() + static_cast<std::ptrdiff_t>(pairs), was.end());
    changed.insert(changed.end(), is.begin() + static_cast<std::ptrdiff_t>(pairs), is.end());
}

/// The pixels of the rectangle that shows the band to redo, one bit each, a
/// row of words per row. Neighbouring boxes reach the same shown pixels (a
/// row shown in the stand's chamber window holds three or four scene rows, a
/// particle's old and new box overlap), so they are gathered here first and
/// every shown pixel is worked out once.
class WindowMask {
public:
    /// Empties the mask and makes it cover `area`.
    void Reset(const TRect& area)
    {
        area_ = area;
        words_ = (area.Width() + 63) / 64;
        bits_.assign(static_cast<std::size_t>(words_) * static_cast<std::size_t>(std::max(area.Height(), 0)), 0);
    }

    void Add(const TRect& r)
    {
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right;) {
                const int bit = (x - area_.Left) % 64;
                const int n = std::min(64 - bit, r.Right - x);
                Word(y, x) |= (n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1)) << bit;
                x += n;
            }
    }

    /// Calls show(y, left, right) for every run of marked pixels.
    template <class Show> void ForEachRun(Show show) const
    {
        for (int y = area_.Top; y < area_.Bottom; ++y) {
            int x = area_.Left;
            while (x < area_.Right) {
                x = Next(y, x, true);
                if (x >= area_.Right)
                    break;
                const int end = Next(y, x, false);
                show(y, x, end);
                x = end;
            }
        }
    }

private:
    std::uint64_t& Word(int y, int x)
    {
        return bits_[static_cast<std::size_t>((y - area_.Top) * words_ + (x - area_.Left) / 64)];
    }
    std::uint64_t Word(int y, int x) const
    {
        return bits_[static_cast<std::size_t>((y - area_.Top) * words_ + (x - area_.Left) / 64)];
    }
    /// The first column from x on whose bit is `set`, or the area's right edge.
    int Next(int y, int x, bool set) const
    {
        while (x < area_.Right) {
            const int bit = (x - area_.Left) % 64;
            std::uint64_t w = set ? Word(y, x) : ~Word(y, x);
            w >>= bit;
            if (w != 0)
                return std::min(x + std::countr_zero(w), area_.Right);
            x += 64 - bit;
        }
        return area_.Right;
    }
    TRect area_{0, 0, 0, 0};
    int words_ = 0;
    std::vector<std::uint64_t> bits_;
};

bool SameRect(const TRect& a, const TRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

/// The band's scaled copy worked out for the last surface, buffer and
/// rectangle, and the mask of its pixels, kept for the next frame.
struct Presentation {
    std::optional<ScaledCopyPlan> copy;
    int surfaceWidth = 0, surfaceHeight = 0, bufferWidth = 0, bufferHeight = 0;
    TRect shownAt{0, 0, 0, 0};
    WindowMask mask;
};
Presentation presentation;

/// Shows the places of the band that changed in frame.Shown of the target.
void Present(const SceneFrameBuffers& frame, const std::vector<TRect>& changed)
{
    const PixelView& surface = frame.Target;
    const PixelView& buffer = frame.Buffer;
    const TRect& shownAt = frame.Shown;
    std::optional<ScaledCopyPlan>& copy = presentation.copy;
    if (!copy || presentation.surfaceWidth != surface.Width || presentation.surfaceHeight != surface.Height ||
        presentation.bufferWidth != buffer.Width || presentation.bufferHeight != buffer.Height ||
        !SameRect(presentation.shownAt, shownAt)) {
        copy.emplace(shownAt, surface.Width, surface.Height, ChamberBand, buffer.Width, buffer.Height);
        presentation.surfaceWidth = surface.Width;
        presentation.surfaceHeight = surface.Height;
        presentation.bufferWidth = buffer.Width;
        presentation.bufferHeight = buffer.Height;
        presentation.shownAt = shownAt;
    }
    WindowMask& mask = presentation.mask;
    mask.Reset(shownAt);
    for (const TRect& r : changed) {
        const TRect shown = Intersection(copy->TargetOf(r), shownAt);
        mask.Add(shown);
        Prefetch(surface, shown); // ahead of the copy, which would wait for each row
    }
    mask.ForEachRun([&](int y, int left, int right) { copy->CopySpan(surface.Row(y), buffer, y, left, right); });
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

    const bool withParticles = kind == FrameKind::WithParticles;
    std::vector<TRect> drawn;
    if (withParticles)
        for (const Particle* p = ParticleHead; p != nullptr; p = p->Next)
            drawn.push_back(ParticleBox(*p));
    // The hoppers as this frame sees them, read once: a redraw from the
    // window's thread may meet the worker raising the sediment, and the
    // frame must restore, draw and remember one and the same box.
    const std::array<TRect, 3> hopperBoxes = HopperBoxes();
    // The hoppers take the pen and brush that the particles before them
    // leave, or those the canvas has when no particle is drawn.
    const bool particles = withParticles && ParticleTail != nullptr;
    const TColor hopperPen = particles ? ParticleTail->Color : buffer.Pen.Color;
    const TColor hopperBrush = particles ? ParticleTail->Color : buffer.Brush.Color;

    // The composition starts over when the pictures changed; the
    // presentation, below, also when the surface or its rectangle did.
    const bool whole = !lastFrame.valid || lastFrame.background != SceneBackground || lastFrame.buffer != SceneBuffer;
    lastFrame.valid = false; // until this frame is complete

    // The pixels are drawn on plain views of the pictures, with the canvas's
    // pen and brush, which go back to it afterwards.
    SceneFrameBuffers frame{PixelsOf(std::as_const(background.Image())),
                            PixelsOf(buffer.Image()),
                            {},
                            {0, 0, 0, 0},
                            SceneColours{buffer.Pen.Color, buffer.Brush.Color}};
    const unsigned retryMs = withParticles ? WorkerRetryMs : WindowRetryMs;

    // The changed boxes are every particle's, the last frame's and this
    // one's, and the rows where a hopper's outline moved. Restored there
    // from the background (which a run never draws on), then the particles
    // drawn in order and the hoppers over them, each box holds what the
    // whole frame would; outside them the last frame's pixels are this
    // frame's already (a hopper drawn again there, in the same colours,
    // changes nothing).
    std::vector<TRect> changed;
    if (whole) {
        while (!ComposeWholeBuffer(frame, withParticles, hopperBoxes))
            Sleep(retryMs);
    } else {
        AddParticleChanges(changed, lastFrame.particles, drawn);
        const bool recoloured = hopperPen != lastFrame.hopperPen || hopperBrush != lastFrame.hopperBrush;
        for (int k = 1; k <= 3; ++k)
            AddHopperChange(changed, lastFrame.hoppers[k - 1], hopperBoxes[k - 1], recoloured);
        for (TRect& r : changed)
            r = Intersection(r, ComposedArea);
        // A hopper is drawn again only where something under it was redone
        // (its own change included); elsewhere the last frame drew it last,
        // and its pixels are this frame's already.
        std::array<bool, 3> hopperRedone{};
        for (std::size_t k = 0; k < hopperBoxes.size(); ++k)
            hopperRedone[k] = std::any_of(changed.begin(), changed.end(),
                                          [&](const TRect& r) { return !IsEmpty(Intersection(r, hopperBoxes[k])); });
        // The boxes lie scattered over two large pictures that a pass's pause
        // leaves out of the caches: the rows of a few boxes ahead are asked
        // for while one is restored, so that their waits overlap.
        constexpr std::size_t Ahead = 4;
        for (std::size_t i = 0; i < std::min(Ahead, changed.size()); ++i) {
            Prefetch(frame.Background, changed[i]);
            Prefetch(frame.Buffer, changed[i]);
        }
        for (std::size_t i = 0; i < changed.size(); ++i) {
            if (i + Ahead < changed.size()) {
                Prefetch(frame.Background, changed[i + Ahead]);
                Prefetch(frame.Buffer, changed[i + Ahead]);
            }
            const TRect& r = changed[i];
            if (!IsEmpty(r))
                while (!CopyPixels(frame.Buffer, r.Left, r.Top, r.Width(), r.Height(), frame.Background, r.Left, r.Top))
                    Sleep(retryMs);
        }
        DrawFigures(frame.Buffer, frame.Colours, withParticles, hopperBoxes, hopperRedone);
    }
    // The next frame's sediment is filled with the brush this one leaves.
    buffer.Pen.Color = frame.Colours.Pen;
    buffer.Brush.Color = frame.Colours.Brush;

    // The target changes its surface and rectangle only under the surface's
    // lock: both are read, and the frame shown, within one hold of it.
    const uchar* surfaceBits = nullptr;
    TRect shownAt{0, 0, 0, 0};
    {
        CanvasLock lockSurface(surface);
        shownAt = target.ChamberRect();
        surfaceBits = surface.Image().constBits();
        frame.Target = PixelsOf(surface.Image());
        frame.Shown = shownAt;
        if (whole || lastFrame.surface != &surface || lastFrame.surfaceBits != surfaceBits ||
            !SameRect(lastFrame.shownAt, shownAt))
            PresentWholeFrame(frame);
        else
            Present(frame, changed);
    }
    lastFrame = {true,        SceneBackground, SceneBuffer,      &surface,
                 surfaceBits, shownAt,         std::move(drawn), {hopperBoxes[0], hopperBoxes[1], hopperBoxes[2]},
                 hopperPen,   hopperBrush};
    target.RequestRepaint();
}

} // namespace kvarnel
