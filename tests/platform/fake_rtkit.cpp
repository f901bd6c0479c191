// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for RealtimeKit on the bus that DBUS_SYSTEM_BUS_ADDRESS names.
//   fake_rtkit --grant|--refuse --record FILE [--min-nice N]
// Checks, as the real service does, that each thread id belongs to the
// process that asks, appends "thread nice" to FILE for every call, and with
// --grant sets the nice value when it may (as root) and replies OK; with
// --refuse replies with an error. Prints "ready" once it owns its name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

class FakeRealtimeKit : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MinNiceLevel READ MinNiceLevel)
    Q_PROPERTY(int MaxRealtimePriority READ MaxRealtimePriority)
    Q_PROPERTY(qlonglong RTTimeUSecMax READ RTTimeUSecMax)

public:
    FakeRealtimeKit(bool grant, int minNice, QString record)
        : grant_(grant),
          minNice_(minNice),
          record_(std::move(record))
    {
    }
    int MinNiceLevel() const { return minNice_; }
    int MaxRealtimePriority() const { return 20; }
    qlonglong RTTimeUSecMax() const { return 200000; }

public slots:
    void MakeThreadHighPriority(qulonglong thread, int priority)
    {
        const uint caller = connection().interface()->servicePid(message().service()).value();
        QFile log(record_);
        if (log.open(QIODevice::Append)) {
            log.write(QByteArray::number(thread) + ' ' + QByteArray::number(priority) + '\n');
            log.close();
        }
        const QString task = QStringLiteral("/proc/%1/task/%2").arg(caller).arg(thread);
        if (!QFileInfo::exists(task)) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("not a thread of the caller"));
            return;
        }
        if (!grant_ || priority < minNice_) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("refused"));
            return;
        }
        if (geteuid() == 0)
            setpriority(PRIO_PROCESS, static_cast<id_t>(thread), priority);
    }

private:
    bool grant_;
    int minNice_;
    QString record_;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool grant = args.contains(QStringLiteral("--grant"));
    const qsizetype recordAt = args.indexOf(QStringLiteral("--record"));
    const qsizetype minAt = args.indexOf(QStringLiteral("--min-nice"));
    if (recordAt < 0 || recordAt + 1 >= args.size())
        return 2;
    const int minNice = minAt >= 0 && minAt + 1 < args.size() ? args[minAt + 1].toInt() : -15;

    QDBusConnection bus = QDBusConnection::systemBus();
    FakeRealtimeKit service(grant, minNice, args[recordAt + 1]);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), &service,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")))
        return 3;
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "fake_rtkit.moc"
