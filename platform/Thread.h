// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A worker thread in the shape the model run relies on: it starts at once,
// stops only when asked (a flag it reads itself), can release itself when its
// body returns, and can hand a call to the window's thread and wait for it.
#include <atomic>
#include <functional>
#include <memory>

#include <QtCore/qglobal.h>

QT_FORWARD_DECLARE_CLASS(QObject)

namespace kvarnel::platform {

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread {
public:
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    virtual ~TThread();

    /// Constructs T with args and starts its Execute on a new thread. Raises
    /// EPlatformError ("Thread creation error: ...") when no thread can be made.
    template <class T, class... Args> static T* Start(Args&&... args)
    {
        std::unique_ptr<T> t(new T(std::forward<Args>(args)...));
        t->Launch();
        return t.release();
    }

    /// Asks the thread to stop; returns at once.
    void Terminate() { terminated_.store(true, std::memory_order_relaxed); }
    bool Terminated() const { return terminated_.load(std::memory_order_relaxed); }

    /// Set by Execute: the object deletes itself once Execute has returned.
    std::atomic<bool> FreeOnTerminate{false};

    /// Sets the thread's scheduling priority relative to the process's.
    /// A level the process may not reach is clamped, not refused; a genuine
    /// failure raises EPlatformError ("Thread error: ...").
    void SetPriority(TThreadPriority p);

    /// Runs `fn` on the window's thread from its event loop (nested loops
    /// included) and blocks until it has returned; an exception raised there
    /// is raised again here. On the window's thread itself it simply calls fn.
    void Synchronize(const std::function<void()>& fn);

    /// Queues `fn` to run on the window's thread from its event loop and
    /// returns at once, from any thread (a worker's repaint request). With a
    /// `context` (an object of the window's thread) the call is dropped if
    /// the context is destroyed first. An exception raised by fn is dropped.
    /// Without an application object fn runs at once. Calls queued by one
    /// thread run in the order queued.
    static void Queue(std::function<void()> fn, QObject* context = nullptr);

    /// Number of TThread bodies still running (until just after their
    /// self-release). For orderly shutdown and tests.
    static int Running();
    /// Waits until Running() is 0 or the deadline passes; true when idle.
    static bool WaitUntilIdle(int milliseconds);

protected:
    TThread() = default;
    virtual void Execute() = 0;

private:
    void Launch();
    static void* Trampoline(void* self);

    std::atomic<bool> terminated_{false};
    /// The thread's kernel id, for its nice value; set before Launch returns.
    std::atomic<int> tid_{0};
    /// Set once Execute has returned: the id may then belong to another thread.
    std::atomic<bool> finished_{false};
};

} // namespace kvarnel::platform
