#include "Sync.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

namespace kvarnel::platform {

// Robust, so that a waiter learns when the owner thread ended while holding
// it (WAIT_ABANDONED); recursive, like the original platform's mutexes.
struct MutexObject {
    pthread_mutex_t mutex;
};

namespace {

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
    if (initialOwner && pthread_mutex_lock(&h->mutex) != 0) {
        pthread_mutex_destroy(&h->mutex);
        delete h;
        return nullptr;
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
        return WAIT_OBJECT_0;
    case ETIMEDOUT:
        return WAIT_TIMEOUT;
    case EOWNERDEAD:
        // We own it now; mark the state consistent so it stays usable.
        pthread_mutex_consistent(&h->mutex);
        return WAIT_ABANDONED;
    default: // ENOTRECOVERABLE, EAGAIN (recursion limit), EINVAL
        return WAIT_FAILED;
    }
}

bool ReleaseMutex(HANDLE h)
{
    // A robust mutex reports EPERM when the caller is not the owner.
    return h != nullptr && pthread_mutex_unlock(&h->mutex) == 0;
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

void MinimiseTimerSlack()
{
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

} // namespace kvarnel::platform
