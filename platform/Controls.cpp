// SPDX-License-Identifier: GPL-3.0-or-later
#include "Controls.h"

#include <QCursor>
#include <QEnterEvent>
#include <QPainter>

namespace kvarnel::platform {

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
}

void TSpeedButton::paintEvent(QPaintEvent*)
{
    // No face: the key painted beneath shows through. Only a frame, raised
    // while hovered and sunken while held down.
    const bool down = isDown();
    if (!isEnabled() || (!down && !hovered_) || width() < 2 || height() < 2)
        return;
    QPainter painter(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const int r = width() - 1, b = height() - 1;
    painter.setPen(down ? dark : light);
    painter.drawLine(0, 0, r - 1, 0);
    painter.drawLine(0, 0, 0, b - 1);
    painter.setPen(down ? light : dark);
    painter.drawLine(r, 0, r, b);
    painter.drawLine(0, b, r, b);
}

void TSpeedButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange) {
        // While unavailable, clicks go to whatever lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        hovered_ = isEnabled() && rect().contains(mapFromGlobal(QCursor::pos()));
        update();
    }
    QAbstractButton::changeEvent(e);
}

void TSpeedButton::enterEvent(QEnterEvent* e)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void TSpeedButton::leaveEvent(QEvent* e)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

TTimer::TTimer(QObject* parent) : QObject(parent)
{
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer();
    });
}

void TTimer::SetInterval(int ms) { timer_.setInterval(ms); }

void TTimer::SetEnabled(bool enabled)
{
    if (!enabled)
        timer_.stop();
    else if (!timer_.isActive()) // QTimer::start would restart the interval
        timer_.start();
}

bool TTimer::Enabled() const { return timer_.isActive(); }

} // namespace kvarnel::platform
