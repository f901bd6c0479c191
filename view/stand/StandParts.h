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

/// What the selector and the displays show, as text; the defaults are the
/// start settings that the stand picture shows.
struct StandReadings {
    int LiquidPosition = 0;                            ///< knob: 0 water, 1 oil, 2 glycerin
    QString LiquidDensity = QStringLiteral("1000");    ///< kg/m³
    QString LiquidViscosity = QStringLiteral("0,001"); ///< Pa·s
    QString Frequency = QStringLiteral("50,0");        ///< Hz
    QString ParticleDensity = QStringLiteral("1300");  ///< kg/m³
    QString Diameter = QStringLiteral("1,12");         ///< mm
};

enum class SettingDisplay { Frequency, ParticleDensity, Diameter };

/// The liquid selector panel: title, the liquids' names, the knob pointing
/// at the chosen one, and the chosen liquid's density and viscosity.
void PaintSelector(QPainter& p, const StandReadings& readings);

/// One of the LED displays with its recess, showing `value`.
void PaintSettingDisplay(QPainter& p, SettingDisplay display, const QString& value);

/// Paints the selector and the three displays again over a finished stand
/// picture, each only where it covers the picture opaquely, so the result
/// depends on the readings alone: with the defaults the picture is unchanged
/// to the bit.
void PaintReadings(QImage& stand, const StandReadings& readings);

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
