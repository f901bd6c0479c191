// SPDX-License-Identifier: GPL-3.0-or-later
#include "Stand.h"

#include "ModelState.h"
#include "ScenePicture.h"
#include "stand/Layout.h"
#include "stand/Paint.h"
#include "stand/StandParts.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace artgen {

using namespace Qt::StringLiterals;

namespace {

// Light caption colour for text painted straight on the wall above the tube. PaintTubeCaptions
// first draws each caption in translucent black one unit down and right, then draws it again in
// this colour.
const QColor WallText(226, 234, 242);
// The settings as the stand shows them before anyone touches a key.
const StandReadings StartReadings;

// Fills every pixel of img, so it must run before anything else is painted on the stand. At a
// device pixel ratio other than 1 it recurses once on a plain image at ratio 1. The painter then
// enlarges that image, so each stand pixel of the texture becomes a block of scale × scale device
// pixels, and the brushing looks the same at every scale.
void PaintWall(QImage& img)
{
    // Painted steel sheet: a cool top-lit gradient with fine horizontal
    // brushing, the same on every run. The brushing is a texture of stand
    // pixels: a finer picture shows each of them as a block of its own
    // device pixels, so every resolution has the same sheet.
    if (img.devicePixelRatio() != 1.0) {
        // A new QImage has device pixel ratio 1, so the recursive call takes the texture branch
        // below and the recursion stops after one level.
        QImage plain(StandSize, QImage::Format_RGB32);
        PaintWall(plain);
        QPainter p(&img);
        // The target rectangle is in stand units; on img with ratio `scale` it covers the whole
        // device area. With scale 2, each plain pixel fills 2 × 2 device pixels.
        p.drawImage(QRect(QPoint(0, 0), StandSize), plain);
        return;
    }
    // A fixed seed gives the same noise sequence on every run. The draw order is one value per row
    // for the streak, then one per pixel. A different image size therefore shifts every later
    // value and changes the pattern.
    Lcg noise(0x5EEDu);
    const QColor top(92, 108, 126), bottom(58, 70, 84);
    for (int y = 0; y < img.height(); ++y) {
        // Vertical blend factor: 0 on the first row (top colour), 1 on the last row (bottom
        // colour), linear between.
        const QColor row = Mix(top, bottom, y / double(img.height() - 1));
        // One offset shared by the whole row makes the horizontal brushing. The per-pixel offset
        // below adds finer grain on top of it.
        const double streak = (noise.Next() - 0.5) * 5.0;
        // Both images that reach this point are Format_RGB32, whose scan lines hold one QRgb per
        // pixel, so writing through the raw line is valid.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const double d = streak + (noise.Next() - 0.5) * 3.0;
            // Adding the offset can push a channel below 0 or above 255, so each channel is
            // rounded and clamped back into range.
            auto c = [d](int v) { return std::clamp(static_cast<int>(std::lround(v + d)), 0, 255); };
            line[x] = qRgb(c(row.red()), c(row.green()), c(row.blue()));
        }
    }
}

// Draws a five-line bevel around StandFrame: dark outer line, light, two mid greys, dark inner
// line. Each line is inset one pixel from the last. Antialiasing is switched off so every line
// lands on whole pixels; save/restore keeps that from leaking into later painting.
void PaintFrame(QPainter& p)
{
    const QRect r = StandFrame;
    const QColor shades[] = {QColor(30, 34, 40), QColor(196, 202, 210), QColor(150, 158, 168), QColor(118, 126, 136),
                             QColor(36, 42, 50)};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 5; ++i) {
        p.setPen(shades[i]);
        p.setBrush(Qt::NoBrush);
        // Without antialiasing, a one-pixel pen on drawRect covers width+1 by height+1 pixels. The
        // extra -1 keeps each outline inside r, and i moves it one pixel further in each time.
        p.drawRect(r.adjusted(i, i, -i - 1, -i - 1));
    }
    p.restore();
}

void PaintBanner(QPainter& p)
{
    // A flat panel with a light recessed window 4 units inside it; the banner's content is not
    // drawn here.
    Panel(p, BannerStrip, QColor(176, 184, 194), false);
    Recess(p, BannerStrip.adjusted(4, 4, -4, -4), QColor(240, 240, 240), 2);
}

void PaintPumpPicture(QPainter& p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Builds a cylinder-like shading for a part: darkened edge, highlight at 28 %, base colour at
    // 60 %, darker far edge. `vertical` runs the gradient top to bottom; otherwise it runs left to
    // right, as used for the upright discharge nozzle.
    auto metal = [](QRectF r, QColor base, bool vertical) {
        QLinearGradient g =
            vertical ? QLinearGradient(r.topLeft(), r.bottomLeft()) : QLinearGradient(r.topLeft(), r.topRight());
        g.setColorAt(0.0, base.darker(150));
        g.setColorAt(0.28, base.lighter(150));
        g.setColorAt(0.6, base);
        g.setColorAt(1.0, base.darker(190));
        return g;
    };
    const QColor outline(34, 40, 48);

    // Base frame and feet.
    const QRectF base(288, 142, 90, 7);
    p.setPen(QPen(outline, 1.0));
    p.setBrush(metal(base, QColor(120, 128, 138), true));
    p.drawRect(base);

    // Motor: ribbed cylinder with its end cap and foot.
    const QRectF foot(298, 132, 28, 10);
    p.setBrush(QColor(58, 90, 126));
    p.drawRect(foot);
    const QRectF motor(292, 98, 44, 36);
    p.setBrush(metal(motor, QColor(64, 108, 156), true));
    p.drawRoundedRect(motor, 3, 3);
    p.setPen(QPen(QColor(20, 36, 56, 150), 1.0));
    // Vertical ribs every 4 units across the motor body, stopping 3 units short of its right end
    // so they don't touch the rounded corner.
    for (qreal x = motor.left() + 5; x < motor.right() - 3; x += 4)
        p.drawLine(QPointF(x, motor.top() + 2), QPointF(x, motor.bottom() - 2));
    p.setPen(QPen(outline, 1.0));
    const QRectF endCap(286, 103, 8, 26);
    p.setBrush(metal(endCap, QColor(70, 112, 160), true));
    p.drawRoundedRect(endCap, 3, 3);
    const QRectF box(304, 91, 18, 8);
    p.setBrush(metal(box, QColor(64, 108, 156), true));
    p.drawRect(box);

    // Shaft coupling.
    const QRectF coupling(336, 110, 8, 12);
    p.setBrush(metal(coupling, QColor(170, 176, 184), true));
    p.drawRect(coupling);

    // Volute casing with the discharge going up, and the suction eye.
    const QPointF v(360, 115);
    const qreal vr = 17;
    const QRectF nozzle(366, 76, 11, 30);
    p.setBrush(metal(nozzle, QColor(160, 166, 174), false));
    p.drawRect(nozzle);
    const QRectF nozzleFlange(363, 72, 17, 5);
    p.setBrush(metal(nozzleFlange, QColor(170, 176, 184), false));
    p.drawRect(nozzleFlange);
    const QRectF pumpFoot(348, 130, 24, 12);
    p.setBrush(QColor(110, 118, 128));
    p.drawRect(pumpFoot);
    QRadialGradient casing(v - QPointF(6, 7), vr * 1.6);
    casing.setColorAt(0.0, QColor(236, 238, 242));
    casing.setColorAt(0.5, QColor(160, 166, 174));
    casing.setColorAt(1.0, QColor(84, 90, 98));
    p.setBrush(casing);
    p.drawEllipse(v, vr, vr);
    QRadialGradient eye(v + QPointF(1, 1), 7);
    eye.setColorAt(0.0, QColor(40, 44, 50));
    eye.setColorAt(1.0, QColor(110, 116, 124));
    p.setBrush(eye);
    p.drawEllipse(v, 6.5, 6.5);
    // Direction of rotation.
    p.setPen(QPen(QColor(200, 40, 30), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF arc(v.x() - 11, v.y() - 11, 22, 22);
    // drawArc takes angles in sixteenths of a degree, counter-clockwise from three o'clock. This
    // arc starts at 200° and sweeps 120° clockwise, ending at 80°.
    p.drawArc(arc, 200 * 16, -120 * 16);
    // The arrowhead sits at the arc's end angle, 80°. The sine is negated because Qt's y grows
    // downward. With v = (360, 115) and radius 11, the tip is about (361.9, 104.2), just above the
    // eye.
    const double end = (200.0 - 120.0) * std::numbers::pi / 180.0;
    const QPointF tip = v + QPointF(std::cos(end) * 11, -std::sin(end) * 11);
    QPainterPath head;
    head.moveTo(tip + QPointF(3.5, 1.5));
    head.lineTo(tip + QPointF(-2.5, 2.5));
    head.lineTo(tip + QPointF(0.5, -3.5));
    head.closeSubpath();
    p.fillPath(head, QColor(200, 40, 30));
    p.restore();

    // The caption goes through QCoreApplication::translate in the "Stand" context, so an installed
    // translation can replace the Russian source text. Every caption on the stand is drawn this
    // way.
    Engraved(p, QRect(286, 150, 92, 14), Qt::AlignCenter, QCoreApplication::translate("Stand", "центробежный"),
             Font(Face::SansCondensed, 11), Ink, EngraveEdge);
}

// Paints the pump panel: title, frequency caption and display at its starting reading, up/down
// keys, the pump drawing, a lit mains lamp, and the start and stop keys with their glyphs and
// captions.
void PaintPump(QPainter& p)
{
    const QRect r = PumpPanel;
    Panel(p, r, PanelGrey);
    Engraved(p, QRect(r.left() + 18, r.top() + 6, 90, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QCoreApplication::translate("Stand", "Насос"), Font(Face::Sans, 13, true), TitleInk, EngraveEdge);
    Engraved(p, QRect(FrequencyDisplay.left() - 4, FrequencyDisplay.top() - 17, FrequencyDisplay.width() + 8, 14),
             Qt::AlignCenter, QCoreApplication::translate("Stand", "Частота"), Font(Face::SansCondensed, 12), Ink,
             EngraveEdge);
    // StartReadings is a default-constructed StandReadings. Every display on the stand shows those
    // defaults, not any reading from the model.
    PaintSettingDisplay(p, SettingDisplay::Frequency, StartReadings.Frequency);
    ArrowKey(p, PumpUpKey, true);
    ArrowKey(p, PumpDownKey, false);
    PaintPumpPicture(p);

    // Mains lamp, lit.
    const QPointF lamp(197, 191);
    // The lamp is a grey bezel of radius 7.5 with a green radial glow of radius 5.5 inside it. The
    // glow's centre is offset up-left so the lamp looks lit from above.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 64, 70), 1.0));
    p.setBrush(QColor(150, 156, 164));
    p.drawEllipse(lamp, 7.5, 7.5);
    QRadialGradient glow(lamp - QPointF(1.5, 2), 7);
    glow.setColorAt(0.0, QColor(230, 255, 200));
    glow.setColorAt(0.4, QColor(120, 230, 90));
    glow.setColorAt(1.0, QColor(30, 120, 30));
    p.setBrush(glow);
    p.setPen(Qt::NoPen);
    p.drawEllipse(lamp, 5.5, 5.5);
    p.restore();
    Engraved(p, QRect(208, 184, 50, 14), Qt::AlignLeft | Qt::AlignVCenter, QCoreApplication::translate("Stand", "Сеть"),
             Font(Face::SansCondensed, 12), Ink, EngraveEdge);

    // The keys are drawn first; the white play triangle and stop square are painted over their
    // centres afterwards, so this order must be kept.
    RoundKey(p, StartKey, QColor(40, 160, 64));
    RoundKey(p, StopKey, QColor(200, 40, 34));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF s = QRectF(StartKey).center();
    QPainterPath play;
    play.moveTo(s + QPointF(-3.5, -6));
    play.lineTo(s + QPointF(6.5, 0));
    play.lineTo(s + QPointF(-3.5, 6));
    play.closeSubpath();
    p.fillPath(play, QColor(255, 255, 255, 215));
    const QPointF t = QRectF(StopKey).center();
    p.fillRect(QRectF(t.x() - 5, t.y() - 5, 10, 10), QColor(255, 255, 255, 215));
    p.restore();
    const QFont keyFont = Font(Face::Sans, 11, true);
    Engraved(p, QRect(StartKey.left() - 10, StartKey.bottom() + 6, StartKey.width() + 20, 14), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "ПУСК"), keyFont, QColor(20, 100, 40), EngraveEdge);
    Engraved(p, QRect(StopKey.left() - 10, StopKey.bottom() + 6, StopKey.width() + 20, 14), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "СТОП"), keyFont, QColor(150, 24, 20), EngraveEdge);
}

// Paints the flow meter body, its captions, an empty recessed reading window, and the rotameter at
// its starting share. The two fittings go 3 units above and below the rotameter tube. Each fitting
// starts at FeedX − 10.5 and is 22 wide, so it is centred on FeedX + 0.5. That is the same centre
// line PaintFeedLine gives the vertical pipes, so the pipe appears to run through the meter.
void PaintFlowMeter(QPainter& p)
{
    const QRect r = FlowMeterBody;
    Panel(p, r, QColor(200, 208, 216), false);
    Engraved(p, QRect(r.left(), r.top() + 5, r.width(), 16), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "Расходомер"), Font(Face::SansCondensed, 12, true), TitleInk,
             EngraveEdge);
    Engraved(p, QRect(FlowReading.left() - 6, FlowReading.top() - 17, FlowReading.width() + 12, 14), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "Q, л/ч"), Font(Face::SansCondensed, 12), Ink, EngraveEdge);
    // The reading itself is written over this window by the program.
    Recess(p, FlowReading, QColor(196, 206, 182), 2);

    PaintRotameter(p, StartReadings.FlowShare);
    const QRectF tube = RotameterTube;
    for (qreal y : {tube.top() - 3, tube.bottom() + 3}) {
        const QRectF fitting(FeedX - 10.5, y - 3, 22, 6);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(fitting.topLeft(), fitting.topRight());
        g.setColorAt(0.0, QColor(100, 108, 116));
        g.setColorAt(0.3, QColor(230, 234, 238));
        g.setColorAt(1.0, QColor(70, 76, 84));
        p.setBrush(g);
        p.setPen(QPen(QColor(48, 52, 58), 1.0));
        p.drawRoundedRect(fitting, 1.5, 1.5);
        p.restore();
    }
}

// Same pattern as the pump panel: panel, title, one caption above each display, the two displays
// at their starting readings, and an up/down key pair for each.
void PaintParticlePanel(QPainter& p)
{
    const QRect r = ParticlePanel;
    Panel(p, r, PanelGrey);
    Engraved(p, QRect(r.left(), r.top() + 6, r.width(), 18), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "Твёрдые частицы"), Font(Face::Sans, 13, true), TitleInk,
             EngraveEdge);
    const QFont caption = Font(Face::SansCondensed, 12);
    Engraved(p, QRect(DensityDisplay.left(), DensityDisplay.top() - 17, DensityDisplay.width(), 14), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "Плотность"), caption, Ink, EngraveEdge);
    Engraved(p, QRect(DiameterDisplay.left(), DiameterDisplay.top() - 17, DiameterDisplay.width(), 14), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "Диаметр"), caption, Ink, EngraveEdge);
    PaintSettingDisplay(p, SettingDisplay::ParticleDensity, StartReadings.ParticleDensity);
    PaintSettingDisplay(p, SettingDisplay::Diameter, StartReadings.Diameter);
    ArrowKey(p, DensityUpKey, true);
    ArrowKey(p, DensityDownKey, false);
    ArrowKey(p, DiameterUpKey, true);
    ArrowKey(p, DiameterDownKey, false);
}

// A brass name plate: drop shadow, diagonal brass gradient, outer and inner borders, three
// engraved lines of title text, and a screw in each corner.
void PaintNamePlate(QPainter& p)
{
    const QRect r = NamePlate;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    DropShadow(p, QRectF(r), 3, 3);
    QLinearGradient metal(r.topLeft(), r.bottomRight());
    metal.setColorAt(0.0, QColor(232, 226, 204));
    metal.setColorAt(0.5, QColor(204, 192, 156));
    metal.setColorAt(1.0, QColor(176, 162, 122));
    p.setBrush(metal);
    p.setPen(QPen(QColor(110, 96, 60), 1.0));
    // The half-unit inset puts the one-unit antialiased pen on pixel centres, so the outline stays
    // crisp instead of smearing over two pixels.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(QPen(QColor(110, 96, 60, 160), 1.0));
    p.drawRoundedRect(QRectF(r).adjusted(4.5, 4.5, -4.5, -4.5), 2, 2);
    p.restore();
    const QColor ink(70, 52, 20), edge(255, 248, 224, 170);
    Engraved(p, QRect(r.left(), r.top() + 9, r.width(), 14), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "ЛАБОРАТОРНЫЙ СТЕНД"), Font(Face::SansCondensed, 11, true), ink,
             edge);
    Engraved(p, QRect(r.left(), r.top() + 24, r.width(), 20), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "Гравитационное осаждение"), Font(Face::Serif, 18, true), ink, edge);
    Engraved(p, QRect(r.left(), r.top() + 45, r.width(), 16), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "твёрдых частиц из потока жидкости"), Font(Face::Serif, 14), ink,
             edge);
    // QRect::right() is left + width − 1. So right − 9.5 and left + 10.5 both sit 10.5 units in
    // from the plate's outer edges, and the four screws are placed symmetrically.
    for (QPointF s : {QPointF(r.left() + 10.5, r.top() + 10.5), QPointF(r.right() - 9.5, r.top() + 10.5),
                      QPointF(r.left() + 10.5, r.bottom() - 9.5), QPointF(r.right() - 9.5, r.bottom() - 9.5)})
        Screw(p, s, 2.6, 45);
}

// Draws a keyboard in miniature: three rows of 15, 14 and 14 keys, shifted right by 0, 4 and 7
// units, then a bottom row of three wide keys. The long key spans eight keys and seven 2.2-unit
// gaps plus 16 more: 120 + 15.4 + 16 = 151.4 units.
void PaintKeyboard(QPainter& p)
{
    const QRect r = Keyboard;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    DropShadow(p, QRectF(r), 4, 3);
    QLinearGradient body(r.topLeft(), r.bottomLeft());
    body.setColorAt(0.0, QColor(74, 80, 88));
    body.setColorAt(1.0, QColor(36, 40, 46));
    p.setBrush(body);
    p.setPen(QPen(QColor(20, 22, 26), 1.0));
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

    // The pitch of 17.2 is the 15-unit key plus a 2.2-unit gap; rows step 8.2 units for
    // 7-unit-high keys.
    const qreal left = r.left() + 5, top = r.top() + 4;
    const qreal pitch = 17.2, keyW = 15, keyH = 7, rowPitch = 8.2;
    auto key = [&](qreal x, qreal y, qreal w) {
        const QRectF k(x, y, w, keyH);
        QLinearGradient cap(k.topLeft(), k.bottomLeft());
        cap.setColorAt(0.0, QColor(236, 238, 240));
        cap.setColorAt(1.0, QColor(176, 182, 188));
        p.setBrush(cap);
        p.setPen(QPen(QColor(30, 32, 36), 0.8));
        p.drawRoundedRect(k, 1.5, 1.5);
    };
    const qreal rowShift[] = {0, 4, 7};
    const int rowKeys[] = {15, 14, 14};
    for (int row = 0; row < 3; ++row) {
        const qreal y = top + row * rowPitch;
        for (int i = 0; i < rowKeys[row]; ++i)
            key(left + rowShift[row] + i * pitch, y, keyW);
    }
    const qreal y = top + 3 * rowPitch;
    key(left, y, keyW * 2 + 2);
    key(left + 3 * pitch, y, keyW * 8 + 7 * 2.2 + 16);
    key(left + 13 * pitch, y, keyW * 2 + 2.2);
    p.restore();
}

// Paints the console panel, then a monitor with its stand, bezel, screen, power lamp and label,
// then the keyboard and the button panel.
void PaintConsole(QPainter& p)
{
    Panel(p, Console, QColor(200, 206, 212));

    // Monitor: dark bezel around the screen the chart covers.
    const QRect bezel = MonitorBezel;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The neck begins one unit below the bezel and is 17 high. The foot starts 16 units lower, so
    // it overlaps the neck's last row. The foot is drawn after the neck and covers that seam. The
    // bezel is drawn later, over the top of the stand.
    const QRectF neck(590, bezel.bottom() + 1, 34, 17), foot(560, bezel.bottom() + 17, 94, 10);
    QLinearGradient standFill(neck.topLeft(), neck.topRight());
    standFill.setColorAt(0.0, QColor(30, 33, 38));
    standFill.setColorAt(0.4, QColor(92, 98, 108));
    standFill.setColorAt(1.0, QColor(24, 26, 30));
    p.setBrush(standFill);
    p.setPen(QPen(QColor(16, 18, 20), 1.0));
    p.drawRect(neck);
    QLinearGradient footFill(foot.topLeft(), foot.bottomLeft());
    footFill.setColorAt(0.0, QColor(96, 102, 112));
    footFill.setColorAt(1.0, QColor(28, 30, 34));
    p.setBrush(footFill);
    p.drawRoundedRect(foot, 4, 4);

    DropShadow(p, QRectF(bezel), 8, 5);
    QLinearGradient shell(bezel.topLeft(), bezel.bottomLeft());
    shell.setColorAt(0.0, QColor(70, 75, 82));
    shell.setColorAt(0.08, QColor(48, 52, 58));
    shell.setColorAt(1.0, QColor(22, 24, 28));
    p.setBrush(shell);
    p.setPen(QPen(QColor(12, 13, 15), 1.0));
    p.drawRoundedRect(QRectF(bezel).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(QPen(QColor(255, 255, 255, 50), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(bezel).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
    p.restore();

    // The recess is drawn before the fill, and the fill only covers ChartArea itself. Whatever
    // border Recess paints outside that rectangle stays visible.
    Recess(p, ChartArea, QColor(16, 24, 34), 2);
    p.save();
    QLinearGradient screen(ChartArea.topLeft(), ChartArea.bottomRight());
    screen.setColorAt(0.0, QColor(34, 50, 66));
    screen.setColorAt(0.5, QColor(18, 28, 40));
    screen.setColorAt(1.0, QColor(10, 16, 24));
    p.fillRect(ChartArea, screen);
    p.restore();

    // Chin: maker's strip and power lamp.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF led(bezel.right() - 16, bezel.bottom() - 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 255, 140, 90));
    p.drawEllipse(led, 3.5, 3.5);
    p.setBrush(QColor(120, 255, 150));
    p.drawEllipse(led, 2, 2);
    p.restore();
    Engraved(p, QRect(bezel.left(), bezel.bottom() - 13, bezel.width(), 12), Qt::AlignCenter,
             QCoreApplication::translate("Stand", "ЭВМ"), Font(Face::SansCondensed, 10, true), QColor(150, 156, 164),
             QColor(0, 0, 0, 120));

    PaintKeyboard(p);
    Panel(p, ButtonPanel, QColor(222, 226, 230), false);
}

// Paints the settling tube: saddles, the glass rows above and below the window, the chamber
// picture inside the window, and the end flanges. Later steps paint over earlier ones, so the
// saddles must come first to sit behind the glass.
void PaintTube(QPainter& p, const QImage& scene)
{
    const QRect tube = ChamberTube;
    // The glass is 4 units shorter than the tube at top and bottom, and exactly as wide as the
    // chamber window. The flanges fill the rest of the tube's width on either side.
    const QRect glass(ChamberWindow.left(), tube.top() + 4, ChamberWindow.width(), tube.height() - 8);
    const QRect leftFlange(tube.left(), tube.top(), ChamberWindow.left() - tube.left(), tube.height());
    const QRect rightFlange(ChamberWindow.right() + 1, tube.top(), tube.right() - ChamberWindow.right(), tube.height());

    // Saddles under the tube.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int x : {380, 600}) {
        QPainterPath saddle;
        saddle.moveTo(x - 14, glass.bottom() - 6);
        saddle.lineTo(x + 14, glass.bottom() - 6);
        saddle.lineTo(x + 20, StandSize.height() - 5);
        saddle.lineTo(x - 20, StandSize.height() - 5);
        saddle.closeSubpath();
        p.fillPath(saddle, QColor(36, 42, 50));
    }
    p.restore();

    // The glass wall above and below the liquid: s runs from -1 at the top
    // rim to 1 at the bottom rim; the window shows the inside between.
    const double centre = glass.top() + glass.height() / 2.0, half = glass.height() / 2.0;
    const QColor tint(176, 210, 228), deep(104, 146, 172), rim(36, 54, 70);
    for (int y = glass.top(); y <= glass.bottom(); ++y) {
        // Rows inside the window are skipped because the chamber picture drawn below covers them
        // completely.
        if (y >= ChamberWindow.top() && y <= ChamberWindow.bottom())
            continue;
        // s is the row's centre relative to the glass centre, scaled so the rims are near ±1. Once
        // |s| passes 0.72 the tint darkens, reaching a 0.7 mix toward the deep colour at the rim.
        // The shine term adds two narrow Gaussian highlights: a strong one peaking at s = −0.84 (a
        // row there mixes 0.9 toward white) and a weaker one at s = 0.9.
        const double s = (y + 0.5 - centre) / half, edge = std::abs(s);
        QColor c = Mix(tint, deep, std::clamp((edge - 0.72) / 0.28, 0.0, 1.0) * 0.7);
        const double shine =
            0.9 * std::exp(-std::pow((s + 0.84) / 0.055, 2)) + 0.45 * std::exp(-std::pow((s - 0.9) / 0.035, 2));
        c = Mix(c, Qt::white, std::min(1.0, shine));
        // The outermost glass rows get the rim colour outright. The rows just outside the window
        // get half of it, giving a soft edge around the chamber picture.
        if (y == glass.top() || y == glass.bottom())
            c = rim;
        else if (y == ChamberWindow.top() - 1 || y == ChamberWindow.bottom() + 1)
            c = Mix(c, rim, 0.5);
        p.fillRect(QRect(glass.left(), y, glass.width(), 1), c);
    }

    // The chamber as the first frame will show it; on a finer picture each of
    // its pixels a block, as the page enlarges the frames drawn over it.
    p.drawImage(ChamberWindow.topLeft(), PresentBand(scene));

    // End flanges with their bolts.
    for (const QRect& f : {leftFlange, rightFlange}) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(f.topLeft(), f.topRight());
        g.setColorAt(0.0, QColor(96, 104, 114));
        g.setColorAt(0.3, QColor(226, 230, 236));
        g.setColorAt(0.7, QColor(150, 158, 168));
        g.setColorAt(1.0, QColor(70, 76, 86));
        p.setBrush(g);
        p.setPen(QPen(QColor(34, 38, 44), 1.0));
        p.drawRoundedRect(QRectF(f).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        p.restore();
        const qreal bx = f.left() + f.width() / 2.0;
        // Bolts are only drawn on flanges at least 12 units wide. A narrower flange gets just its
        // shaded body.
        if (f.width() >= 12)
            for (qreal by : {f.top() + 8.0, f.bottom() - 7.0})
                Screw(p, {bx, by}, 3.4, 30);
    }
}

// The feed line runs down from the selector, through the flow meter, bends, and runs right into
// the tube at FeedY. All pipes use centre x FeedX + 0.5 so a one-unit-aligned pipe sits on pixel
// centres. Pipes are drawn before flanges so the flanges cover the joints.
void PaintFeedLine(QPainter& p)
{
    const qreal d = FeedWidth;
    // The vertical run stops FeedBend above FeedY. The bend is centred FeedBend to the right of
    // the pipe at that height, and the horizontal run starts FeedBend right of the pipe. This way
    // the bend's two ends meet both straight runs.
    const int bendTop = FeedY - FeedBend;
    Pipe(p, {FeedX + 0.5, SelectorPanel.bottom() + 1.0}, {FeedX + 0.5, FlowMeterBody.top() + 0.0}, d);
    Pipe(p, {FeedX + 0.5, FlowMeterBody.bottom() + 1.0}, {FeedX + 0.5, bendTop + 0.0}, d);
    PipeBend(p, {FeedX + 0.5 + FeedBend, bendTop + 0.0}, FeedBend, d, 180);
    Pipe(p, {FeedX + 0.5 + FeedBend, FeedY + 0.0}, {ChamberTube.left() + 0.0, FeedY + 0.0}, d);
    Flange(p, {FeedX + 0.5, SelectorPanel.bottom() + 4.0}, d, true);
    Flange(p, {FeedX + 0.5, FlowMeterBody.top() - 3.0}, d, true);
    Flange(p, {FeedX + 0.5, FlowMeterBody.bottom() + 4.0}, d, true);
    Flange(p, {ChamberTube.left() - 3.0, FeedY + 0.0}, d, false);

    // Which way the liquid goes.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF a(170, FeedY);
    QPainterPath arrow;
    arrow.moveTo(a + QPointF(9, 0));
    arrow.lineTo(a + QPointF(-3, -4.5));
    arrow.lineTo(a + QPointF(-3, 4.5));
    arrow.closeSubpath();
    p.fillPath(arrow, QColor(30, 70, 130));
    p.restore();
}

void PaintTubeCaptions(QPainter& p)
{
    const QFont font = Font(Face::Sans, 11, true);
    auto toWindow = [](int x) { return ChamberWindow.left() + x * ChamberWindow.width() / double(BandWidth); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 1; k <= 3; ++k) {
        const qreal l = toWindow(kvarnel::Hoppers[k].Left), r = toWindow(kvarnel::Hoppers[k].Right);
        const qreal y = ChamberTube.top() - 8;
        p.setPen(QPen(QColor(226, 234, 242, 150), 1.0));
        p.drawLine(QPointF(l + 2, y), QPointF(r - 2, y));
        p.drawLine(QPointF(l + 2, y), QPointF(l + 2, y + 4));
        p.drawLine(QPointF(r - 2, y), QPointF(r - 2, y + 4));
        // The name box spans the hopper's mapped width, rounded to whole units, and sits 24 units
        // above the tube top, just above the bracket line at 8 units.
        const QRect box(qRound(l), ChamberTube.top() - 24, qRound(r - l), 14);
        p.setFont(font);
        p.setPen(QColor(0, 0, 0, 110));
        const QString name = QCoreApplication::translate("Stand", kvarnel::ZoneNames(k).russianName);
        p.drawText(box.translated(1, 1), Qt::AlignCenter, name);
        p.setPen(WallText);
        p.drawText(box, Qt::AlignCenter, name);
    }
    // The title box ends 4 units left of the tube and is right-aligned, so the text finishes close
    // to the tube whatever its length in the active language.
    const QRect title(120, ChamberTube.top() - 24, ChamberTube.left() - 124, 14);
    p.setFont(Font(Face::Sans, 12, true));
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(title.translated(1, 1), Qt::AlignRight | Qt::AlignVCenter,
               QCoreApplication::translate("Stand", "Камера осаждения"));
    p.setPen(WallText);
    p.drawText(title, Qt::AlignRight | Qt::AlignVCenter, QCoreApplication::translate("Stand", "Камера осаждения"));
    p.restore();
}

} // namespace

// One stand unit becomes scale × scale device pixels; with scale 2 the image is twice StandSize in
// each direction. Each step paints over the earlier ones. The tube comes last, with `scene`
// reduced into its window, so pass the scene as the first frame should show it.
QImage PaintStand(const QImage& scene, int scale)
{
    // Painted in stand coordinates whatever the scale: the painter maps them
    // onto the finer grid, so lines, shapes and letters are drawn at its
    // resolution, not enlarged.
    QImage img(StandSize * scale, QImage::Format_RGB32);
    img.setDevicePixelRatio(scale);
    // PaintWall runs before `p` exists. In its scaled branch it opens its own painter on img, and
    // an image can have only one active painter at a time.
    PaintWall(img);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    PaintFrame(p);
    PaintBanner(p);
    PaintFeedLine(p);
    PaintSelector(p, StartReadings);
    PaintPump(p);
    PaintFlowMeter(p);
    PaintParticlePanel(p);
    PaintNamePlate(p);
    PaintConsole(p);
    PaintTubeCaptions(p);
    PaintTube(p, scene);
    return img;
}

} // namespace artgen
