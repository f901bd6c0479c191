// SPDX-License-Identifier: GPL-3.0-or-later
#include "Program.h"

#include "Dialogs.h"
#include "ModelThread.h"
#include "SingleStand.h"
#include "stand/Layout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>

namespace kvarnel {

namespace {

int g_endingSignal = 0;
/// KeepDisplay was set because the switch was refused, not asked for.
bool g_switchRefused = false;

void FinishAfterSignal()
{
    ReleaseSceneResources();
    RestoreDisplayMode();
    // Leaves every event loop, an open box's as well.
    QCoreApplication::exit(128 + g_endingSignal);
}

/// The kept-resolution mode's window: the 800 x 600 stand, scaled uniformly
/// and smoothly into the whole screen, centred between black bars. Input
/// reaches the stand in its own coordinates through the scene. The chamber
/// is composed at the size it is shown at and painted over the scaled
/// stand one pixel to a screen pixel, so that the tube stays as sharp as on
/// an 800 x 600 screen; boxes are drawn at the stand's scale.
class StandHost : public QGraphicsView {
public:
    explicit StandHost(TKVARNEL* stand) : stand_(stand), watched_(stand)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setWindowTitle(stand->windowTitle());
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setBackgroundBrush(Qt::black);
        setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        stand->resize(artgen::StandSize);
        setScene(&scene_);
        proxy_ = scene_.addWidget(stand);
        scene_.setSceneRect(artgen::StandFrame);
        stand->installEventFilter(this);
    }

    /// Screen pixels per pixel of the stand.
    double Scale() const { return transform().m11(); }

    /// Gives the stand back, so that it can be deleted on its own.
    void Release()
    {
        if (stand_ != nullptr)
            stand_->removeEventFilter(this);
        if (proxy_ != nullptr)
            proxy_->setWidget(nullptr);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QGraphicsView::resizeEvent(event);
        const QSizeF stand(artgen::StandSize);
        const qreal s = std::min(viewport()->width() / stand.width(), viewport()->height() / stand.height());
        setTransform(QTransform::fromScale(s, s));
        centerOn(stand.width() / 2, stand.height() / 2);
        if (stand_ == nullptr)
            return;
        stand_->Image1->PresentAtSize(ChamberOnScreen().size());
        // Idle, the chamber is drawn again at once; a run's next frame
        // draws it anyway.
        if (!RunInProgress)
            stand_->RedrawScene();
    }

    void drawForeground(QPainter* painter, const QRectF& rect) override
    {
        QGraphicsView::drawForeground(painter, rect);
        if (stand_ == nullptr)
            return;
        painter->save();
        painter->resetTransform();
        stand_->Image1->PaintScaledChamber(*painter, ChamberOnScreen().topLeft());
        painter->restore();
    }

    // Closing the host goes through the stand's own close handler.
    void closeEvent(QCloseEvent* event) override
    {
        if (stand_ != nullptr && stand_->isVisible() && !stand_->close())
            event->ignore();
        else
            event->accept();
    }

    // The stand closed itself (its exit key): the host goes with it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared by address: while the stand is being destroyed it is no
        // longer a TKVARNEL, and reading it through stand_ would say it is.
        if (watched == watched_ && event->type() == QEvent::Hide)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return QGraphicsView::eventFilter(watched, event);
    }

private:
    /// The stand's chamber window as the view shows it, in the viewport's
    /// pixels: its edges rounded to the nearest pixel edge.
    QRect ChamberOnScreen() const
    {
        const QRectF r = viewportTransform().mapRect(QRectF(artgen::ChamberWindow));
        const QPoint from(qRound(r.left()), qRound(r.top()));
        const QPoint to(qRound(r.right()), qRound(r.bottom()));
        return QRect(from, QSize(to.x() - from.x(), to.y() - from.y()));
    }

    QGraphicsScene scene_;
    QPointer<TKVARNEL> stand_;
    const QObject* const watched_; ///< the stand, only ever compared
    QPointer<QGraphicsProxyWidget> proxy_;
};

/// Shows the window full-screen on the stand's output. Its rectangle comes
/// from the server, not from Qt's list of screens, which may lag behind a
/// switch or follow monitors that no longer show anything; without a window
/// manager full-screen is only a hint, so the window covers it itself.
void ShowFullScreen(QWidget* window, const platform::StandArea& area)
{
    const QRect rect(area.x, area.y, area.width, area.height);
    if (!rect.isEmpty())
        window->setGeometry(rect);
    window->showFullScreen();
    if (!rect.isEmpty() && window->geometry() != rect)
        window->setGeometry(rect);
    platform::AnnounceStandWindow(window->winId());
}

} // namespace

bool SettleDisplaySwitch(bool guarded)
{
    if (KeepDisplay)
        return false;
    if (guarded && QGuiApplication::platformName() == QStringLiteral("xcb"))
        return true;
    KeepDisplay = true;
    g_switchRefused = true;
    return false;
}

void StartUp()
{
    InitChamberGeometry();
    InitMainUnit();
    // The name, not a display name: Qt appends a display name to every
    // window's title ("KVARNEL — Kvarnel", "Warning — Kvarnel").
    QCoreApplication::setApplicationName(QStringLiteral("Kvarnel"));
}

TKVARNEL* CreateMainWindow()
{
    auto* window = new TKVARNEL;
    QObject::connect(window, &TKVARNEL::ResultsShown, window, [] {
        if (g_endingSignal != 0)
            FinishAfterSignal();
    });
    // Where the display could not be switched (no such mode, a rotated or
    // transformed output, Xwayland, Wayland), the stand is scaled into its
    // output, as the kept resolution shows it, rather than left small in a
    // corner.
    const platform::StandArea area = platform::StandOutputArea();
    if ((KeepDisplay && !g_switchRefused) || area.width != artgen::StandSize.width() ||
        area.height != artgen::StandSize.height()) {
        auto* host = new StandHost(window);
        // A stand deleted inside the scene trips up the proxy: take it out
        // once the event loop is over.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, host, [host] { host->Release(); });
        QObject::connect(window, &QObject::destroyed, host, &QObject::deleteLater);
        ShowFullScreen(host, area);
        platform::SetBoxOwner(host, [host] { return host->Scale(); });
    } else {
        ShowFullScreen(window, area);
        platform::SetBoxOwner(window);
    }
    return window;
}

void EndBySignal(int signo)
{
    if (g_endingSignal != 0)
        return;
    g_endingSignal = signo;
    if (RunInProgress) {
        ModelThread->Terminate();
        return;
    }
    FinishAfterSignal();
}

int EndingSignal() { return g_endingSignal; }

} // namespace kvarnel
