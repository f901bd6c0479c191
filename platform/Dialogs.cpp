// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"

#include "Display.h"
#include "Fonts.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace kvarnel::platform {

namespace {

MessageSink& Sink()
{
    static MessageSink sink;
    return sink;
}

QPointer<QWidget>& Owner()
{
    static QPointer<QWidget> owner;
    return owner;
}

std::function<double()>& OwnerScale()
{
    static std::function<double()> scale;
    return scale;
}

/// A style whose lengths are `scale` times its base style's (the
/// application's): with fonts of that scale, a box laid out by it is the
/// same box, larger.
class ScaledStyle : public QProxyStyle {
public:
    explicit ScaledStyle(double scale)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())),
          scale_(scale)
    {
    }

    double Scale() const { return scale_; }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        return Scaled(QProxyStyle::pixelMetric(metric, option, widget));
    }
    int layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2, Qt::Orientation orientation,
                      const QStyleOption* option, const QWidget* widget) const override
    {
        return Scaled(QProxyStyle::layoutSpacing(control1, control2, orientation, option, widget));
    }
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override
    {
        const QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        // The base style's own least sizes (a push button's least width)
        // are unscaled pixels: the size worked out unscaled, then scaled,
        // keeps them.
        unscaled_ = true;
        const QSize least = QProxyStyle::sizeFromContents(type, option, contents / scale_, widget) * scale_;
        unscaled_ = false;
        return size.expandedTo(least);
    }

private:
    int Scaled(int length) const { return unscaled_ || length <= 0 ? length : qRound(length * scale_); }

    double scale_;
    mutable bool unscaled_ = false; ///< while the unscaled size is worked out
};

/// Qt sizes a box for the screen it lies on; a scaled box is sized as Qt
/// sizes it on the stand's own 800 x 600 screen, scaled: its text wraps
/// beyond half that width and the box is never wider than the screen.
constexpr int StandScreenWidth = 800;

/// A box centred on a rectangle of the screen. Qt would centre it itself
/// with a guessed window frame, before it knows its own size; it is placed
/// once its size is final, before it is mapped. With a scaled style it is
/// drawn at that style's scale.
class CentredBox : public QMessageBox {
public:
    CentredBox(Icon icon, const QString& title, const QString& text, const QRect& around, QWidget* parent,
               ScaledStyle* scaled = nullptr)
        : QMessageBox(icon, title, text, QMessageBox::Ok, parent),
          around_(around),
          scaled_(scaled)
    {
        if (!around_.isEmpty())
            move(around_.topLeft()); // placed by us: Qt guesses nothing
    }

protected:
    bool event(QEvent* event) override
    {
        const bool done = QMessageBox::event(event);
        // Qt sizes the box again after a layout request.
        if (event->type() == QEvent::LayoutRequest && scaledOnce_)
            FitScaled();
        return done;
    }

    void showEvent(QShowEvent* event) override
    {
        // Scaled when first shown, over whatever fonts the box was given.
        if (scaled_ != nullptr && !scaledOnce_) {
            ScaleParts();
            scaledOnce_ = true;
        }
        QMessageBox::showEvent(event);
        if (scaledOnce_)
            FitScaled();
        if (around_.isEmpty())
            return;
        const QSize s = size();
        setGeometry(QRect(
            QPoint(around_.x() + (around_.width() - s.width()) / 2, around_.y() + (around_.height() - s.height()) / 2),
            s));
    }

private:
    /// Fonts, the style's lengths and the gap beside the text, scaled.
    void ScaleParts()
    {
        const double s = scaled_->Scale();
        const auto larger = [s](QFont f) {
            if (f.pixelSize() > 0)
                f.setPixelSize(std::max(1, qRound(f.pixelSize() * s)));
            else
                f.setPointSizeF(f.pointSizeF() * s);
            return f;
        };
        const QList<QWidget*> parts = findChildren<QWidget*>();
        // A part with a font size of its own keeps it, scaled; the others
        // take the box's.
        std::vector<std::pair<QWidget*, QFont>> own;
        for (QWidget* part : parts)
            if (part->testAttribute(Qt::WA_SetFont) && (part->font().resolveMask() & QFont::SizeResolved) != 0)
                own.emplace_back(part, larger(part->font()));
        setFont(larger(font()));
        for (const auto& [part, f] : own)
            part->setFont(f);
        // The box's style first: it lays the box out anew, icon included.
        setStyle(scaled_);
        for (QWidget* part : parts)
            part->setStyle(scaled_);
        // An icon is never enlarged to its place, and the standard ones
        // come as small as 32 pixels: one smaller than its place here is
        // as small unscaled, and is enlarged, smoothly as the stand.
        if (auto* icon = findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
            const QPixmap shown = icon->pixmap();
            const int place = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
            const int side = std::min(place, qRound(std::max(shown.width(), shown.height()) * s));
            if (!shown.isNull() && std::max(shown.width(), shown.height()) < side)
                icon->setPixmap(shown.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            for (int i = 0; i < grid->count(); ++i)
                if (QSpacerItem* gap = grid->itemAt(i)->spacerItem())
                    gap->changeSize(qRound(gap->sizeHint().width() * s), qRound(gap->sizeHint().height() * s),
                                    gap->sizePolicy().horizontalPolicy(), gap->sizePolicy().verticalPolicy());
    }

    /// Qt's own sizing of a box, for the stand's screen scaled.
    void FitScaled()
    {
        const double s = scaled_->Scale();
        const int widest = qRound(StandScreenWidth * s);
        const int wrapAt = qRound(StandScreenWidth / 2 * s);
        auto* text = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (text != nullptr)
            text->setWordWrap(false);
        layout()->activate();
        int width = layout()->totalMinimumSize().width();
        if (text != nullptr && width > wrapAt) {
            text->setWordWrap(true);
            layout()->activate();
            width = std::min(std::max(wrapAt, layout()->totalMinimumSize().width()), widest);
        }
        // Wide enough for the title, as Qt makes it.
        const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
        width = std::max(width, std::min(qRound((title.horizontalAdvance(windowTitle()) + 50) * s), widest));
        layout()->activate();
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                         : layout()->totalMinimumSize().height();
        setFixedSize(width, height);
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }

    QRect around_;
    ScaledStyle* scaled_;
    bool scaledOnce_ = false;
};

} // namespace

void ShowMessageBox(MessageKind kind, const QString& text)
{
    if (Sink()) {
        Sink()(kind, text);
        return;
    }

    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // No widgets can exist yet: say it where it can still be read.
        std::fprintf(stderr, "%s\n", shown.toLocal8Bit().constData());
        return;
    }

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
    case MessageKind::Plain:
        break;
    case MessageKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageKind::Information:
        icon = QMessageBox::Information;
        break;
    case MessageKind::Error:
        icon = QMessageBox::Critical;
        break;
    }
    QWidget* owner = Owner();
    QRect around;
    double scale = 1;
    if (owner != nullptr && owner->isVisible()) {
        around = owner->geometry();
        if (OwnerScale())
            scale = OwnerScale()();
    } else {
        owner = nullptr;
        const StandArea area = StandOutputArea();
        around = QRect(area.x, area.y, area.width, area.height);
    }
    std::optional<ScaledStyle> scaled; // outlives the box, which draws with it
    if (scale > 0 && scale != 1)
        scaled.emplace(scale);
    CentredBox box(icon, MessageBoxTitle(kind), shown, around, owner, scaled ? &*scaled : nullptr);
    box.setFont(BoxTextFont());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString MessageBoxTitle(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QCoreApplication::translate("Dialogs", "Предупреждение");
    case MessageKind::Information:
        return QCoreApplication::translate("Dialogs", "Информация");
    case MessageKind::Error:
        return QCoreApplication::translate("Dialogs", "Ошибка");
    case MessageKind::Plain:
        break;
    }
    return QCoreApplication::applicationName();
}

void SetBoxOwner(QWidget* window, std::function<double()> scale)
{
    Owner() = window;
    OwnerScale() = std::move(scale);
}

QWidget* BoxOwner() { return Owner(); }

void SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

} // namespace kvarnel::platform
