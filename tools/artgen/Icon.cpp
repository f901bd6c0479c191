// SPDX-License-Identifier: GPL-3.0-or-later
#include "Icon.h"

#include "stand/Layout.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgGenerator>

#include <cmath>

namespace artgen {
namespace {

const QColor TileTop(52, 96, 140);
const QColor TileBottom(20, 40, 66);
const QColor Outline(16, 30, 46);
const QColor Liquid(214, 236, 250);
const QColor Sediment(160, 5, 5);
const QColor Wall(30, 40, 54);

// The full design on a 256-unit square; the painter's transform scales it.
void PaintDetailed(QPainter& p, bool trails)
{

    const QRectF tile(8, 8, 240, 240);
    QLinearGradient back(tile.topLeft(), tile.bottomLeft());
    back.setColorAt(0.0, TileTop);
    back.setColorAt(1.0, TileBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(tile.translated(0, 3), 44, 44);
    p.setBrush(back);
    p.drawRoundedRect(tile, 44, 44);

    // Glass tube.
    const QRectF tube(26, 70, 204, 116);
    const QRectF liquid = tube.adjusted(6, 8, -6, -8);
    QLinearGradient glass(tube.topLeft(), tube.bottomLeft());
    glass.setColorAt(0.0, QColor(120, 160, 186));
    glass.setColorAt(0.12, QColor(236, 246, 252));
    glass.setColorAt(0.5, QColor(190, 218, 236));
    glass.setColorAt(1.0, QColor(90, 124, 150));
    p.setBrush(glass);
    p.setPen(QPen(Outline, 3));
    p.drawRoundedRect(tube, 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(Liquid);
    p.drawRect(liquid);

    // Hoppers: three bays on the floor, each with its pile of sediment.
    const qreal floorY = liquid.bottom();
    const qreal bays[][2] = {{liquid.left() + 10, 104}, {114, 164}, {172, liquid.right() - 6}};
    const qreal pile[] = {9, 6, 3.5};
    for (int i = 0; i < 3; ++i) {
        QPainterPath heap;
        heap.moveTo(bays[i][0], floorY);
        heap.quadTo((bays[i][0] + bays[i][1]) / 2, floorY - 2 * pile[i], bays[i][1], floorY);
        heap.closeSubpath();
        p.fillPath(heap, Sediment);
    }
    // Partition walls.
    p.setBrush(Wall);
    p.drawRect(QRectF(106, liquid.top() + 70, 7, floorY - liquid.top() - 70));
    p.drawRect(QRectF(165, liquid.top() + 78, 7, floorY - liquid.top() - 78));

    // Particles sinking along their paths: the larger, the sooner they reach
    // the floor, so each hopper collects its own sizes.
    struct Path {
        qreal EndX;   // where the path meets the sediment, pixels
        qreal Radius; // particle radius, pixels
    };
    const Path paths[] = {{76, 7}, {138, 5}, {196, 3.5}};
    const QPointF start(liquid.left() + 8, liquid.top() + 12);
    for (const Path& path : paths) {
        const QPointF end(path.EndX, floorY - 14);
        auto at = [&](qreal t) {
            return QPointF(start.x() + (end.x() - start.x()) * t, start.y() + (end.y() - start.y()) * std::pow(t, 1.4));
        };
        if (trails) {
            QPainterPath trail(at(0));
            for (int i = 1; i <= 24; ++i)
                trail.lineTo(at(i / 24.0));
            p.setPen(QPen(QColor(160, 5, 5, 90), 2.0, Qt::DotLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawPath(trail);
        }
        p.setPen(Qt::NoPen);
        for (qreal t : {0.4, 0.72, 1.0}) {
            const QPointF pt = at(t);
            QRadialGradient dot(pt - QPointF(path.Radius / 3, path.Radius / 3), path.Radius * 1.4);
            dot.setColorAt(0.0, QColor(240, 90, 80));
            dot.setColorAt(1.0, QColor(120, 4, 4));
            p.setBrush(dot);
            p.drawEllipse(pt, path.Radius, path.Radius);
        }
    }

    // Highlight along the top of the glass.
    QLinearGradient shine(tube.topLeft(), QPointF(tube.left(), tube.top() + 22));
    shine.setColorAt(0.0, QColor(255, 255, 255, 150));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawRoundedRect(QRectF(tube.left() + 14, tube.top() + 3, tube.width() - 28, 14), 7, 7);
}

// Below 48 pixels the design is redrawn on the pixel grid: a tube with a
// one-pixel rim, two walls, three piles and three particles of falling
// size, each edge on a whole pixel, so that nothing blurs. `u` is the size
// of one design unit in pixels (16 units across).
void PaintSmall(QPainter& p, int size)
{
    const int u = size / 16;
    auto cell = [u](int x, int y, int w, int h) { return QRect(x * u, y * u, w * u, h * u); };

    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, size);
    back.setColorAt(0.0, TileTop);
    back.setColorAt(1.0, TileBottom);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(0, 0, size, size), 3.0 * u, 3.0 * u);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Tube: the rim one pixel wide at every size, the liquid inside it.
    const QRect tube = cell(1, 4, 14, 8);
    p.fillRect(tube, Outline);
    const QRect liquid = tube.adjusted(1, 1, -1, -1);
    p.fillRect(liquid, Liquid);
    p.fillRect(QRect(liquid.left(), liquid.top(), liquid.width(), u), QColor(250, 253, 255));

    // Sediment along the floor, higher in the first hopper.
    const int floor = liquid.bottom() + 1;
    p.fillRect(QRect(liquid.left(), floor - u, liquid.width(), u), Sediment);
    p.fillRect(QRect(cell(3, 0, 2, 0).left(), floor - 2 * u, 2 * u, u), Sediment);
    // Partition walls.
    p.fillRect(QRect(cell(6, 0, 1, 0).left(), cell(0, 8, 0, 0).top(), u, floor - cell(0, 8, 0, 0).top()), Wall);
    p.fillRect(QRect(cell(10, 0, 1, 0).left(), cell(0, 9, 0, 0).top(), u, floor - cell(0, 9, 0, 0).top()), Wall);

    // Particles sinking: large near the inlet, small far along.
    const QColor dot(200, 30, 24);
    p.fillRect(cell(3, 6, 2, 2), dot);
    p.fillRect(cell(8, 7, 1, 1), dot);
    p.fillRect(cell(12, 8, 1, 1), dot);
    if (u > 1) {
        p.fillRect(QRect(cell(3, 6, 0, 0).topLeft(), QSize(u / 2 + 1, u / 2 + 1)), QColor(240, 110, 96));
        p.fillRect(QRect(cell(8, 7, 0, 0).topLeft(), QSize(u / 2, u / 2)), QColor(240, 110, 96));
    }
}

} // namespace

QImage PaintIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    if (size < 48) {
        PaintSmall(p, size);
        return img;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / qreal(IconSize.width()), size / qreal(IconSize.height()));
    PaintDetailed(p, size >= 64);
    return img;
}

bool WriteIconSvg(const QString& path)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(IconSize);
    svg.setViewBox(QRect(QPoint(0, 0), IconSize));
    svg.setTitle(QStringLiteral("Kvarnel"));
    svg.setDescription(QStringLiteral("A settling tube with particles sinking into the hoppers"));
    QPainter p;
    if (!p.begin(&svg))
        return false;
    p.setRenderHint(QPainter::Antialiasing);
    PaintDetailed(p, true);
    return p.end();
}

} // namespace artgen
