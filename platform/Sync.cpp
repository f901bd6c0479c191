// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sync.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kvarnel::platform {

// Robust, so that a waiter learns when the owner thread ended while holding
// it (WAIT_ABANDONED); recursive, so that its owner may take it again and
// then releases it as often as it took it.
// The owner and depth are kept here as well, so that a release by a thread
// that does not own it is refused without asking pthreads (which would be
// a misuse in the eyes of ThreadSanitizer).
struct MutexObject {
    pthread_mutex_t mutex;
    std::atomic<pid_t> owner{0}; ///< kernel thread id, 0 when free
    unsigned depth = 0;          ///< touched by the owner only
};

namespace {

pid_t CurrentThreadId()
{
    thread_local const pid_t id = gettid();
    return id;
}

/// Records the caller as owner after a successful lock.
void Acquired(MutexObject* h, bool abandoned)
{
    const pid_t me = CurrentThreadId();
    if (!abandoned && h->owner.load(std::memory_order_relaxed) == me) {
        ++h->depth;
        return;
    }
    // An abandoned mutex comes back with a lock count of one, whatever
    // depth its dead owner had reached.
    h->owner.store(me, std::memory_order_relaxed);
    h->depth = 1;
}

timespec AddMilliseconds(timespec t, std::uint32_t ms)
{
    t.tv_sec += static_cast<time_t>(ms / 1000);
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

} // namespace

HANDLE CreateMutexA(void* securityAttributes, bool initialOwner, const char* name)
{
    (void)securityAttributes;
    if (name != nullptr)
        return nullptr; // named (inter-process) mutexes are not provided

    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return nullptr;
    bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0;
    auto* h = new MutexObject;
    ok = ok && pthread_mutex_init(&h->mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (!ok) {
        delete h;
        return nullptr;
    }
    if (initialOwner) {
        if (pthread_mutex_lock(&h->mutex) != 0) {
            pthread_mutex_destroy(&h->mutex);
            delete h;
            return nullptr;
        }
        Acquired(h, false);
    }
    return h;
}

std::uint32_t WaitForSingleObject(HANDLE h, std::uint32_t milliseconds)
{
    if (h == nullptr)
        return WAIT_FAILED;

    int rc;
    if (milliseconds == INFINITE) {
        rc = pthread_mutex_lock(&h->mutex);
    } else if (milliseconds == 0) {
        rc = pthread_mutex_trylock(&h->mutex);
        if (rc == EBUSY)
            rc = ETIMEDOUT;
    } else {
        // pthread_mutex_timedlock measures against CLOCK_REALTIME.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const timespec deadline = AddMilliseconds(now, milliseconds);
        rc = pthread_mutex_timedlock(&h->mutex, &deadline);
    }

    switch (rc) {
    case 0:
        Acquired(h, false);
        return WAIT_OBJECT_0;
    case ETIMEDOUT:
        return WAIT_TIMEOUT;
    case EOWNERDEAD:
        // We own it now; mark the state consistent so it stays usable.
        pthread_mutex_consistent(&h->mutex);
        Acquired(h, true);
        return WAIT_ABANDONED;
    default: // ENOTRECOVERABLE, EAGAIN (recursion limit), EINVAL
        return WAIT_FAILED;
    }
}

bool ReleaseMutex(HANDLE h)
{
    if (h == nullptr || h->owner.load(std::memory_order_relaxed) != CurrentThreadId())
        return false;
    if (--h->depth == 0)
        h->owner.store(0, std::memory_order_relaxed);
    return pthread_mutex_unlock(&h->mutex) == 0;
}

bool CloseHandle(HANDLE h)
{
    if (h == nullptr)
        return false;
    pthread_mutex_destroy(&h->mutex);
    delete h;
    return true;
}

void Sleep(std::uint32_t milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const timespec deadline = AddMilliseconds(now, milliseconds);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void MinimiseTimerSlack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

} // namespace kvarnel::platform
