// SPDX-License-Identifier: GPL-3.0-or-later
#include "Startup.h"

#include "Environment.h"
#include "MainUnit.h"
#include "Program.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kvarnel::bench {

namespace {

/// Milliseconds since this process was created, from the kernel's record of
/// its start (clock ticks since boot) and the boot-time clock.
double MillisSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; fields are counted after its ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nan("");
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int n = 3; rest >> field; ++n)
        if (n == 22) {
            startTicks = std::stoull(field);
            break;
        }
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double ticksPerS = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (ToNs(boot) / 1e6) - static_cast<double>(startTicks) * 1000.0 / ticksPerS;
}

struct ChildTiming {
    double ownMs = std::nan(""), outsideMs = std::nan("");
    double cpuMs = std::nan(""); ///< the child's CPU time, user and system
};

/// Starts the child with its stdout on a pipe; -1 when it cannot.
pid_t StartChild(const QByteArray& platformSpec, int& readEnd)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("QT_QPA_PLATFORM", platformSpec.constData(), 1);
        char self[] = "/proc/self/exe";
        char arg0[] = "kvarnel-bench";
        std::string arg1 = StartupChildArgument;
        char* args[] = {arg0, arg1.data(), nullptr};
        execv(self, args);
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return -1;
    }
    readEnd = out[0];
    return pid;
}

ChildTiming SpawnStartupChild(const QByteArray& platformSpec)
{
    ChildTiming t;
    int readEnd = -1;
    const auto t0 = Clock::now();
    const pid_t pid = StartChild(platformSpec, readEnd);
    if (pid < 0)
        return t;
    std::string line;
    char c;
    while (read(readEnd, &c, 1) == 1 && c != '\n')
        line.push_back(c);
    const double outside = MicrosSince(t0) / 1000.0;
    close(readEnd);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double own = 0;
    if (std::sscanf(line.c_str(), "first_frame %lf", &own) == 1) {
        t.ownMs = own;
        t.outsideMs = outside;
        auto ms = [](const timeval& v) {
            return static_cast<double>(v.tv_sec) * 1e3 + static_cast<double>(v.tv_usec) / 1e3;
        };
        t.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    }
    return t;
}

} // namespace

int StartupChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!EnterPictureFolder())
        return 2;
    UseFakes();
    StartUp();
    std::unique_ptr<TKVARNEL> window(CreateMainWindow());
    QElapsedTimer deadline;
    deadline.start();
    while (!window->Image1->HasFrame() && deadline.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!window->Image1->HasFrame())
        return 3;
    std::printf("first_frame %.3f\n", MillisSinceProcessStart());
    std::fflush(stdout);
    std::_Exit(0); // the time to tear the window down is not start-up
}

bool MeasureStartup(Report& report, const QByteArray& platformSpec, int children)
{
    std::vector<double> own, outside, cpu;
    for (int i = 0; i < children; ++i) {
        const ChildTiming t = SpawnStartupChild(platformSpec);
        if (std::isnan(t.outsideMs)) {
            std::fprintf(stderr, "kvarnel-bench: start-up child %d showed no frame\n", i + 1);
            return false;
        }
        own.push_back(t.ownMs);
        outside.push_back(t.outsideMs);
        cpu.push_back(t.cpuMs);
    }
    report.Add("startup_ms", Median(outside), "ms");
    report.Add("startup_ms_max", Max(outside), "ms");
    // The child's own reading; the kernel keeps its start in clock ticks, so
    // this one is only as fine as a tick (10 ms at 100 Hz).
    report.Add("startup_self_ms", Median(own), "ms");
    // What the start costs whatever else the machine is doing.
    report.Add("startup_cpu_ms", Median(cpu), "ms");
    return true;
}

} // namespace kvarnel::bench
