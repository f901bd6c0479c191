// SPDX-License-Identifier: GPL-3.0-or-later
#include "Paint.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace artgen {

namespace {

// A plain 3-vector for the lighting sums: x right, y down, z toward the viewer.
struct Vec3 {
    double x, y, z;
};

Vec3 Normalised(Vec3 v)
{
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / n, v.y / n, v.z / n};
}

double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Light from the upper left and slightly in front, as in a lit lab room.
const Vec3 Light = Normalised({-0.45, -0.7, 0.65});
// The half-way vector between the light and the viewer's (0, 0, 1), used for the specular term.
const Vec3 HalfWay = Normalised({Light.x, Light.y, Light.z + 1.0});

/// Colour of a round surface (pipe or cap) whose in-plane normal is (nx, ny)
/// scaled by s in [-1, 1]: s = 0 faces the viewer, |s| = 1 is the rim.
QColor RoundShade(QColor base, double nx, double ny, double s, double shine = 0.55)
{
    // Edge pixels can pass |s| a little above 1, so s is clamped to keep the square root real.
    s = std::clamp(s, -1.0, 1.0);
    // The in-plane part is scaled by s and z makes the normal unit length: s = 0 gives (0, 0, 1),
    // and s = 0.6 along (0, 1) gives (0, 0.6, 0.8).
    const Vec3 normal{s * nx, s * ny, std::sqrt(std::max(0.0, 1.0 - s * s))};
    const double diffuse = std::max(0.0, Dot(normal, Light));
    // The exponent 28 keeps the highlight to a narrow streak.
    const double specular = std::pow(std::max(0.0, Dot(normal, HalfWay)), 28.0);
    // k runs from 0.38 in shade up to 1.10 in full light, so lit faces can come out brighter than
    // the base colour.
    const double k = 0.38 + 0.72 * diffuse;
    auto channel = [&](int c) {
        // Each channel is scaled by k, white highlight is added, and the sum is clamped: c 150
        // with k 1.0 and no specular stays 150.
        return std::clamp(static_cast<int>(std::lround(c * k + 255.0 * shine * specular)), 0, 255);
    };
    return QColor(channel(base.red()), channel(base.green()), channel(base.blue()));
}

const QColor PipeSteel(150, 160, 170);

/// Paints a shaded pipe piece pixel by pixel: `across` gives, for a pixel
/// centre, the signed distance from the centre line and the in-plane normal;
/// `inside` says whether the pixel centre lies along the piece at all. The
/// pixels are those of the painter's device, so a picture of finer pixels
/// gets a finer pipe; the edge is smoothed over one of them.
template <class Across> void ShadePipe(QPainter& p, const QRect& box, qreal diameter, Across across)
{
    // The piece is rendered at the device's ratio, so with ratio 2 a 10 x 10 box becomes 20 x 20
    // image pixels.
    const double scale = p.device()->devicePixelRatio();
    QImage piece(box.size() * scale, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, drawImage at the box's top left covers exactly the logical box.
    piece.setDevicePixelRatio(scale);
    piece.fill(Qt::transparent);
    const double half = diameter / 2.0;
    for (int y = 0; y < piece.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(piece.scanLine(y));
        for (int x = 0; x < piece.width(); ++x) {
            double offset = 0, nx = 0, ny = 0;
            // The sample is at the pixel centre in logical coordinates: with scale 2, x = 3 maps
            // to box left + 1.75.
            if (!across(box.left() + (x + 0.5) / scale, box.top() + (y + 0.5) / scale, offset, nx, ny))
                continue;
            // Coverage is the distance inside the edge in device pixels plus 0.5, clamped: with
            // half 8 and scale 1, |offset| 8 gives 0.5, 7.5 gives 1 and 8.5 gives 0.
            const double cover = std::clamp((half - std::abs(offset)) * scale + 0.5, 0.0, 1.0);
            if (cover <= 0)
                continue;
            // offset / half is the s of RoundShade: negative on the side the normal points away
            // from, positive on the other.
            QColor c = RoundShade(PipeSteel, nx, ny, offset / half);
            // A dark rim line keeps the pipe crisp against the wall.
            if (std::abs(offset) > half - 1.2)
                c = Mix(c, QColor(40, 46, 54), 0.6);
            // Alpha comes from coverage alone, and the colour is premultiplied to match the image
            // format.
            const int a = static_cast<int>(std::lround(255 * cover));
            line[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), a));
        }
    }
    p.drawImage(box.topLeft(), piece);
}

} // namespace

QColor Mix(QColor a, QColor b, qreal t)
{
    // Linear blend on all four channels, alpha included: t 0 gives a and t 1 gives b, so Mix of
    // red 150 and 40 at 0.6 gives 84.
    auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()), m(a.alpha(), b.alpha()));
}

QFont Font(Face face, int pixelHeight, bool bold)
{
    // The typeface comes from the platform layer; only antialiasing and hinting are set here.
    QFont f = kvarnel::platform::TypefaceFont(face, pixelHeight, bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// LoadTypefaces's message is passed back unchanged.
QString CheckFonts() { return kvarnel::platform::LoadTypefaces(); }

void DropShadow(QPainter& p, const QRectF& r, qreal radius, int depth)
{
    p.save();
    p.setPen(Qt::NoPen);
    // Each of the depth layers is a translucent rounded rectangle grown by i; they stack, so the
    // shadow darkens toward the body.
    for (int i = depth; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 22));
        p.drawRoundedRect(r.translated(1.5, 2.5).adjusted(-i, -i, i, i), radius + i, radius + i);
    }
    p.restore();
}

void Panel(QPainter& p, const QRect& r, QColor base, bool screws)
{
    // A half-pixel inset puts the 1-pixel outline on pixel centres, inside r.
    const QRectF body = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow is drawn first so the body covers its middle and only the rim shows.
    DropShadow(p, body, 5);

    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0.0, base.lighter(109));
    fill.setColorAt(0.45, base);
    fill.setColorAt(1.0, base.darker(108));
    p.setBrush(fill);
    p.setPen(QPen(base.darker(175), 1.0));
    p.drawRoundedRect(body, 5, 5);

    // Bevel: light along the top and left, shade along the bottom and right.
    const QRectF bevel = body.adjusted(1.5, 1.5, -1.5, -1.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.0));
    // The four bevel lines stop 4 pixels short of each corner to clear the rounded corners.
    p.drawLine(bevel.topLeft() + QPointF(4, 0), bevel.topRight() - QPointF(4, 0));
    p.drawLine(bevel.topLeft() + QPointF(0, 4), bevel.bottomLeft() - QPointF(0, 4));
    p.setPen(QPen(QColor(0, 0, 0, 45), 1.0));
    p.drawLine(bevel.bottomLeft() + QPointF(4, 0), bevel.bottomRight() - QPointF(4, 0));
    p.drawLine(bevel.topRight() + QPointF(0, 4), bevel.bottomRight() - QPointF(0, 4));
    // The painter is restored before the screws; Screw saves and restores on its own.
    p.restore();

    if (screws) {
        // Screw centres sit 7.5 pixels in; right() + 1 is used because QRect's right is inclusive:
        // PumpPanel's right 383 gives 376.5.
        const qreal in = 7.5;
        Screw(p, {r.left() + in, r.top() + in}, 3.2, 35);
        Screw(p, {r.right() + 1 - in, r.top() + in}, 3.2, 80);
        Screw(p, {r.left() + in, r.bottom() + 1 - in}, 3.2, 120);
        Screw(p, {r.right() + 1 - in, r.bottom() + 1 - in}, 3.2, 10);
    }
}

void Recess(QPainter& p, const QRect& inner, QColor fill, int bevel)
{
    const QRect outer = inner.adjusted(-bevel, -bevel, bevel, bevel);
    p.save();
    // Antialiasing is off so the bevel bands stay whole pixels wide.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Top and left edges in shade, bottom and right catching the light.
    p.fillRect(outer, QColor(0, 0, 0, 90));
    // An L-shaped band along the right and bottom edges, mitred diagonally at the corners, with +1
    // for QRect's inclusive right and bottom.
    QPainterPath light;
    light.moveTo(outer.right() + 1, outer.top());
    light.lineTo(outer.right() + 1, outer.bottom() + 1);
    light.lineTo(outer.left(), outer.bottom() + 1);
    light.lineTo(inner.left(), inner.bottom() + 1);
    light.lineTo(inner.right() + 1, inner.bottom() + 1);
    light.lineTo(inner.right() + 1, inner.top());
    light.closeSubpath();
    p.fillPath(light, QColor(255, 255, 255, 140));
    p.fillRect(inner, fill);
    p.restore();
}

void Screw(QPainter& p, QPointF centre, qreal radius, qreal slotAngle)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    // A pale disc, slightly larger and offset down and right, shows behind the head as a lit edge.
    p.drawEllipse(centre + QPointF(0.4, 0.6), radius + 0.8, radius + 0.8);
    // The gradient's centre is shifted up and left, toward the light.
    QRadialGradient head(centre - QPointF(radius * 0.35, radius * 0.45), radius * 1.6);
    head.setColorAt(0.0, QColor(236, 238, 240));
    head.setColorAt(0.55, QColor(160, 166, 172));
    head.setColorAt(1.0, QColor(92, 98, 106));
    p.setBrush(head);
    p.setPen(QPen(QColor(70, 74, 80), 0.8));
    p.drawEllipse(centre, radius, radius);
    // Degrees are turned into radians; the slot reaches 0.8 of the radius each side of the centre.
    const double a = slotAngle * std::numbers::pi / 180.0;
    const QPointF d(std::cos(a) * radius * 0.8, std::sin(a) * radius * 0.8);
    p.setPen(QPen(QColor(60, 64, 70), 1.1, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(centre - d, centre + d);
    p.restore();
}

void ArrowKey(QPainter& p, const QRect& r, bool up)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    // The key's shadow is its own shape moved 1 right and 1.5 down.
    p.drawRoundedRect(body.translated(1, 1.5), 2.5, 2.5);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0.0, QColor(250, 251, 252));
    fill.setColorAt(0.5, QColor(222, 226, 230));
    fill.setColorAt(1.0, QColor(188, 194, 201));
    p.setBrush(fill);
    p.setPen(QPen(QColor(74, 82, 92), 1.0));
    p.drawRoundedRect(body, 2.5, 2.5);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.0));
    p.drawLine(body.topLeft() + QPointF(2.5, 1), body.topRight() + QPointF(-2.5, 1));

    const QPointF c = body.center();
    // The arrow is a triangle 11 pixels wide and 8 high, centred on the key.
    const qreal w = 5.5, h = 4.0;
    QPainterPath arrow;
    if (up) {
        arrow.moveTo(c.x(), c.y() - h);
        arrow.lineTo(c.x() + w, c.y() + h);
        arrow.lineTo(c.x() - w, c.y() + h);
    } else {
        arrow.moveTo(c.x(), c.y() + h);
        arrow.lineTo(c.x() + w, c.y() - h);
        arrow.lineTo(c.x() - w, c.y() - h);
    }
    arrow.closeSubpath();
    // A pale copy 1 pixel lower is filled first, so the dark arrow shows a lit lower edge.
    p.fillPath(arrow.translated(0, 1), QColor(255, 255, 255, 170));
    p.fillPath(arrow, QColor(36, 52, 72));
    p.restore();
}

void RoundKey(QPainter& p, const QRect& r, QColor cap)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face(r);
    // The metal ring reaches 4.5 pixels beyond the cap on every side.
    const QRectF bezel = face.adjusted(-4.5, -4.5, 4.5, 4.5);
    // A corner radius of half the width makes the shadow round for a square key.
    DropShadow(p, bezel, bezel.width() / 2, 3);
    QLinearGradient ring(bezel.topLeft(), bezel.bottomRight());
    ring.setColorAt(0.0, QColor(238, 240, 243));
    ring.setColorAt(0.5, QColor(150, 156, 164));
    ring.setColorAt(1.0, QColor(78, 84, 92));
    p.setBrush(ring);
    p.setPen(QPen(QColor(60, 64, 70), 1.0));
    p.drawEllipse(bezel);
    // The groove the cap sits in.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(28, 30, 34));
    // A dark ring 1.5 pixels wide around the cap.
    p.drawEllipse(face.adjusted(-1.5, -1.5, 1.5, 1.5));

    QRadialGradient body(face.center() - QPointF(face.width() * 0.18, face.height() * 0.22), face.width() * 0.72);
    body.setColorAt(0.0, cap.lighter(165));
    body.setColorAt(0.45, cap);
    body.setColorAt(1.0, cap.darker(185));
    p.setBrush(body);
    p.drawEllipse(face.adjusted(0.3, 0.3, -0.3, -0.3));
    QLinearGradient gloss(face.topLeft(), QPointF(face.left(), face.center().y()));
    gloss.setColorAt(0.0, QColor(255, 255, 255, 170));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    // The gloss ellipse covers the middle 60 percent of the width and 42 percent of the height
    // near the top.
    p.drawEllipse(QRectF(face.left() + face.width() * 0.2, face.top() + 2, face.width() * 0.6, face.height() * 0.42));
    p.restore();
}

void LedDisplay(QPainter& p, const QRect& r, const QString& value, const QString& ghost, const QString& unit,
                QColor lit)
{
    // The recess's own fill is overwritten by the glass, so only its bevel shows.
    Recess(p, r, QColor(14, 17, 20), 2);
    LedGlass(p, r, value, ghost, unit, lit);
}

void LedGlass(QPainter& p, const QRect& r, const QString& value, const QString& ghost, const QString& unit, QColor lit)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient glass(r.topLeft(), r.bottomLeft());
    glass.setColorAt(0.0, QColor(30, 24, 24));
    glass.setColorAt(1.0, QColor(12, 10, 10));
    p.fillRect(r, glass);

    // The digit height is capped at 22 and leaves 20 pixels for margins and units: a 46-pixel
    // display gets 22, a 30-pixel one 10.
    const QFont digits = Font(Face::Mono, std::min(22, r.height() - 20), true);
    // 14 pixels are kept free at the bottom for the unit line.
    const QRect valueBox = r.adjusted(4, 2, -5, -14);
    p.setFont(digits);
    QColor dim = lit;
    dim.setAlpha(34);
    p.setPen(dim);
    // The ghost text is drawn faint under the value, so unlit characters still show.
    p.drawText(valueBox, Qt::AlignRight | Qt::AlignVCenter, ghost);
    QColor glow = lit;
    glow.setAlpha(70);
    p.setPen(glow);
    // Four copies at alpha 70, offset one pixel each way, form a glow around the bright value.
    for (QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
        p.drawText(valueBox.translated(d), Qt::AlignRight | Qt::AlignVCenter, value);
    p.setPen(lit.lighter(125));
    p.drawText(valueBox, Qt::AlignRight | Qt::AlignVCenter, value);

    p.setFont(Font(Face::SansCondensed, 11));
    // The unit is drawn in the lit colour blended 30 percent toward the glass colour.
    p.setPen(Mix(lit, QColor(14, 17, 20), 0.3));
    p.drawText(r.adjusted(4, 0, -5, -2), Qt::AlignRight | Qt::AlignBottom, unit);

    // A faint reflection across the upper half of the glass.
    QLinearGradient shine(r.topLeft(), QPointF(r.left(), r.top() + r.height() / 2.0));
    shine.setColorAt(0.0, QColor(255, 255, 255, 34));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(QRect(r.left(), r.top(), r.width(), r.height() / 2), shine);
    p.restore();
}

void Engraved(QPainter& p, const QRect& r, int flags, const QString& text, const QFont& font, QColor ink, QColor edge)
{
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(edge);
    // The edge colour goes 1 pixel below the ink, which is drawn over it.
    p.drawText(r.translated(0, 1), flags, text);
    p.setPen(ink);
    p.drawText(r, flags, text);
    p.restore();
}

void Pipe(QPainter& p, QPointF a, QPointF b, qreal diameter)
{
    // The larger extent picks the axis; the centre line is taken from a alone, so a slanted pair
    // is drawn straight.
    const bool horizontal = std::abs(a.y() - b.y()) < std::abs(a.x() - b.x());
    const qreal half = diameter / 2.0;
    const QRectF span = horizontal ? QRectF(std::min(a.x(), b.x()), a.y() - half, std::abs(b.x() - a.x()), diameter)
                                   : QRectF(a.x() - half, std::min(a.y(), b.y()), diameter, std::abs(b.y() - a.y()));
    // toAlignedRect rounds outward, so the box covers the whole span.
    const QRect box = span.toAlignedRect();
    ShadePipe(p, box, diameter, [&](double x, double y, double& offset, double& nx, double& ny) {
        if (horizontal) {
            // Samples beyond the span are skipped, so each end is cut square.
            if (x < span.left() || x > span.right())
                return false;
            // Offset is measured from a's line; the normal points down, so the upper side, with
            // negative s, faces the light.
            offset = y - a.y();
            nx = 0;
            ny = 1;
        } else {
            if (y < span.top() || y > span.bottom())
                return false;
            offset = x - a.x();
            nx = 1;
            ny = 0;
        }
        return true;
    });
}

void PipeBend(QPainter& p, QPointF centre, qreal radius, qreal diameter, qreal startAngle)
{
    // One extra pixel of margin leaves room for the smoothed outer edge.
    const qreal outer = radius + diameter / 2.0 + 1;
    const QRect box = QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer).toAlignedRect();
    const double from = startAngle * std::numbers::pi / 180.0;
    const double to = from + std::numbers::pi / 2.0;
    ShadePipe(p, box, diameter, [&](double x, double y, double& offset, double& nx, double& ny) {
        const double dx = x - centre.x(), dy = y - centre.y();
        // y is negated so angles run counter-clockwise on screen.
        double angle = std::atan2(-dy, dx); // counter-clockwise, y up
        // Angles below the start are moved up a full turn: with startAngle 270, a pixel at -45
        // degrees becomes 315 and falls inside 270 to 360.
        if (angle < from - 1e-9)
            angle += 2 * std::numbers::pi;
        if (angle < from || angle > to)
            return false;
        const double d = std::hypot(dx, dy);
        // The exact centre has no direction, so it is skipped.
        if (d == 0)
            return false;
        // The radial offset from the bend's centre line is used, with the normal pointing outward.
        offset = d - radius;
        nx = dx / d;
        ny = dy / d;
        return true;
    });
}

void Flange(QPainter& p, QPointF at, qreal diameter, bool vertical)
{
    // The flange is 8 wider than the pipe and 6 thick, so a diameter of 16 gives 24 x 6; vertical
    // lays its long side across x.
    const qreal wide = diameter + 8, thick = 6;
    const QRectF r = vertical ? QRectF(at.x() - wide / 2, at.y() - thick / 2, wide, thick)
                              : QRectF(at.x() - thick / 2, at.y() - wide / 2, thick, wide);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs along the long side with the highlight at 30 percent, so the flange looks
    // round.
    QLinearGradient g =
        vertical ? QLinearGradient(r.topLeft(), r.topRight()) : QLinearGradient(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, QColor(110, 118, 126));
    g.setColorAt(0.3, QColor(228, 232, 236));
    g.setColorAt(1.0, QColor(70, 76, 84));
    p.setBrush(g);
    p.setPen(QPen(QColor(48, 52, 58), 1.0));
    p.drawRoundedRect(r, 1.5, 1.5);
    p.restore();
}

} // namespace artgen
