// SPDX-License-Identifier: GPL-3.0-or-later
#include "StandPicture.h"

#include "Thread.h"
#include "stand/Layout.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kvarnel {

// The surface starts at the stand's size and white, so a frame can be presented before
// PresentAtSize is ever called.
TImage::TImage(QWidget* parent)
    : QWidget(parent),
      surface_(artgen::StandSize, QImage::Format_RGB32),
      surfaceCanvas_(&surface_)
{
    surface_.fill(Qt::white);
    // paintEvent covers every pixel it is asked for, either with the picture or with the button
    // colour, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (parent != nullptr)
        parent->installEventFilter(this);
    repaintTimer_.setSingleShot(true);
    repaintTimer_.setTimerType(Qt::PreciseTimer);
    connect(&repaintTimer_, &QTimer::timeout, this, [this] {
        // The flag is cleared before the repaint, so a frame presented from now on queues a new
        // repaint instead of being lost.
        repaintQueued_.store(false, std::memory_order_release);
        lastRepaint_.restart();
        update(presentedRect_);
    });
}

void TImage::SetPresentationRect(const QRect& rect)
{
    presentedRect_ = rect;
    surfaceCanvas_.Lock();
    // With a scaled surface, the chamber fills the whole surface as PresentAtSize set it, so the
    // rectangle on the client area does not matter.
    if (!scaled_)
        chamberRect_ = {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    surfaceCanvas_.Unlock();
}

void TImage::PresentAtSize(const QSize& size)
{
    scaled_ = !size.isEmpty();
    // An empty size brings back a surface the size of the stand, and the chamber sits at the
    // presentation rectangle on it.
    QImage surface(scaled_ ? size : artgen::StandSize, QImage::Format_RGB32);
    surface.fill(Qt::white);
    surfaceCanvas_.Lock();
    surface_ = std::move(surface);
    ++replacements_; // the next frame presents everything
    const QRect& r = presentedRect_;
    chamberRect_ = scaled_ ? platform::TRect{0, 0, size.width(), size.height()}
                           : platform::TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    // The new surface is blank, so nothing is painted from it until the worker presents into it.
    presented_.store(false, std::memory_order_release);
    surfaceCanvas_.Unlock();
    update();
}

void TImage::PaintScaledChamber(QPainter& painter, const QPoint& at)
{
    if (!scaled_ || !presented_.load(std::memory_order_acquire))
        return;
    surfaceCanvas_.Lock();
    painter.drawImage(at, surface_);
    surfaceCanvas_.Unlock();
}

void TImage::SetPicture(const QImage& picture)
{
    picture_ = picture.convertToFormat(QImage::Format_RGB32);
    update();
}

void TImage::Presented()
{
    presented_.store(true, std::memory_order_release);
    framesPresented_.fetch_add(1, std::memory_order_acq_rel);
    // One repaint pending at a time, and at most one per display refresh:
    // the worker presents every 5 ms or so, faster than a screen shows, and
    // frames that come meanwhile are shown by the pending repaint.
    if (repaintQueued_.exchange(true, std::memory_order_acq_rel))
        return;
    // The timer belongs to the window's thread, so it is started there. For example, with the last
    // repaint 10 ms ago it waits 6 ms; with the last 30 ms ago it waits 0.
    platform::TThread::Queue(
        [this] {
            // Before the first repaint, `since` equals the interval, so the timer fires at once.
            const qint64 since = lastRepaint_.isValid() ? lastRepaint_.elapsed() : RepaintIntervalMs;
            repaintTimer_.start(static_cast<int>(std::max<qint64>(0, RepaintIntervalMs - since)));
        },
        this);
}

void TImage::ClearPresented()
{
    presented_.store(false, std::memory_order_release);
    update();
}

bool TImage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    // A view that shows the stand scaled paints the frames itself.
    const bool framed = !scaled_ && presented_.load(std::memory_order_acquire);
    // A repaint of the chamber alone needs only the presented frame.
    if (!framed || !presentedRect_.contains(area)) {
        // Where the dirty area reaches past the picture, the button colour fills it, and the
        // picture is then drawn over the part it covers.
        if (!picture_.rect().contains(area))
            painter.fillRect(area, palette().button());
        painter.drawImage(area.topLeft(), picture_, area);
    }
    if (framed) {
        // Only the part of the frame inside the dirty area is copied, under the lock, because the
        // worker writes the surface.
        const QRect shown = presentedRect_.intersected(area);
        if (!shown.isEmpty()) {
            surfaceCanvas_.Lock();
            painter.drawImage(shown.topLeft(), surface_, shown);
            surfaceCanvas_.Unlock();
        }
    }
}

void TImage::mousePressEvent(QMouseEvent* event) { pressed_ = event->button() == Qt::LeftButton; }

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs both the press and the release of the left button, with the release inside the
    // widget.
    if (pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    pressed_ = false;
}

} // namespace kvarnel
