// Child process for the priority tests: optionally becomes an ordinary user,
// starts a second thread, calls SetPriorityClass and reports through its exit
// status: 0 raised every thread, 1 refused, 2 claimed success but a thread
// was not raised, 3 could not set up.
#include "Display.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <future>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace kvarnel::platform;

int main(int argc, char** argv)
{
    const bool ordinary = argc > 1 && std::strcmp(argv[1], "--ordinary-user") == 0;
    // Start from nice 0 whatever the parent had.
    setpriority(PRIO_PROCESS, 0, 0);
    if (ordinary) {
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NICE, &none) != 0)
            return 3;
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 3;
    }

    std::promise<void> stop;
    std::thread other([f = stop.get_future()]() mutable { f.wait(); });
    const bool raised = SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);

    bool all = true;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            errno = 0;
            const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(std::atoi(e->d_name)));
            all = all && nice <= -10;
        }
        closedir(dir);
    }
    stop.set_value();
    other.join();
    if (!raised)
        return 1;
    return all ? 0 : 2;
}
