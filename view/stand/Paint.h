// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drawing pieces shared by the pictures: panels, keys, displays, pipes and
// lettering, all deterministic.
#include "Fonts.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

#include <cstdint>

namespace artgen {

/// Small linear congruential generator: the same texture on every run.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    /// Uniform in [0, 1).
    double Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) / 16777216.0;
    }

private:
    std::uint32_t state_;
};

using Face = kvarnel::platform::Typeface;

/// A font of the given face and pixel height, drawn from the face's own
/// files (DejaVu and Liberation).
QFont Font(Face face, int pixelHeight, bool bold = false);

/// Fails (returns a message) when a face's files cannot be loaded, since a
/// substituted font would change every picture.
QString CheckFonts();

/// Soft shadow under a raised rectangle.
void DropShadow(QPainter& p, const QRectF& r, qreal radius, int depth = 4);

/// A raised instrument panel with bevel, gentle top-lit gradient and screws.
void Panel(QPainter& p, const QRect& r, QColor base, bool screws = true);

/// A recess cut into a panel (dark top-left edge, light bottom-right edge);
/// `inner` is filled with `fill`, the bevel lies outside it.
void Recess(QPainter& p, const QRect& inner, QColor fill, int bevel = 2);

/// A slotted screw head.
void Screw(QPainter& p, QPointF centre, qreal radius, qreal slotAngle);

/// A square push key filling exactly `r`, with an up or down arrow.
void ArrowKey(QPainter& p, const QRect& r, bool up);

/// A round push key inscribed in exactly `r`, with a metal bezel around it.
void RoundKey(QPainter& p, const QRect& r, QColor cap);

/// An LED display whose glass fills `r`: the value in bright segments with
/// the unlit segments faintly behind, and a small unit line at the bottom.
void LedDisplay(QPainter& p, const QRect& r, const QString& value, const QString& ghost, const QString& unit,
                QColor lit);

/// The glass of an LED display alone, every pixel of `r` painted over: what
/// changes when the display shows another value.
void LedGlass(QPainter& p, const QRect& r, const QString& value, const QString& ghost, const QString& unit, QColor lit);

/// Text in a rectangle with an engraved look (light edge under dark ink).
void Engraved(QPainter& p, const QRect& r, int flags, const QString& text, const QFont& font, QColor ink, QColor edge);

/// A straight pipe from a to b (horizontal or vertical) with round shading.
void Pipe(QPainter& p, QPointF a, QPointF b, qreal diameter);

/// A quarter bend of a pipe: centre of the bend, centre-line radius, and the
/// start angle of the quarter in degrees (counter-clockwise, Qt convention).
void PipeBend(QPainter& p, QPointF centre, qreal radius, qreal diameter, qreal startAngle);

/// A pipe flange across the pipe at `at`; `vertical` is the pipe's run.
void Flange(QPainter& p, QPointF at, qreal diameter, bool vertical);

QColor Mix(QColor a, QColor b, qreal t);

} // namespace artgen
