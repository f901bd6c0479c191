// SPDX-License-Identifier: GPL-3.0-or-later
#include "Guardian.h"

#include "Display.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvarnel::platform {

namespace {

/// One message: 'H' with the size to restore, or 'R' when nothing is owed.
struct Message {
    char kind = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

int g_socket = -1;

void Send(const Message& m)
{
    if (g_socket < 0)
        return;
    ssize_t n = 0;
    do
        n = send(g_socket, &m, sizeof m, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
}

/// The guardian's whole life: follow the messages, and when the program's
/// end of the socket closes while a size is owed, restore it.
[[noreturn]] void Guard(int fd)
{
    // Keep no terminal, folder, X connection or lock of the program.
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
    if (fd != 3) {
        dup2(fd, 3);
        fd = 3;
    }
    close_range(4, ~0U, 0);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);

    Message owed;
    Message m;
    std::size_t have = 0;
    for (;;) {
        const ssize_t n = read(fd, reinterpret_cast<char*>(&m) + have, sizeof m - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
        if (have < sizeof m)
            continue;
        have = 0;
        owed = m;
    }
    if (owed.kind == 'H') {
        // A server that does not answer must not keep the guardian alive.
        alarm(1);
        DEVMODEA mode;
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        mode.dmPelsWidth = owed.width;
        mode.dmPelsHeight = owed.height;
        ChangeDisplaySettingsA(&mode, 0);
    }
    _exit(0);
}

} // namespace

bool StartDisplayGuardian()
{
    if (g_socket >= 0)
        return true;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[1]);
        Guard(fds[0]);
    }
    close(fds[0]);
    shutdown(fds[1], SHUT_RD);
    g_socket = fds[1];
    return true;
}

void GuardDisplayMode(int width, int height)
{
    Send(Message{'H', static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
}

void ReleaseDisplayMode() { Send(Message{'R', 0, 0}); }

} // namespace kvarnel::platform
