// SPDX-License-Identifier: GPL-3.0-or-later
#include "Controls.h"

#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>

namespace kvarnel::platform {

namespace {

// Parented to the button it filters, so it is deleted along with that button.
class EnterPress : public QObject {
public:
    explicit EnterPress(QAbstractButton* button) : QObject(button) {}

protected:
    // Plain Enter or keypad Enter is swallowed even when the button is disabled or the key
    // auto-repeats, so it never reaches the button or its parents; only a fresh press on an
    // enabled button clicks it. Any other modifier, such as Shift+Enter, lets the key through.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // The watched object is the button, because PressOnEnter installs this filter only on a
        // QAbstractButton.
        auto* button = static_cast<QAbstractButton*>(watched);
        if (!key->isAutoRepeat() && button->isEnabled())
            button->animateClick();
        return true;
    }
};

} // namespace

void PressOnEnter(QAbstractButton* button) { button->installEventFilter(new EnterPress(button)); }

// The flag is read on the top-level window, the same attribute that ShowKeyboardCues sets.
bool KeyboardCuesShown(const QWidget* widget) { return widget->window()->testAttribute(Qt::WA_KeyboardFocusChange); }

void ShowKeyboardCues(QWidget* window)
{
    if (window->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    // Only the focused widget is repainted, since it is the one whose focus frame now appears.
    if (QWidget* focused = window->focusWidget())
        focused->update();
}

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent)
{
    // From the keyboard only: a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // Set here as well, because changeEvent runs only on a later change of the enabled state.
    setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    PressOnEnter(this);
}

void TSpeedButton::paintEvent(QPaintEvent*)
{
    // No face: the key painted beneath shows through. Only a frame, raised
    // while hovered and sunken while held down, and the focus frame.
    const bool down = isDown();
    const bool focusFrame = isEnabled() && hasFocus() && KeyboardCuesShown(this);
    if (!isEnabled() || (!down && !hovered_ && !focusFrame) || width() < 2 || height() < 2)
        return;
    QPainter painter(this);
    if (focusFrame) {
        // Two pixels in the highlight colour with a dark line inside, so it
        // shows on light and dark keys alike.
        const QRect r = rect();
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
        // A 2-pixel pen centred on a rectangle inset by one pixel covers the outermost two pixels
        // of the button.
        painter.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Shadow), 1, Qt::DotLine));
        painter.drawRect(r.adjusted(2, 2, -3, -3));
        // With focus alone, the raised or sunken frame is not drawn.
        if (!down && !hovered_)
            return;
    }
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const int r = width() - 1, b = height() - 1;
    // Light top and left with dark right and bottom looks raised; the colours are swapped while
    // the button is held down, so it looks sunken.
    painter.setPen(down ? dark : light);
    painter.drawLine(0, 0, r - 1, 0);
    painter.drawLine(0, 0, 0, b - 1);
    painter.setPen(down ? light : dark);
    painter.drawLine(r, 0, r, b);
    painter.drawLine(0, b, r, b);
}

void TSpeedButton::focusInEvent(QFocusEvent* e)
{
    // Repaints so that the focus frame is drawn; focusOutEvent repaints to erase it.
    update();
    QAbstractButton::focusInEvent(e);
}

void TSpeedButton::focusOutEvent(QFocusEvent* e)
{
    update();
    QAbstractButton::focusOutEvent(e);
}

void TSpeedButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange) {
        // While unavailable, clicks go to whatever lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        // Hover is worked out from the cursor position rather than waiting for an enter event,
        // since the cursor may already be over the button when it changes state.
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
    // When OnTimer is empty, ticks do nothing.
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
