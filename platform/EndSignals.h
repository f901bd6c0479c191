// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP, SIGQUIT),
// delivered to the window's thread through its event loop.
#include <QObject>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

namespace kvarnel::platform {

/// While it exists, the four signals no longer end the process; each one
/// that arrives is reported by received() from the event loop.
class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

signals:
    void received(int signo);

private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kvarnel::platform
