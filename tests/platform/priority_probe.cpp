// SPDX-License-Identifier: GPL-3.0-or-later
// Child process for the priority tests: optionally becomes an ordinary user,
// starts a second thread, calls SetPriorityClass, then starts a worker and
// raises it as a run does. Prints what it saw, one line each:
//   raised 0|1
//   thread <tid> <nice>    every thread after SetPriorityClass
//   worker <tid> <nice>    the worker after its raise
// and exits 0 when SetPriorityClass claimed success and every thread is at
// nice -10 or lower, 1 when it refused, 2 when it claimed success but a
// thread was not raised, 3 when it could not set up.
#include "Priority.h"
#include "Thread.h"

#include <atomic>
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

namespace {

std::atomic<int> g_workerTid{0};
std::atomic<bool> g_workerStop{false};

class Worker : public TThread {
public:
    Worker() = default;

protected:
    void Execute() override
    {
        FreeOnTerminate = true;
        g_workerTid = static_cast<int>(gettid());
        while (!g_workerStop.load())
            usleep(1000);
    }
};

int NiceOf(int tid) { return getpriority(PRIO_PROCESS, static_cast<id_t>(tid)); }

} // namespace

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
    std::printf("raised %d\n", raised ? 1 : 0);

    bool all = true;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            const int tid = std::atoi(e->d_name);
            const int nice = NiceOf(tid);
            std::printf("thread %d %d\n", tid, nice);
            all = all && nice <= -10;
        }
        closedir(dir);
    }

    Worker* worker = TThread::Start<Worker>();
    while (g_workerTid.load() == 0)
        usleep(1000);
    try {
        worker->SetPriority(TThreadPriority::tpHighest);
    } catch (...) {
        return 3;
    }
    std::printf("worker %d %d\n", g_workerTid.load(), NiceOf(g_workerTid.load()));
    std::fflush(stdout);
    g_workerStop = true;
    TThread::WaitUntilIdle(5000);

    stop.set_value();
    other.join();
    if (!raised)
        return 1;
    return all ? 0 : 2;
}
