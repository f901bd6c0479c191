// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program: its first fork() fails with EAGAIN, as it does
// when the user's process limit is reached; later ones work.
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>

extern "C" pid_t fork()
{
    static std::atomic<bool> failed{false};
    if (!failed.exchange(true)) {
        errno = EAGAIN;
        return -1;
    }
    static const auto next = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
    return next();
}
