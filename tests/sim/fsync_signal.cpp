// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program under test: fsync() first sends the program
// the signal that KVARNEL_FSYNC_SIGNAL names, as a user ending it while its
// data goes to the disk would.
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

extern "C" int fsync(int fd)
{
    if (const char* signal = std::getenv("KVARNEL_FSYNC_SIGNAL"))
        kill(getpid(), std::atoi(signal));
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}
