// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dialogs.h"
#include "Graphics.h"
#include "Thread.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

using namespace kvarnel::platform;
using kvarnel::testing::DispatchEventsFor;
using kvarnel::testing::WaitFor;

namespace {

/// A thread whose body is a function of the test's.
class Body : public TThread {
public:
    // `deleted`, when given, is set by the destructor, so a test can see when FreeOnTerminate has
    // removed the object.
    Body(std::function<void(Body&)> body, std::atomic<bool>* deleted = nullptr)
        : body_(std::move(body)),
          deleted_(deleted)
    {
    }
    ~Body() override
    {
        if (deleted_ != nullptr)
            deleted_->store(true);
    }
    using TThread::Synchronize;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(Body&)> body_;
    std::atomic<bool>* deleted_;
};

class Thread : public ::testing::Test {
protected:
    // Fails the test when threads from an earlier test are still running after 5 s.
    void SetUp() override { ASSERT_TRUE(TThread::WaitUntilIdle(5000)); }
    void TearDown() override
    {
        // Every test's threads end within the test.
        EXPECT_TRUE(WaitFor([] { return TThread::Running() == 0; }));
    }
};

TEST_F(Thread, SynchronizeRunsOnTheWindowThreadAndRethrows)
{
    std::atomic<bool> ranOnMain{false}, deleted{false};
    std::string caught;
    QThread* const mainThread = QThread::currentThread();
    // The pointer is discarded because FreeOnTerminate deletes the object once Execute returns.
    TThread::Start<Body>(
        [&](Body& self) {
            self.FreeOnTerminate = true;
            self.Synchronize([&] { ranOnMain = QThread::currentThread() == mainThread; });
            try {
                // The exception thrown on the window's thread reaches the worker as an
                // EPlatformError.
                self.Synchronize([] { throw EPlatformError("boom"); });
            } catch (const EPlatformError& e) {
                caught = e.what();
            }
        },
        &deleted);
    // deleted is set only after the body returns, so ranOnMain and caught are final once it is
    // true.
    ASSERT_TRUE(WaitFor([&] { return deleted.load(); }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(caught, "boom");
}

TEST_F(Thread, SynchronizeOnTheWindowThreadCallsDirectly)
{
    std::atomic<bool> go{false};
    // FreeOnTerminate is not set here, so the test deletes the object itself after the thread is
    // idle.
    Body* body = TThread::Start<Body>([&](Body&) {
        while (!go)
            QThread::msleep(1);
    });
    int calls = 0;
    // This runs on the window's thread, so the call runs before Synchronize returns, without any
    // event dispatch.
    body->Synchronize([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    go = true;
    ASSERT_TRUE(TThread::WaitUntilIdle(5000));
    delete body;
}

TEST_F(Thread, SynchronizeRunsWhileAMessageBoxIsOpen)
{
    SetMessageSink({});
    // Should the hand-off not run inside the box's loop, close the box
    // anyway so that the test fails instead of hanging.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    rescue.start(10000);

    std::atomic<bool> closedByWorker{false}, deleted{false};
    // Opening the box from a timer lets the box run inside the event loop that WaitFor drives
    // below. ShowMessageBox does not return until the box closes.
    QTimer::singleShot(0, [&] {
        TThread::Start<Body>(
            [&](Body& self) {
                self.FreeOnTerminate = true;
                // Wait for the box, then close it from the window's thread.
                for (int i = 0; i < 1000; ++i) {
                    bool open = false;
                    self.Synchronize([&] { open = QApplication::activeModalWidget() != nullptr; });
                    if (open)
                        break;
                    QThread::msleep(5);
                }
                self.Synchronize([&] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                        box->accept();
                        closedByWorker = true;
                    }
                });
            },
            &deleted);
        ShowMessageBox(MessageKind::Information, QStringLiteral("waiting"));
    });
    // 15 s is longer than the rescue timer's 10 s, so a box closed by the rescue still lets the
    // worker finish.
    ASSERT_TRUE(WaitFor([&] { return deleted.load(); }, 15000));
    EXPECT_TRUE(closedByWorker);
}

TEST_F(Thread, QueuedCallsRunOnTheWindowThreadInOrderWithoutWaiting)
{
    std::vector<int> order;
    std::atomic<bool> deleted{false}, allOnMain{true};
    QThread* const mainThread = QThread::currentThread();
    TThread::Start<Body>(
        [&](Body& self) {
            self.FreeOnTerminate = true;
            for (int i = 0; i < 100; ++i) {
                // i is captured by value. order is touched only on the window's thread, where the
                // queued calls run.
                TThread::Queue([&, i] {
                    allOnMain = allOnMain && QThread::currentThread() == mainThread;
                    order.push_back(i);
                });
            }
            TThread::Queue([] { throw EPlatformError("dropped"); });
        },
        &deleted);
    // The window's thread dispatches nothing while it waits here, so the
    // worker can only end if queuing does not wait for the calls.
    ASSERT_TRUE(TThread::WaitUntilIdle(5000));
    // Nothing has been dispatched yet, so no queued call has run.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(WaitFor([&] { return order.size() == 100; }));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(order[i], i);
    DispatchEventsFor(20); // the throwing call passes quietly
}

TEST_F(Thread, QueuedCallOfADestroyedContextIsDropped)
{
    auto* context = new QObject;
    bool ranKept = false, ranDropped = false;
    QObject kept;
    // Both calls are queued before context is deleted. Only the one whose context still exists may
    // run.
    TThread::Queue([&] { ranDropped = true; }, context);
    TThread::Queue([&] { ranKept = true; }, &kept);
    delete context;
    ASSERT_TRUE(WaitFor([&] { return ranKept; }));
    EXPECT_FALSE(ranDropped);
}

TEST_F(Thread, FreeOnTerminateDeletesTheObjectAfterExecute)
{
    std::atomic<bool> deleted{false};
    TThread::Start<Body>([](Body& self) { self.FreeOnTerminate = true; }, &deleted);
    ASSERT_TRUE(TThread::WaitUntilIdle(5000));
    EXPECT_TRUE(deleted);

    // Without it the object outlives its body.
    std::atomic<bool> kept{false};
    Body* body = TThread::Start<Body>([](Body&) {}, &kept);
    ASSERT_TRUE(TThread::WaitUntilIdle(5000));
    // The body has ended, but without FreeOnTerminate the object is still alive.
    EXPECT_FALSE(kept);
    delete body;
}

TEST_F(Thread, ErrorInExecuteEndsTheThreadQuietly)
{
    std::atomic<bool> deleted{false};
    TThread::Start<Body>(
        [](Body& self) {
            self.FreeOnTerminate = true;
            // FreeOnTerminate is set before the throw, so the object is still deleted.
            throw std::runtime_error("lost");
        },
        &deleted);
    ASSERT_TRUE(TThread::WaitUntilIdle(5000));
    EXPECT_TRUE(deleted);
}

TEST_F(Thread, TerminateSetsTheFlagTheBodyReads)
{
    std::atomic<int> passes{0};
    Body* body = TThread::Start<Body>([&](Body& self) {
        while (!self.Terminated()) {
            ++passes;
            QThread::msleep(1);
        }
    });
    EXPECT_EQ(TThread::Running(), 1);
    EXPECT_FALSE(body->Terminated());
    // Returns false because the body keeps looping until Terminate.
    EXPECT_FALSE(TThread::WaitUntilIdle(30));
    body->Terminate();
    EXPECT_TRUE(body->Terminated());
    ASSERT_TRUE(TThread::WaitUntilIdle(5000));
    EXPECT_EQ(TThread::Running(), 0);
    EXPECT_GT(passes, 0);
    delete body;
}

/// A thread that reports its own nice value on request.
class NiceReporter : public TThread {
public:
    // Hands a request to Execute and blocks until the thread has stored its nice value and cleared
    // asked_. It is answered only while Execute is still looping.
    int Ask()
    {
        std::unique_lock<std::mutex> lock(m_);
        asked_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return !asked_; });
        return nice_;
    }
    void Quit()
    {
        // The notify is sent under m_, so Execute, which checks Terminated() under the same lock,
        // cannot miss the wake-up.
        Terminate();
        const std::lock_guard<std::mutex> lock(m_);
        cv_.notify_all();
    }

protected:
    void Execute() override
    {
        std::unique_lock<std::mutex> lock(m_);
        while (!Terminated()) {
            cv_.wait(lock, [&] { return asked_ || Terminated(); });
            if (asked_) {
                // getpriority can legitimately return -1, so errno is cleared first to tell a
                // value from an error.
                errno = 0;
                nice_ = getpriority(PRIO_PROCESS, 0); // this thread's
                asked_ = false;
                cv_.notify_all();
            }
        }
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool asked_ = false;
    int nice_ = 0;
};

TEST_F(Thread, SetPriorityMovesTheThreadsNiceValue)
{
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    NiceReporter* t = TThread::Start<NiceReporter>();

    EXPECT_NO_THROW(t->SetPriority(TThreadPriority::tpHighest)); // clamped if not permitted
    // Two steps up, as far as this process may go: root anywhere, anyone
    // else down to the floor that RLIMIT_NICE sets (20 - limit).
    int floor = -20;
    if (geteuid() != 0) {
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_NICE, &limit), 0);
        // Example: with a limit of 30 and base 0 the floor is -10, and the expected value is
        // max(-2, -10) = -2. With a limit of 0 the floor is min(base, 20) = base, so nothing
        // changes.
        const rlim_t cur = std::min<rlim_t>(limit.rlim_cur, 40);
        floor = std::min(base, 20 - static_cast<int>(cur));
    }
    EXPECT_EQ(t->Ask(), std::max(base - 2, floor));

    // Going down is always permitted.
    t->SetPriority(TThreadPriority::tpLowest);
    // Two steps down, capped at the maximum of 19; from base 0 that is 2.
    EXPECT_EQ(t->Ask(), std::min(base + 2, 19));
    t->SetPriority(TThreadPriority::tpIdle);
    EXPECT_EQ(t->Ask(), 19);

    t->Quit();
    ASSERT_TRUE(TThread::WaitUntilIdle(5000));
    t->SetPriority(TThreadPriority::tpNormal); // after its body: nothing to do
    delete t;
}

} // namespace
