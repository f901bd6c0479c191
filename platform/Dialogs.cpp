// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace kvarnel::platform {

namespace {

MessageSink& Sink()
{
    static MessageSink sink;
    return sink;
}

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
    QMessageBox box(icon, MessageBoxTitle(kind), shown, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString MessageBoxTitle(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QStringLiteral("Warning");
    case MessageKind::Information:
        return QStringLiteral("Information");
    case MessageKind::Error:
        return QStringLiteral("Error");
    case MessageKind::Plain:
        break;
    }
    return QCoreApplication::applicationName();
}

void SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

} // namespace kvarnel::platform
