#include "StandPicture.h"

#include "Thread.h"

#include <QMouseEvent>
#include <QPainter>

namespace kvarnel {

TImage::TImage(QWidget* parent)
    : QWidget(parent), surface_(800, 600, QImage::Format_RGB32), surfaceCanvas_(&surface_)
{
    surface_.fill(Qt::white);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImage::SetPicture(const QImage& picture)
{
    picture_ = picture.convertToFormat(QImage::Format_RGB32);
    update();
}

void TImage::Presented()
{
    presented_.store(true, std::memory_order_release);
    // One queued repaint at a time: if the window's thread is busy the
    // frames that pile up meanwhile are shown by that one repaint.
    if (repaintQueued_.exchange(true, std::memory_order_acq_rel))
        return;
    platform::TThread::Queue(
        [this] {
            repaintQueued_.store(false, std::memory_order_release);
            update(presentedRect_);
        },
        this);
}

void TImage::ClearPresented()
{
    presented_.store(false, std::memory_order_release);
    update();
}

void TImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, palette().button());
    painter.drawImage(area.topLeft(), picture_, area);
    if (presented_.load(std::memory_order_acquire)) {
        const QRect shown = presentedRect_.intersected(area);
        if (!shown.isEmpty()) {
            surfaceCanvas_.Lock();
            painter.drawImage(shown.topLeft(), surface_, shown);
            surfaceCanvas_.Unlock();
        }
    }
}

void TImage::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    pressed_ = false;
}

} // namespace kvarnel
