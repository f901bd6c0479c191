// SPDX-License-Identifier: GPL-3.0-or-later
#include "EndSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kvarnel::platform {

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
// Shared with the signal handler: index 1 is written by OnSignal and index 0 is read by Drain;
// both are -1 while no pair is open.
int g_pipe[2] = {-1, -1};

// Only an async-signal-safe write: the rest happens in the event loop.
void OnSignal(int signo)
{
    // The handler can interrupt code that is about to check errno, so errno is put back after
    // send.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    (void)send(g_pipe[1], &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent)
{
    // If this fails, notifier_ stays null, no handler is installed and the destructor does
    // nothing.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : Handled)
        sigaction(signo, &action, nullptr);
}

EndSignals::~EndSignals()
{
    if (notifier_ == nullptr)
        return;
    for (int signo : Handled)
        std::signal(signo, SIG_DFL);
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void EndSignals::Drain()
{
    unsigned char bytes[16];
    ssize_t n = 0;
    // The socket is nonblocking, so this loops until it is empty; every signal queued since the
    // last wake-up is reported, up to 16 per read.
    while ((n = read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            emit received(bytes[i]);
    }
}

} // namespace kvarnel::platform
