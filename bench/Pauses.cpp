// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pauses.h"

#include "Sync.h"

#include <cerrno>
#include <ctime>
#include <dlfcn.h>
#include <thread>

namespace kvarnel::bench {

std::atomic<bool> RecordingPauses{false};
// Thread-local, so only the thread that sets it is exempt.
thread_local bool PauseExempt = false;

PauseLog& Pauses()
{
    static PauseLog log;
    return log;
}

// The thread is exempt, so these 200 pauses are never logged, even while RecordingPauses is set.
void MeasureBareSleep(Report& report)
{
    std::vector<double> ms;
    std::thread t([&] {
        PauseExempt = true;
        platform::MinimiseTimerSlack();
        for (int i = 0; i < 200; ++i) {
            const auto t0 = Clock::now();
            platform::Sleep(PassPauseMs);
            ms.push_back(MicrosSince(t0) / 1000.0);
        }
    });
    t.join();
    report.Add("sleep5_ms_median", Median(ms), "ms");
    report.Add("sleep5_ms_max", Max(ms), "ms");
}

} // namespace kvarnel::bench

namespace {
using ClockNanosleepFn = int (*)(clockid_t, int, const timespec*, timespec*);
} // namespace

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain)
{
    using namespace kvarnel::bench;
    // RTLD_NEXT finds the next definition after this one (the C library's); the lookup is done
    // once and kept in a static.
    static const auto real = reinterpret_cast<ClockNanosleepFn>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    if (real == nullptr)
        return ENOSYS;
    // Only absolute CLOCK_MONOTONIC pauses of threads that are not exempt are timed, and only
    // while recording.
    const bool timed = RecordingPauses.load(std::memory_order_relaxed) && !PauseExempt && clock == CLOCK_MONOTONIC &&
                       (flags & TIMER_ABSTIME) != 0;
    const int rc = real(clock, flags, request, remain);
    if (timed && rc == 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double deadline = ToNs(*request);
        const double late = ToNs(now) - deadline;
        // Assumes the pause was asked for exactly PassPauseMs before its deadline: with 5 ms and a
        // return 80 µs late, late is 80000 ns and slept is 5.08 ms.
        const double slept = late + kvarnel::PassPauseMs * 1e6;
        PauseLog& log = Pauses();
        // Sleeping threads push entries while the reporting thread reads them, so both sides take
        // this mutex.
        const std::lock_guard<std::mutex> lock(log.mutex);
        log.sleptMs.push_back(slept / 1e6);
        log.lateUs.push_back(late / 1e3);
    }
    return rc;
}
