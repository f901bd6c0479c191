#include "Icon.h"

#include "Layout.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace artgen {

QImage PaintIcon()
{
    QImage img(IconSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF tile(8, 8, 240, 240);
    QLinearGradient back(tile.topLeft(), tile.bottomLeft());
    back.setColorAt(0.0, QColor(52, 96, 140));
    back.setColorAt(1.0, QColor(20, 40, 66));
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
    p.setPen(QPen(QColor(16, 30, 46), 3));
    p.drawRoundedRect(tube, 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 236, 250));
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
        p.fillPath(heap, QColor(160, 5, 5));
    }
    // Partition walls.
    p.setBrush(QColor(30, 40, 54));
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
            return QPointF(start.x() + (end.x() - start.x()) * t,
                           start.y() + (end.y() - start.y()) * std::pow(t, 1.4));
        };
        QPainterPath trail(at(0));
        for (int i = 1; i <= 24; ++i)
            trail.lineTo(at(i / 24.0));
        p.setPen(QPen(QColor(160, 5, 5, 90), 2.0, Qt::DotLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(trail);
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

    return img;
}

} // namespace artgen
