// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stand picture under every control, and the surface that frames are
// presented into. The worker writes the surface under its canvas lock; this
// widget, on the window's thread, takes only that lock when it paints.
#include "Graphics.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <atomic>

class QPainter;

namespace kvarnel {

/// Fills its parent's client area, however large: the picture is drawn at
/// its natural size from the top-left corner, and a click anywhere on the
/// client area that no other control takes is a click on the picture.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    /// The canvas that frames are copied into: over the client area, or
    /// while a scaled view shows the stand, the chamber at its shown size.
    platform::TCanvas& Surface() { return surfaceCanvas_; }
    /// Where frames are presented; set once, before any frame.
    void SetPresentationRect(const QRect& rect);
    /// The rectangle of Surface() that frames show the chamber in; read
    /// under the surface's canvas lock.
    platform::TRect ChamberRect() const { return chamberRect_; }
    /// How many times PresentAtSize replaced the surface; read under the
    /// same lock.
    unsigned SurfaceReplacements() const { return replacements_; }
    /// For a view that shows the stand scaled: frames are presented into a
    /// surface of this size, the presentation rectangle as the view shows
    /// it, and the view paints that surface itself, one pixel to a pixel of
    /// its own (PaintScaledChamber). An empty size goes back to the surface
    /// over the client area. The next frame presents everything; until it
    /// comes the picture shows.
    void PresentAtSize(const QSize& size);
    /// Paints the last frame presented at the size given to PresentAtSize,
    /// its top-left corner at `at` of a painter without a transform.
    /// Nothing before such a frame.
    void PaintScaledChamber(QPainter& painter, const QPoint& at);
    /// Marks that rectangle as holding a presented frame and schedules its
    /// repaint; callable from any thread.
    void Presented();
    /// Forgets what was presented; the painted picture shows again.
    void ClearPresented();
    /// Whether a frame has been presented since the last ClearPresented.
    bool HasFrame() const { return presented_.load(std::memory_order_acquire); }
    /// How many frames have been presented in all.
    unsigned FramesPresented() const { return framesPresented_.load(std::memory_order_acquire); }

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    static constexpr qint64 RepaintIntervalMs = 16;

    QImage picture_;
    QImage surface_;
    platform::TCanvas surfaceCanvas_;
    std::atomic<bool> presented_{false};
    std::atomic<unsigned> framesPresented_{0};
    std::atomic<bool> repaintQueued_{false};
    QTimer repaintTimer_;       ///< the next repaint of the chamber, window's thread
    QElapsedTimer lastRepaint_; ///< when the chamber was last repainted
    QRect presentedRect_;
    platform::TRect chamberRect_{0, 0, 0, 0}; ///< guarded by the surface's canvas lock
    unsigned replacements_ = 0;               ///< the same
    bool scaled_ = false;                     ///< frames go to the view's own surface; window's thread
    bool pressed_ = false;
};

} // namespace kvarnel
