// SPDX-License-Identifier: GPL-3.0-or-later
#include "Thread.h"

#include "PlatformError.h"
#include "Priority.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace kvarnel::platform {

namespace {

constexpr std::size_t WorkerStackBytes = 2 * 1024 * 1024;

/// The count behind Running(). Never destroyed, so that a detached thread
/// still ending while the process exits finds it intact.
struct RunCount {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};
RunCount& Runs()
{
    static auto* runs = new RunCount;
    return *runs;
}

/// Hand-shake between Launch and the new thread: the thread waits until
/// Launch has stored its handle, then publishes its kernel id.
struct LaunchContext {
    TThread* self;
    std::mutex mutex;
    std::condition_variable changed;
    bool go = false, ready = false;
};

[[noreturn]] void ThrowThreadError(int err)
{
    throw EPlatformError(std::string("Thread error: ") + std::strerror(err));
}

/// One call handed to the window's thread.
struct SyncCall {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;

    void Finish(std::exception_ptr e)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (done)
                return;
            done = true;
            error = std::move(e);
        }
        finished.notify_all();
    }
};

/// Held while a call is queued and briefly when it starts on the window's
/// thread. The queue passes through Qt, whose locks ThreadSanitizer cannot
/// see; this mutex makes the hand-over visible to it.
std::mutex& PostMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

/// Ends the wait with an error if the queued call is discarded unrun (the
/// application object went away first).
struct DropGuard {
    explicit DropGuard(std::shared_ptr<SyncCall> c) : call(std::move(c)) {}
    DropGuard(const DropGuard&) = delete;
    DropGuard& operator=(const DropGuard&) = delete;
    ~DropGuard()
    {
        call->Finish(
            std::make_exception_ptr(EPlatformError("Thread error: the window's thread ended before the call ran")));
    }

    std::shared_ptr<SyncCall> call;
};

} // namespace

TThread::~TThread() = default;

void TThread::Launch()
{
    {
        const std::lock_guard<std::mutex> lock(Runs().mutex);
        ++Runs().running;
    }
    LaunchContext context{this, {}, {}, false, false};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A run's worker needs little stack; the default 8 MB costs every start
    // (and, under the address checker, clearing its shadow) for nothing.
    pthread_attr_setstacksize(&attr, WorkerStackBytes);
    pthread_t handle{};
    const int rc = pthread_create(&handle, &attr, &TThread::Trampoline, &context);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        {
            const std::lock_guard<std::mutex> lock(Runs().mutex);
            --Runs().running;
        }
        Runs().idle.notify_all();
        throw EPlatformError(std::string("Thread creation error: ") + std::strerror(rc));
    }
    std::unique_lock<std::mutex> lock(context.mutex);
    context.go = true;
    context.changed.notify_all();
    context.changed.wait(lock, [&] { return context.ready; });
}

void* TThread::Trampoline(void* arg)
{
    auto* context = static_cast<LaunchContext*>(arg);
    TThread* self = context->self;
    {
        std::unique_lock<std::mutex> lock(context->mutex);
        context->changed.wait(lock, [&] { return context->go; });
        self->tid_.store(static_cast<int>(gettid()));
        context->ready = true;
        context->changed.notify_all();
    } // Launch may return now: context is gone after this point.

    struct End {
        TThread* self;
        ~End()
        {
            const bool release = self->FreeOnTerminate.load();
            self->finished_.store(true);
            if (release)
                delete self;
            {
                const std::lock_guard<std::mutex> lock(Runs().mutex);
                --Runs().running;
            }
            Runs().idle.notify_all();
        }
    } end{self};

    try {
        self->Execute();
    } catch (abi::__forced_unwind&) {
        throw; // thread cancellation must unwind on
    } catch (...) {
        // An error ends the thread quietly: a body that must tidy up or
        // report does so itself, and the end step above still runs.
    }
    return nullptr;
}

void TThread::SetPriority(TThreadPriority p)
{
    const int tid = tid_.load();
    if (tid == 0 || finished_.load())
        return; // the body has ended: there is nothing left to schedule

    errno = 0;
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (base == -1 && errno != 0)
        ThrowThreadError(errno);
    int target = base;
    switch (p) {
    case TThreadPriority::tpIdle:
        target = 19;
        break;
    case TThreadPriority::tpLowest:
        target = base + 2;
        break;
    case TThreadPriority::tpLower:
        target = base + 1;
        break;
    case TThreadPriority::tpNormal:
        target = base;
        break;
    case TThreadPriority::tpHigher:
        target = base - 1;
        break;
    case TThreadPriority::tpHighest:
        target = base - 2;
        break;
    case TThreadPriority::tpTimeCritical:
        target = -20;
        break;
    }
    target = std::clamp(target, -20, 19);

    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), target) == 0)
        return;
    int err = errno;
    if (err == ESRCH)
        return; // ended meanwhile
    if (err == EACCES || err == EPERM) {
        // Not permitted to go that low: the priority service may do it,
        // else go as low as RLIMIT_NICE allows, or stay where the thread is.
        if (RaiseThreadThroughService(tid, target))
            return;
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (current == -1 && errno != 0)
            ThrowThreadError(errno);
        rlimit limit{};
        int allowed = current;
        if (getrlimit(RLIMIT_NICE, &limit) == 0)
            allowed = std::min<int>(current, 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40)));
        const int clamped = std::max(target, allowed);
        if (clamped == current || setpriority(PRIO_PROCESS, static_cast<id_t>(tid), clamped) == 0)
            return;
        err = errno;
        if (err == ESRCH)
            return;
    }
    ThrowThreadError(err);
}

void TThread::Synchronize(const std::function<void()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no window's thread to wait for.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }

    auto call = std::make_shared<SyncCall>();
    {
        const std::lock_guard<std::mutex> post(PostMutex());
        auto guard = std::make_shared<DropGuard>(call);
        QMetaObject::invokeMethod(
            app,
            [call, guard, &fn] {
                {
                    const std::lock_guard<std::mutex> posted(PostMutex());
                }
                std::exception_ptr error;
                try {
                    fn();
                } catch (...) {
                    error = std::current_exception();
                }
                call->Finish(std::move(error));
            },
            Qt::QueuedConnection);
    }

    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(call->mutex);
        call->finished.wait(lock, [&] { return call->done; });
        // Taken out, so that the error object ends on this thread whichever
        // thread lets go of the call last.
        error = std::move(call->error);
    }
    if (error)
        std::rethrow_exception(error);
}

void TThread::Queue(std::function<void()> fn, QObject* context)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        fn();
        return;
    }
    auto call = std::make_shared<std::function<void()>>(std::move(fn));
    const std::lock_guard<std::mutex> post(PostMutex());
    QMetaObject::invokeMethod(
        context != nullptr ? context : app,
        [call] {
            {
                const std::lock_guard<std::mutex> posted(PostMutex());
            }
            try {
                (*call)();
            } catch (...) {
                // Nobody waits for a queued call; Qt must not see the error.
            }
        },
        Qt::QueuedConnection);
}

int TThread::Running()
{
    const std::lock_guard<std::mutex> lock(Runs().mutex);
    return Runs().running;
}

bool TThread::WaitUntilIdle(int milliseconds)
{
    std::unique_lock<std::mutex> lock(Runs().mutex);
    return Runs().idle.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                                [] { return Runs().running == 0; });
}

} // namespace kvarnel::platform
