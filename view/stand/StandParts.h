// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parts of the stand picture that show the stand's settings: the liquid
// selector with its data plate, and the displays of the pump and of the
// particles. The picture generator paints them once with the start settings;
// the window paints them again over the picture when a setting changes.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

namespace artgen {

inline const QColor PanelGrey(214, 219, 224);
inline const QColor Ink(28, 40, 56);
inline const QColor TitleInk(22, 52, 92);
inline const QColor EngraveEdge(255, 255, 255, 170);
inline const QColor LedRed(255, 78, 46);
inline const QColor LedGreen(92, 236, 128);

/// A two-way switch of the laboratory: its caption and its two positions.
struct LabSwitch {
    QString Caption; ///< "Поток"
    QString Left;    ///< "стенд"
    QString Right;   ///< "идеальный"
    bool RightChosen = false;
};

/// What the selector and the displays show, as text; the defaults are the
/// start settings that the stand picture shows.
struct StandReadings {
    int LiquidPosition = 0;                            ///< knob: 0 water, 1 oil, 2 glycerin
    QString LiquidDensity = QStringLiteral("1000");    ///< kg/m³
    QString LiquidViscosity = QStringLiteral("0,001"); ///< Pa·s
    QString Frequency = QStringLiteral("50,0");        ///< Hz
    QString ParticleDensity = QStringLiteral("1300");  ///< kg/m³
    QString Diameter = QStringLiteral("1,12");         ///< mm
    /// The flow meter's float: the flow as a share of the largest (1 at 50 Hz).
    double FlowShare = 1.0;
    /// Laboratory only: the switch panel over the name plate, when set.
    bool Switches = false;
    LabSwitch FlowSwitch;
    LabSwitch DragSwitch;
};

enum class SettingDisplay { Frequency, ParticleDensity, Diameter };

/// The liquid selector panel: title, the liquids' names, the knob pointing
/// at the chosen one, and the chosen liquid's density and viscosity.
void PaintSelector(QPainter& p, const StandReadings& readings);

/// One of the LED displays with its recess, showing `value`.
void PaintSettingDisplay(QPainter& p, SettingDisplay display, const QString& value);

/// The flow meter's glass tube with its scale and the float at the height
/// the flow share gives (1: the largest flow).
void PaintRotameter(QPainter& p, double flowShare);

/// The laboratory's panel with the flow and drag switches.
void PaintLabSwitches(QPainter& p, const LabSwitch& flow, const LabSwitch& drag);

/// Paints the selector, the three displays, the flow meter's float and, in
/// the laboratory, the switch panel again over a finished stand
/// picture, each only where it covers the picture opaquely, so the result
/// depends on the readings alone: with the defaults the picture is unchanged
/// to the bit.
void PaintReadings(QImage& stand, const StandReadings& readings);

/// Where PaintReadings may change a picture, part by part. Each part shows
/// its own readings alone, and the parts do not overlap, so a picture can be
/// put together from parts painted for different readings.
struct ReadingAreas {
    QRect Selector;        ///< the liquid: knob, density and viscosity
    QRect Frequency;       ///< the pump's display
    QRect ParticleDensity; ///< the particles' density display
    QRect Diameter;        ///< the largest diameter's display
    QRect Rotameter;       ///< the flow meter's float, inside its glass
    QRect Switches;        ///< laboratory only: the flow and drag switches
};
ReadingAreas ReadingsAreas();

/// A number written with a decimal comma, as StandReadings hold them, with
/// the decimal mark of the stand's language instead.
QString WithDecimalMark(QString number);

/// A liquid's name as the selector shows it (position 0..2).
QString LiquidName(int position);

/// Where a click turns the knob: a square on the knob, clear of the names.
QRect KnobKey();
/// Where a liquid's name is written on the selector (position 0..2).
QRect LiquidNameKey(int position);

} // namespace artgen
