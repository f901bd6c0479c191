// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kvarnel::platform;

namespace {

// Each test gets a fresh unnamed mutex that starts unowned and is closed after the test.
class Mutex : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = CreateMutexA(nullptr, false, nullptr);
        ASSERT_NE(h, nullptr);
    }
    void TearDown() override { CloseHandle(h); }
    HANDLE h = nullptr;
};

TEST_F(Mutex, IsRecursiveForItsOwner)
{
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_FALSE(ReleaseMutex(h)); // no longer owned
}

TEST_F(Mutex, ReleaseByANonOwnerFails)
{
    ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    bool released = true;
    // released starts true, so the check passes only if the non-owner's call itself returns false.
    std::thread([&] { released = ReleaseMutex(h); }).join();
    EXPECT_FALSE(released);
    EXPECT_TRUE(ReleaseMutex(h));
}

TEST_F(Mutex, FiniteWaitTimesOutWhileAnotherThreadOwnsIt)
{
    ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    std::uint32_t zero = 0, finite = 0;
    // Both waits run on a thread that does not own the mutex. The zero wait returns at once; the
    // 20 ms wait runs out.
    std::thread([&] {
        zero = WaitForSingleObject(h, 0);
        finite = WaitForSingleObject(h, 20);
    }).join();
    EXPECT_EQ(zero, WAIT_TIMEOUT);
    EXPECT_EQ(finite, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(h));
}

TEST_F(Mutex, OwnerThatEndedLeavesItAbandonedThenUsable)
{
    // The thread ends while it still owns the mutex, without releasing it.
    std::thread([&] { ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0); }).join();

    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(h)); // the waiter owned it
    // Usable as before, from this thread and from another.
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(h));
    // It starts as WAIT_FAILED so that only a real WAIT_OBJECT_0 passes.
    std::uint32_t other = WAIT_FAILED;
    std::thread([&] {
        other = WaitForSingleObject(h, 1000);
        ReleaseMutex(h);
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
}

TEST(MutexNullHandle, EveryCallFailsAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
    // A null handle with an INFINITE wait must fail at once rather than block.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(ReleaseMutex(nullptr));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(MutexCreate, NamedMutexIsRefused) { EXPECT_EQ(CreateMutexA(nullptr, false, "Kvarnel"), nullptr); }

TEST(Sleep, LastsAtLeastTheTimeAsked)
{
    // Timer slack is minimised before timing; each sleep must last at least as long as asked.
    MinimiseTimerSlack();
    for (std::uint32_t ms : {0u, 1u, 5u, 20u}) {
        const auto start = std::chrono::steady_clock::now();
        Sleep(ms);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms << " ms";
    }
}

} // namespace
