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
    const qreal pile[] = {18, 11, 5};
    for (int i = 0; i < 3; ++i) {
        QPainterPath heap;
        heap.moveTo(bays[i][0], floorY);
        heap.quadTo((bays[i][0] + bays[i][1]) / 2, floorY - 2 * pile[i], bays[i][1], floorY);
        heap.closeSubpath();
        p.fillPath(heap, QColor(160, 5, 5));
    }
    // Partition walls.
    p.setBrush(QColor(30, 40, 54));
    p.drawRect(QRectF(106, liquid.top() + 50, 7, floorY - liquid.top() - 50));
    p.drawRect(QRectF(165, liquid.top() + 60, 7, floorY - liquid.top() - 60));

    // Particles sinking along their paths; larger ones fall sooner.
    struct Path {
        qreal Fall; // vertical drop over the tube, pixels
        qreal Radius;
    };
    const Path paths[] = {{70, 6.5}, {46, 4.5}, {26, 3.2}};
    for (const Path& path : paths) {
        const qreal x0 = liquid.left() + 6, y0 = liquid.top() + 10;
        QPainterPath trail;
        for (int i = 0; i <= 24; ++i) {
            const qreal t = i / 24.0;
            const QPointF pt(x0 + t * 150, y0 + path.Fall * t * t);
            if (i == 0)
                trail.moveTo(pt);
            else
                trail.lineTo(pt);
        }
        p.setPen(QPen(QColor(160, 5, 5, 70), 1.6, Qt::DashLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(trail);
        p.setPen(Qt::NoPen);
        for (qreal t : {0.35, 0.7, 1.0}) {
            const QPointF pt(x0 + t * 150, y0 + path.Fall * t * t);
            QRadialGradient dot(pt - QPointF(path.Radius / 3, path.Radius / 3), path.Radius * 1.4);
            dot.setColorAt(0.0, QColor(236, 80, 70));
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

    // Inlet and outlet arrows.
    p.setBrush(QColor(236, 244, 252));
    for (qreal x : {10.0, 230.0}) {
        QPainterPath arrow;
        const qreal y = x < 100 ? liquid.top() + 14 : liquid.top() + 24;
        arrow.moveTo(x + 18, y);
        arrow.lineTo(x + 4, y - 9);
        arrow.lineTo(x + 4, y + 9);
        arrow.closeSubpath();
        p.drawPath(arrow);
    }
    return img;
}

} // namespace artgen
