// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"

#include "Display.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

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

/// A box centred on a rectangle of the screen. Qt would centre it itself
/// with a guessed window frame, before it knows its own size; it is placed
/// once its size is final, before it is mapped.
class CentredBox : public QMessageBox {
public:
    CentredBox(Icon icon, const QString& title, const QString& text, const QRect& around, QWidget* parent)
        : QMessageBox(icon, title, text, QMessageBox::Ok, parent),
          around_(around)
    {
        if (!around_.isEmpty())
            move(around_.topLeft()); // placed by us: Qt guesses nothing
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (around_.isEmpty())
            return;
        const QSize s = size();
        setGeometry(QRect(
            QPoint(around_.x() + (around_.width() - s.width()) / 2, around_.y() + (around_.height() - s.height()) / 2),
            s));
    }

private:
    QRect around_;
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
    if (owner != nullptr && owner->isVisible()) {
        around = owner->geometry();
    } else {
        owner = nullptr;
        const StandArea area = StandOutputArea();
        around = QRect(area.x, area.y, area.width, area.height);
    }
    CentredBox box(icon, MessageBoxTitle(kind), shown, around, owner);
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

void SetBoxOwner(QWidget* window) { Owner() = window; }

QWidget* BoxOwner() { return Owner(); }

void SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

} // namespace kvarnel::platform
