// SPDX-License-Identifier: GPL-3.0-or-later
#include "Guardian.h"

#include "Display.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvarnel::platform {

namespace {

// One message: its length (4 bytes), then 'H' and the record to put back,
// or 'R' alone when nothing is owed.
constexpr std::uint32_t MaxMessage = 1u << 16;

constexpr int GuardianSocket = 3;
constexpr char GuardianName[] = "kvarnel-guardian";

int g_socket = -1;
pid_t g_pid = -1;
/// The last message sent: what a new guardian must be told first.
std::string g_last;

bool ReadFully(int fd, char* to, std::size_t size)
{
    std::size_t have = 0;
    while (have < size) {
        const ssize_t n = read(fd, to + have, size - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        have += static_cast<std::size_t>(n);
    }
    return true;
}
QPointer<QSocketNotifier> g_notifier;

/// Ends the guardian once its X server has gone, instead of Xlib's exit().
int ServerGone(Display*) { _exit(0); }

/// The guardian's whole life: follow the messages, and when the program's
/// end of the socket closes while a record is owed, put it back.
[[noreturn]] void Guard(int fd)
{
    std::string owed;
    // A connection of its own, made while the server answers the program,
    // tells the guardian later whether the server is still there.
    Display* server = nullptr;
    for (;;) {
        std::uint32_t length = 0;
        if (!ReadFully(fd, reinterpret_cast<char*>(&length), sizeof length) || length == 0 || length > MaxMessage)
            break;
        std::string body(length, '\0');
        if (!ReadFully(fd, body.data(), length))
            break;
        owed = body[0] == 'H' ? body.substr(1) : std::string();
        if (!owed.empty() && server == nullptr)
            server = XOpenDisplay(nullptr);
    }
    if (owed.empty())
        _exit(0);
    XSetIOErrorHandler(ServerGone);
    // Another client's server grab, or a stopped server, only delays the
    // restore: Xlib waits for the server. A restore refused at once is tried
    // again for as long as the server is there.
    timespec pause{0, 50'000'000};
    while (!RestoreDisplayRecord(owed)) {
        if (server == nullptr && (server = XOpenDisplay(nullptr)) == nullptr)
            break;
        XSync(server, False);
        nanosleep(&pause, nullptr);
        pause.tv_nsec = std::min(pause.tv_nsec * 2, 800'000'000L);
    }
    _exit(0);
}

/// The guardian's start in the forked child: a session of its own, so that
/// neither the terminal's signals nor a kill of the program's process group
/// reach it; no folder, terminal or descriptor of the program but the
/// socket, as descriptor 3; then the program again under the guardian's own
/// name, so that a kill by the program's name spares it.
[[noreturn]] void StartGuardian(int fd)
{
    // The socket goes to 3 first: it may sit on 0, 1 or 2, which get
    // /dev/null below.
    if (fd != GuardianSocket) {
        dup2(fd, GuardianSocket);
        fd = GuardianSocket;
    }
    fcntl(fd, F_SETFD, 0);
    prctl(PR_SET_NAME, GuardianName);
    setsid();
    if (chdir("/") != 0) {
        // The root folder is always there; nothing else to do.
    }
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    close_range(GuardianSocket + 1, ~0U, 0);
    // A guardian started again by a running program inherits its handlers
    // and mask: SIGTERM ends the guardian, the terminal's signals do not.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    char* const args[] = {const_cast<char*>(GuardianName), nullptr};
    execv("/proc/self/exe", args);
    // Where the program cannot be run again (no /proc), this copy of it
    // guards, with the guardian's command name set above.
    Guard(fd);
}

/// A descriptor above the standard ones, close-on-exec; -1 on failure.
int AboveStandard(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

bool SendNow(const std::string& body)
{
    if (body.size() > MaxMessage)
        return false;
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string m(reinterpret_cast<const char*>(&length), sizeof length);
    m += body;
    std::size_t sent = 0;
    while (sent < m.size()) {
        const ssize_t n = send(g_socket, m.data() + sent, m.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void PutDisplayBack(const std::string& owed)
{
    RestoreDisplayRecord(owed.substr(1));
    std::fprintf(stderr, "kvarnel: the display guardian ended and no new one could be started; the display is "
                         "back as it was\n");
}

/// The guardian has gone: reap it, start another and tell it what is owed.
/// Called from the event loop, or from a display change, which holds the
/// display's lock, so the fallback restore is left to the event loop.
void ReplaceGuardian()
{
    const std::string owed = g_last;
    // Its end of the socket has closed, so it is ending or has ended.
    StopDisplayGuardian();
    if (StartDisplayGuardian() && (owed.empty() || SendNow(owed))) {
        g_last = owed;
        WatchDisplayGuardian();
        return;
    }
    if (!owed.empty() && owed[0] == 'H' && QCoreApplication::instance() != nullptr)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [owed] { PutDisplayBack(owed); }, Qt::QueuedConnection);
}

void Send(const std::string& m)
{
    if (g_socket < 0)
        return;
    g_last = m;
    if (!SendNow(m))
        ReplaceGuardian();
}

} // namespace

bool StartDisplayGuardian()
{
    if (g_socket >= 0)
        return true;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    // Neither end may take a standard descriptor's number.
    fds[0] = AboveStandard(fds[0]);
    fds[1] = AboveStandard(fds[1]);
    if (fds[0] < 0 || fds[1] < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        errno = error;
        return false;
    }
    if (pid == 0) {
        close(fds[1]);
        StartGuardian(fds[0]);
    }
    close(fds[0]);
    g_socket = fds[1];
    g_pid = pid;
    return true;
}

bool IsDisplayGuardian(int argc, const char* const* argv)
{
    struct stat info {};
    return argc == 1 && std::strcmp(argv[0], GuardianName) == 0 && fstat(GuardianSocket, &info) == 0 &&
           S_ISSOCK(info.st_mode);
}

void RunDisplayGuardian()
{
    prctl(PR_SET_NAME, GuardianName);
    Guard(GuardianSocket);
}

void StopDisplayGuardian()
{
    if (g_notifier != nullptr) {
        g_notifier->setEnabled(false);
        g_notifier->deleteLater();
        g_notifier = nullptr;
    }
    if (g_socket >= 0)
        close(g_socket);
    g_socket = -1;
    g_last.clear();
    if (g_pid > 0) {
        // Told nothing, it ends as its end of the socket closes.
        while (waitpid(g_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        g_pid = -1;
    }
}

void WatchDisplayGuardian()
{
    if (g_socket < 0 || g_notifier != nullptr || QCoreApplication::instance() == nullptr)
        return;
    // The guardian never writes: readable means its end has closed.
    g_notifier = new QSocketNotifier(g_socket, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_notifier, &QSocketNotifier::activated, g_notifier, [] { ReplaceGuardian(); });
}

void GuardDisplayMode(const std::string& record) { Send("H" + record); }

void ReleaseDisplayMode() { Send("R"); }

} // namespace kvarnel::platform
