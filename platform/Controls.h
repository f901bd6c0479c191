// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Widgets in the shape the main window relies on.
#include <QAbstractButton>
#include <QObject>
#include <QTimer>

#include <functional>

namespace kvarnel::platform {

/// A flat, see-through key laid over a key painted on the stand: no face of
/// its own, a frame only while the mouse is over it or holds it down. While
/// unavailable it lets clicks through to whatever lies beneath. It takes the
/// focus from the keyboard only, and shows a focus frame once the keyboard
/// has been used in its window; Space and Enter press it.
class TSpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool hovered_ = false;
};

/// Enter and the keypad's Enter press a focused button, as Space does: the
/// desktop presses a focused push button on either.
void PressOnEnter(QAbstractButton* button);

/// Whether the keyboard has been used in `widget`'s window: focus cues show
/// from then on, and not before.
bool KeyboardCuesShown(const QWidget* widget);
/// Marks `window` as used from the keyboard and repaints its focused widget.
void ShowKeyboardCues(QWidget* window);

/// A one-shot-friendly timer: arming an armed timer changes nothing (it
/// neither restarts the interval nor adds a tick).
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr);
    void SetInterval(int ms);
    void SetEnabled(bool enabled);
    bool Enabled() const;
    std::function<void()> OnTimer;

private:
    QTimer timer_;
};

} // namespace kvarnel::platform
