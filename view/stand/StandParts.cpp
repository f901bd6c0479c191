// SPDX-License-Identifier: GPL-3.0-or-later
#include "StandParts.h"

#include "Layout.h"
#include "Paint.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QRadialGradient>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace artgen {

using namespace Qt::StringLiterals;

namespace {

const QPointF KnobCentre(SelectorPanel.left() + 50.5, 98);
constexpr qreal KnobSkirt = 27;
constexpr qreal KnobCap = 20;
/// The liquids' marks around the knob, degrees counter-clockwise from the right.
constexpr double LiquidDegrees[3] = {55, 0, -55};
const char* const LiquidNames[3] = {QT_TRANSLATE_NOOP("Stand", "Вода"), QT_TRANSLATE_NOOP("Stand", "Масло"),
                                    QT_TRANSLATE_NOOP("Stand", "Глицерин")};

QFont NameFont() { return Font(Face::SansCondensed, 12); }

QPointF Direction(double degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    return {std::cos(a), -std::sin(a)};
}

/// Text from a point on its left edge, vertically centred on it.
QRect NameBox(QPointF anchor, const QString& text, const QFont& font)
{
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text), h = fm.height();
    return QRectF(anchor.x(), anchor.y() - h / 2.0, w + 1, h).toAlignedRect();
}

QRect NameRect(int position)
{
    const QPointF at = KnobCentre + Direction(LiquidDegrees[position]) * (KnobSkirt + 11);
    return NameBox(at, LiquidName(position), NameFont());
}

/// The plate under the knob with the liquid's data.
QRect PlateRect() { return QRect(SelectorPanel.left() + 14, 150, SelectorPanel.width() - 28, 40); }

QRect DisplayRect(SettingDisplay display)
{
    switch (display) {
    case SettingDisplay::Frequency:
        return FrequencyDisplay;
    case SettingDisplay::ParticleDensity:
        return DensityDisplay;
    case SettingDisplay::Diameter:
        return DiameterDisplay;
    }
    return {};
}

void Glass(QPainter& p, SettingDisplay display, const QString& value, bool recess)
{
    const QRect r = DisplayRect(display);
    QString ghost, unit;
    switch (display) {
    case SettingDisplay::Frequency:
        ghost = u"88,8"_s;
        unit = QCoreApplication::translate("Stand", "Гц");
        break;
    case SettingDisplay::ParticleDensity:
        ghost = u"8888"_s;
        unit = QCoreApplication::translate("Stand", "кг/м³");
        break;
    case SettingDisplay::Diameter:
        ghost = u"8,88"_s;
        unit = QCoreApplication::translate("Stand", "мм");
        break;
    }
    if (recess)
        LedDisplay(p, r, WithDecimalMark(value), WithDecimalMark(ghost), unit, LedRed);
    else
        LedGlass(p, r, WithDecimalMark(value), WithDecimalMark(ghost), unit, LedRed);
}

} // namespace

void PaintSelector(QPainter& p, const StandReadings& readings)
{
    const QRect r = SelectorPanel;
    Panel(p, r, PanelGrey);
    Engraved(p, QRect(r.left(), r.top() + 7, r.width(), 18), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "Жидкость"), Font(Face::Sans, 13, true), TitleInk, EngraveEdge);

    const QPointF c = KnobCentre;
    const qreal skirt = KnobSkirt, cap = KnobCap;
    const QFont names = NameFont();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        const QPointF dir = Direction(LiquidDegrees[i]);
        p.setPen(QPen(Ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + dir * (skirt + 3), c + dir * (skirt + 8));
        Engraved(p, NameRect(i), Qt::AlignCenter, LiquidName(i), names, Ink, EngraveEdge);
    }

    // Knurled skirt, then the cap with its pointer at the chosen liquid.
    DropShadow(p, QRectF(c.x() - skirt, c.y() - skirt, 2 * skirt, 2 * skirt), skirt, 4);
    QRadialGradient skirtFill(c - QPointF(8, 10), skirt * 1.7);
    skirtFill.setColorAt(0.0, QColor(110, 116, 124));
    skirtFill.setColorAt(1.0, QColor(26, 28, 32));
    p.setBrush(skirtFill);
    p.setPen(QPen(QColor(20, 22, 26), 1.0));
    p.drawEllipse(c, skirt, skirt);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1.0));
    for (int i = 0; i < 36; ++i) {
        const double a = i * std::numbers::pi / 18.0;
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(c + dir * (cap + 1.5), c + dir * (skirt - 1.5));
    }
    QRadialGradient capFill(c - QPointF(6, 7), cap * 1.5);
    capFill.setColorAt(0.0, QColor(250, 251, 252));
    capFill.setColorAt(0.5, QColor(184, 190, 198));
    capFill.setColorAt(1.0, QColor(96, 102, 110));
    p.setBrush(capFill);
    p.setPen(QPen(QColor(60, 64, 70), 1.0));
    p.drawEllipse(c, cap, cap);
    const QPointF dir = Direction(LiquidDegrees[std::clamp(readings.LiquidPosition, 0, 2)]);
    p.setPen(QPen(QColor(200, 40, 30), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + dir * 4, c + dir * (skirt - 2));
    p.restore();

    // What the chosen liquid brings to the model.
    const QRect props = PlateRect();
    Recess(p, props, QColor(14, 20, 16), 2);
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(Font(Face::Sans, 11));
    p.setPen(LedGreen);
    p.drawText(props.adjusted(6, 3, -4, -props.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               QCoreApplication::translate("Stand", "ρ = %1 кг/м³").arg(readings.LiquidDensity));
    p.drawText(props.adjusted(6, props.height() / 2, -4, -3), Qt::AlignLeft | Qt::AlignVCenter,
               QCoreApplication::translate("Stand", "μ = %1 Па·с").arg(WithDecimalMark(readings.LiquidViscosity)));
    p.restore();
}

void PaintSettingDisplay(QPainter& p, SettingDisplay display, const QString& value) { Glass(p, display, value, true); }

void PaintReadings(QImage& stand, const StandReadings& readings)
{
    QPainter p(&stand);
    // As the whole picture is painted.
    p.setRenderHint(QPainter::TextAntialiasing);

    // The panel's body is opaque everywhere but in its rounded corners and
    // on its outline, so the whole selector is painted again inside them.
    const QRect panel = SelectorPanel;
    p.save();
    p.setClipRegion(QRegion(panel.adjusted(1, 5, -1, -5)) + QRegion(panel.adjusted(5, 1, -5, -1)));
    PaintSelector(p, readings);
    p.restore();

    // A display's glass covers its rectangle.
    const std::pair<SettingDisplay, const QString*> displays[] = {
        {SettingDisplay::Frequency, &readings.Frequency},
        {SettingDisplay::ParticleDensity, &readings.ParticleDensity},
        {SettingDisplay::Diameter, &readings.Diameter},
    };
    for (const auto& [display, value] : displays) {
        p.save();
        p.setClipRect(DisplayRect(display));
        Glass(p, display, *value, false);
        p.restore();
    }
}

QRect KnobKey()
{
    const int side = static_cast<int>(std::lround(KnobSkirt * 1.6));
    return QRect(0, 0, side, side).translated((KnobCentre - QPointF(side / 2.0, side / 2.0)).toPoint());
}

QString WithDecimalMark(QString number)
{
    //: The decimal mark of the stand's displays.
    const QString mark = QCoreApplication::translate("Stand", ",");
    return mark.size() == 1 ? number.replace(QLatin1Char(','), mark[0]) : number;
}

QString LiquidName(int position)
{
    return QCoreApplication::translate("Stand", LiquidNames[std::clamp(position, 0, 2)]);
}

QRect LiquidNameKey(int position) { return NameRect(std::clamp(position, 0, 2)); }

} // namespace artgen
