// SPDX-License-Identifier: GPL-3.0-or-later
#include "Guardian.h"

#include "Display.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace kvarnel::platform {

namespace {

// One message: its length (4 bytes), then 'H' and the record to put back,
// or 'R' alone when nothing is owed.
constexpr std::uint32_t MaxMessage = 1u << 16;

int g_socket = -1;

void Send(const std::string& body)
{
    if (g_socket < 0 || body.size() > MaxMessage)
        return;
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string m(reinterpret_cast<const char*>(&length), sizeof length);
    m += body;
    std::size_t sent = 0;
    while (sent < m.size()) {
        const ssize_t n = send(g_socket, m.data() + sent, m.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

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

    std::string owed;
    for (;;) {
        std::uint32_t length = 0;
        if (!ReadFully(fd, reinterpret_cast<char*>(&length), sizeof length) || length == 0 || length > MaxMessage)
            break;
        std::string body(length, '\0');
        if (!ReadFully(fd, body.data(), length))
            break;
        owed = body[0] == 'H' ? body.substr(1) : std::string();
    }
    if (!owed.empty()) {
        // A server that does not answer must not keep the guardian alive.
        alarm(1);
        RestoreDisplayRecord(owed);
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

void GuardDisplayMode(const std::string& record) { Send("H" + record); }

void ReleaseDisplayMode() { Send("R"); }

} // namespace kvarnel::platform
