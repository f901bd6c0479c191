// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScenePicture.h"

#include "Graphics.h"
#include "ModelState.h"
#include "stand/Layout.h"

#include <QPainter>
#include <QPainterPath>

namespace artgen {

namespace {

using kvarnel::HopperFloor;
using kvarnel::Hoppers;
using kvarnel::Partitions;

// The scene is pixel art: no antialiasing, flat colours. AND-merging rows of
// a gradient would print bands where a channel crosses a power of two.
constexpr QRgb Above = 0xFFEEF1F4;     // rows above the band, never shown
constexpr QRgb Steel = 0xFF8C9AAB;     // piers and the base under the hoppers
constexpr QRgb FlowArrow = 0xFF4A7EC4; // inlet and outlet arrows

constexpr int PierTop = 240;           // y of the chamber floor between the hoppers
constexpr int WallThick = 4;           // partition walls stand on x .. x + 3
constexpr int InletOpeningBottom = 91; // the pictured inlet opening spans y 60 .. 91
constexpr int OutletBottom = 99;

/// A flow arrow pointing right, tip at x1: a three-row shaft and a broad
/// head, bold enough to survive the reduction to the chamber window.
void Arrow(QPainter& p, int x0, int x1, int y)
{
    const QColor c(FlowArrow);
    const int head = 14;
    p.fillRect(QRect(QPoint(x0, y - 1), QPoint(x1 - head, y + 1)), c);
    for (int i = 0; i < head; ++i) {
        const int half = (head - i) * 9 / head;
        p.fillRect(QRect(QPoint(x1 - head + i, y - half), QPoint(x1 - head + i, y + half)), c);
    }
}

} // namespace

QImage PaintScene()
{
    QImage img(SceneSize, QImage::Format_RGB32);
    img.fill(Above);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor liquid(SceneLiquid), wall(SceneWall), steel(Steel);
    const int right = SceneSize.width() - 1;

    // Roof of the chamber, just above what is shown.
    p.fillRect(QRect(QPoint(0, BandTop - 7), QPoint(right, BandTop - 1)), wall);
    // The liquid fills the whole chamber down to the hopper floors.
    p.fillRect(QRect(QPoint(0, BandTop), QPoint(right, HopperFloor - 1)), liquid);

    // Base under the floor, and the piers that separate the hoppers. The
    // hoppers are the gaps between piers, exactly the sediment rectangles.
    p.fillRect(QRect(QPoint(0, HopperFloor), QPoint(right, SceneSize.height() - 1)), steel);
    p.fillRect(QRect(QPoint(0, HopperFloor), QPoint(right, HopperFloor + 1)), wall);
    const int piers[][2] = {{0, Hoppers[1].Left - 1},
                            {Hoppers[1].Right, Hoppers[2].Left - 1},
                            {Hoppers[2].Right, Hoppers[3].Left - 1},
                            {Hoppers[3].Right, right}};
    for (const auto& [left, last] : piers) {
        p.fillRect(QRect(QPoint(left, PierTop), QPoint(last, HopperFloor - 1)), steel);
        p.fillRect(QRect(QPoint(left, PierTop), QPoint(last, PierTop + 1)), wall);
        if (left > 0)
            p.fillRect(QRect(QPoint(left, PierTop), QPoint(left, HopperFloor)), wall);
        if (last < right)
            p.fillRect(QRect(QPoint(last, PierTop), QPoint(last, HopperFloor)), wall);
    }

    // Partition walls, standing on the floor with their tops where the model
    // expects them.
    for (int k = 1; k <= 3; ++k) {
        const int x = Partitions[k].X;
        p.fillRect(QRect(QPoint(x, Partitions[k].Top), QPoint(x + WallThick - 1, PierTop)), wall);
    }

    // Inlet on the left: an opening in the end wall where the band of new
    // particles starts, with the flow coming in.
    p.fillRect(QRect(QPoint(0, InletOpeningBottom + 1), QPoint(3, PierTop)), wall);
    p.fillRect(QRect(QPoint(0, InletOpeningBottom + 1), QPoint(14, InletOpeningBottom + 2)), wall);
    p.fillRect(QRect(QPoint(0, BandTop - 2), QPoint(14, BandTop - 1)), wall);
    Arrow(p, 14, 52, 75);

    // Outlet on the right, beyond the last wall.
    p.fillRect(QRect(QPoint(right - 3, OutletBottom + 1), QPoint(right, PierTop)), wall);
    p.fillRect(QRect(QPoint(right - 12, OutletBottom + 1), QPoint(right, OutletBottom + 2)), wall);
    Arrow(p, right - 40, right - 2, 78);
    return img;
}

QImage PresentBand(const QImage& scene)
{
    // The window's own scaled copy, so the picture shows what a frame shows.
    QImage source = scene.convertToFormat(QImage::Format_RGB32);
    QImage band(ChamberWindow.size(), QImage::Format_RGB32);
    kvarnel::platform::TCanvas from(&source), to(&band);
    to.CopyRect({0, 0, band.width(), band.height()}, from, {0, BandTop, BandWidth, BandBottom});
    return band;
}

void DrawFrameContent(QImage& scene)
{
    QPainter p(&scene);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor particle(SceneSediment);
    p.setPen(particle);
    p.setBrush(particle);
    for (const kvarnel::Particle* q = kvarnel::ParticleHead; q != nullptr; q = q->Next)
        if (q->Size > 0)
            p.drawEllipse(QRect(q->X, q->Y, q->Size - 1, q->Size - 1));
    for (int k = 1; k <= 3; ++k) {
        const int top = Hoppers[k].Top, height = Hoppers[k].Height;
        if (height > 0)
            p.fillRect(QRect(QPoint(Hoppers[k].Left, top), QPoint(Hoppers[k].Right - 1, top + height - 1)), particle);
    }
}

} // namespace artgen
