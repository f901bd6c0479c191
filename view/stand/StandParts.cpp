// SPDX-License-Identifier: GPL-3.0-or-later
#include "StandParts.h"

#include "Layout.h"
#include "Paint.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace artgen {

using namespace Qt::StringLiterals;

namespace {

// The zones' and the liquids' names, kept by the model in Russian and
// painted through the translation, for the translation's list of texts.
[[maybe_unused]] const char* const ModelTexts[] = {
    QT_TRANSLATE_NOOP("Stand", "Бункер I"),   QT_TRANSLATE_NOOP("Stand", "Бункер II"),
    QT_TRANSLATE_NOOP("Stand", "Бункер III"), QT_TRANSLATE_NOOP("Stand", "Вода"),
    QT_TRANSLATE_NOOP("Stand", "Масло"),      QT_TRANSLATE_NOOP("Stand", "Глицерин")};

const QPointF KnobCentre(SelectorPanel.left() + 50.5, 98);
constexpr qreal KnobSkirt = 27;
constexpr qreal KnobCap = 20;
/// The liquids' marks around the knob, degrees counter-clockwise from the right.
constexpr double LiquidDegrees[3] = {55, 0, -55};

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

void PaintRotameter(QPainter& p, double flowShare)
{
    // Rotameter: a tapered glass tube with the float riding in the flow.
    const QRectF tube = RotameterTube;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient glass(tube.topLeft(), tube.topRight());
    glass.setColorAt(0.0, QColor(120, 150, 170));
    glass.setColorAt(0.25, QColor(236, 246, 252));
    glass.setColorAt(0.55, QColor(196, 222, 238));
    glass.setColorAt(1.0, QColor(100, 130, 150));
    p.setBrush(glass);
    p.setPen(QPen(QColor(60, 76, 90), 1.0));
    p.drawRect(tube);
    p.setPen(QPen(Ink, 1.0));
    for (int i = 0; i <= 8; ++i) {
        const qreal y = tube.bottom() - 4 - i * 9.5;
        const qreal len = i % 2 == 0 ? 7 : 4;
        p.drawLine(QPointF(tube.right() + 2, y), QPointF(tube.right() + 2 + len, y));
    }
    // The float rises with the flow: at the largest flow it stands at 344,
    // with no flow it would rest at the bottom of the scale.
    constexpr qreal Highest = 344, Resting = 382;
    const QPointF f(FeedX + 0.5, Resting - std::clamp(flowShare, 0.0, 1.0) * (Resting - Highest));
    QPainterPath cone;
    cone.moveTo(f + QPointF(-6, -3));
    cone.lineTo(f + QPointF(6, -3));
    cone.lineTo(f + QPointF(0, 7));
    cone.closeSubpath();
    p.fillPath(cone, QColor(170, 30, 24));
    p.fillRect(QRectF(f.x() - 6, f.y() - 5, 12, 2.5), QColor(210, 70, 60));
    p.restore();
}

namespace {

/// One switch: caption, the left position's name, a slide switch, the right
/// position's name; the chosen name in the title's ink, the other in a
/// lighter ink that still reads at 4.5:1 on the panel.
void PaintSwitch(QPainter& p, const QRect& row, const LabSwitch& s)
{
    const QFont caption = Font(Face::SansCondensed, 12, true);
    const QFont names = Font(Face::SansCondensed, 12);
    const QFont chosen = Font(Face::SansCondensed, 12, true);
    constexpr int CaptionWidth = 100, LeftWidth = 40, SlotWidth = 30, Gap = 4;
    const QColor faint(84, 90, 98);
    int x = row.left();
    Engraved(p, QRect(x, row.top(), CaptionWidth, row.height()), Qt::AlignRight | Qt::AlignVCenter, s.Caption + u":"_s,
             caption, TitleInk, EngraveEdge);
    x += CaptionWidth + Gap;
    Engraved(p, QRect(x, row.top(), LeftWidth, row.height()), Qt::AlignRight | Qt::AlignVCenter, s.Left,
             s.RightChosen ? names : chosen, s.RightChosen ? faint : TitleInk, EngraveEdge);
    x += LeftWidth + Gap;
    const QRect slot(x, row.center().y() - 5, SlotWidth, 11);
    Recess(p, slot, QColor(40, 46, 54), 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF knob(s.RightChosen ? slot.right() - 13.5 : slot.left() - 0.5, slot.top() - 2.5, 15, 16);
    QLinearGradient metal(knob.topLeft(), knob.bottomLeft());
    metal.setColorAt(0.0, QColor(250, 251, 252));
    metal.setColorAt(0.5, QColor(184, 190, 198));
    metal.setColorAt(1.0, QColor(110, 116, 124));
    p.setBrush(metal);
    p.setPen(QPen(QColor(60, 64, 70), 1.0));
    p.drawRoundedRect(knob, 3, 3);
    p.setPen(QPen(QColor(90, 96, 104), 1.0));
    for (qreal dx : {4.5, 7.5, 10.5})
        p.drawLine(QPointF(knob.left() + dx, knob.top() + 4), QPointF(knob.left() + dx, knob.bottom() - 4));
    p.restore();
    x += SlotWidth + Gap;
    Engraved(p, QRect(x, row.top(), row.right() + 1 - x, row.height()), Qt::AlignLeft | Qt::AlignVCenter, s.Right,
             s.RightChosen ? chosen : names, s.RightChosen ? TitleInk : faint, EngraveEdge);
}

} // namespace

void PaintLabSwitches(QPainter& p, const LabSwitch& flow, const LabSwitch& drag)
{
    Panel(p, LabSwitchPanel, PanelGrey);
    PaintSwitch(p, FlowSwitchKey, flow);
    PaintSwitch(p, DragSwitchKey, drag);
}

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

    // Inside the flow meter's glass, clear of its outline and fittings, the
    // tube is opaque: its glass and float alone are painted again there.
    p.save();
    p.setClipRect(ReadingsAreas().Rotameter);
    PaintRotameter(p, readings.FlowShare);
    p.restore();

    if (readings.Switches)
        PaintLabSwitches(p, readings.FlowSwitch, readings.DragSwitch);
}

ReadingAreas ReadingsAreas()
{
    ReadingAreas a;
    a.Selector = SelectorPanel.adjusted(1, 1, -1, -1);
    a.Frequency = DisplayRect(SettingDisplay::Frequency);
    a.ParticleDensity = DisplayRect(SettingDisplay::ParticleDensity);
    a.Diameter = DisplayRect(SettingDisplay::Diameter);
    a.Rotameter = QRect(static_cast<int>(RotameterTube.left()) + 1, static_cast<int>(RotameterTube.top()) + 4,
                        static_cast<int>(RotameterTube.width()) - 1, static_cast<int>(RotameterTube.height()) - 7);
    // The panel's drop shadow falls beyond it, down and to the right.
    a.Switches = LabSwitchPanel.adjusted(-3, -2, 7, 8);
    return a;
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
    const auto liquid = static_cast<kvarnel::Liquid>(std::clamp(position, 0, kvarnel::LiquidCount - 1));
    return QCoreApplication::translate("Stand", kvarnel::LiquidInfo(liquid).russianName);
}

QRect LiquidNameKey(int position) { return NameRect(std::clamp(position, 0, 2)); }

} // namespace artgen
