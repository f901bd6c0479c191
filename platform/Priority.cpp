// SPDX-License-Identifier: GPL-3.0-or-later
// Nice values set by the process itself, else asked of RealtimeKit through
// Qt D-Bus. The service checks that each thread id belongs to the process
// that asks, so every thread is asked for from here, one call each.
#include "Priority.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace kvarnel::platform {

namespace {

constexpr int HighNice = -10;
// A start-up that waits on the bus should not look hung.
constexpr int ServiceTimeoutMs = 3000;

/// The kernel ids of this process's threads.
std::vector<int> Threads()
{
    std::vector<int> ids;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return ids;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && tid > 0)
            ids.push_back(static_cast<int>(tid));
    }
    closedir(dir);
    return ids;
}

/// A thread's nice value; nullopt when it has ended.
std::optional<int> NiceOf(int tid)
{
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (now == -1 && errno != 0)
        return std::nullopt;
    return now;
}

class RealtimeKit {
public:
    RealtimeKit() : bus_(QDBusConnection::systemBus()) {}

    /// The lowest nice value the service grants; nullopt when there is no
    /// service to ask.
    std::optional<int> MinNiceLevel()
    {
        if (!bus_.isConnected())
            return std::nullopt;
        QDBusMessage get = QDBusMessage::createMethodCall(
            Service(), Path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << Service() << QStringLiteral("MinNiceLevel");
        const QDBusMessage reply = bus_.call(get, QDBus::Block, ServiceTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            const QString error = reply.errorName();
            if (error == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
                error == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner") ||
                error == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
                error == QStringLiteral("org.freedesktop.DBus.Error.Timeout") ||
                error == QStringLiteral("org.freedesktop.DBus.Error.Disconnected"))
                return std::nullopt;
            return -20; // a service without the property: it sets its own limit
        }
        bool ok = false;
        const int level = qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toInt(&ok);
        return ok ? level : -20;
    }

    bool MakeThreadHighPriority(int tid, int nice)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(Service(), Path(), Service(), QStringLiteral("MakeThreadHighPriority"));
        call << QVariant::fromValue(static_cast<qulonglong>(tid)) << QVariant::fromValue(nice);
        return bus_.call(call, QDBus::Block, ServiceTimeoutMs).type() == QDBusMessage::ReplyMessage;
    }

private:
    static QString Service() { return QStringLiteral("org.freedesktop.RealtimeKit1"); }
    static QString Path() { return QStringLiteral("/org/freedesktop/RealtimeKit1"); }

    QDBusConnection bus_;
};

class RealBackend final : public PriorityBackend {
public:
    bool RaiseProcess(std::uint32_t priorityClass) override
    {
        if (priorityClass != HIGH_PRIORITY_CLASS)
            return false;
        const std::lock_guard<std::mutex> guard(mutex_);
        bool refused = false, failed = false;
        for (const int tid : Threads()) {
            const std::optional<int> now = NiceOf(tid);
            if (!now || *now <= HighNice)
                continue; // ended meanwhile, or high enough
            if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), HighNice) == 0 || errno == ESRCH)
                continue;
            if (errno == EACCES || errno == EPERM)
                refused = true;
            else
                failed = true;
        }
        if (failed)
            return false;
        if (!refused)
            return true;

        RealtimeKit service;
        const std::optional<int> minNice = service.MinNiceLevel();
        if (!minNice)
            return false;
        const int nice = std::max(HighNice, *minNice);
        // Listed again: talking to the bus may have started a thread.
        for (const int tid : Threads()) {
            const std::optional<int> now = NiceOf(tid);
            if (now && *now > nice && !service.MakeThreadHighPriority(tid, nice) && NiceOf(tid))
                return false;
        }
        serviceMinNice_ = *minNice;
        granted_.store(true);
        return true;
    }

    bool RaiseThread(int threadId, int nice) override
    {
        if (!granted_.load())
            return false;
        const std::lock_guard<std::mutex> guard(mutex_);
        return RealtimeKit().MakeThreadHighPriority(threadId, std::max(nice, serviceMinNice_));
    }

private:
    std::mutex mutex_;
    std::atomic<bool> granted_{false};
    int serviceMinNice_ = HighNice;
};

RealBackend g_real;
std::atomic<PriorityBackend*> g_backend{&g_real};

} // namespace

ProcessHandle GetCurrentProcess()
{
    return -1; // stands for this process; nothing to open or close
}

bool SetPriorityClass(ProcessHandle process, std::uint32_t priorityClass)
{
    if (process != GetCurrentProcess())
        return false;
    return g_backend.load()->RaiseProcess(priorityClass);
}

bool RaiseThreadThroughService(int threadId, int nice) { return g_backend.load()->RaiseThread(threadId, nice); }

void SetPriorityBackend(PriorityBackend* backend) { g_backend.store(backend != nullptr ? backend : &g_real); }

} // namespace kvarnel::platform
