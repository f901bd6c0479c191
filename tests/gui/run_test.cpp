// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include "ChamberScene.h"
#include "ModelThread.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace kvarnel;
using namespace kvarnel::testing;
using platform::MessageKind;

namespace {

// Counts what the worker makes; called on the worker's thread.
class Counting : public ModelObserver {
public:
    std::atomic<int> made{0};
    std::atomic<int> failAfter{-1}; // allocations allowed before one fails
    void BeforeAllocate() override
    {
        if (failAfter.load() >= 0 && made.load() >= failAfter.load())
            throw std::bad_alloc();
    }
    void ParticleAdded(const kvarnel::Particle&) override
    {
        ++made;
        std::unique_lock lock(gate);
        if (!holding)
            return;
        held = true;
        moved.notify_all();
        moved.wait_for(lock, std::chrono::seconds(10), [this] { return !holding; });
    }

    // Holds the worker at its next particle, so that what the window does
    // meanwhile cannot meet the run's end however the threads are scheduled.
    bool Hold()
    {
        std::unique_lock lock(gate);
        holding = true;
        // Never reached: let go, so that a failed test does not slow the run.
        if (!moved.wait_for(lock, std::chrono::seconds(10), [this] { return held; }))
            holding = false;
        return held;
    }
    void Release()
    {
        const std::lock_guard lock(gate);
        holding = false;
        moved.notify_all();
    }

private:
    std::mutex gate;
    std::condition_variable moved;
    bool holding = false;
    bool held = false;
};

class Run : public WindowFixture {
protected:
    Counting counting;
    void Prepare() override
    {
        WindowFixture::Prepare();
        SetModelObserver(&counting);
    }
    void Start() { ClickOn(window->SpeedButton1); }
    void ExpectIdleAfterRun()
    {
        EXPECT_FALSE(RunInProgress);
        EXPECT_TRUE(window->SpeedButton1->isEnabled());
        EXPECT_FALSE(window->SpeedButton2->isEnabled());
        EXPECT_EQ(FlowSpeed, 6.0f);
        EXPECT_EQ(ParticleHead, nullptr);
        EXPECT_EQ(ParticleCursor, nullptr);
    }
    void ExpectChartShowsHopperOne()
    {
        const auto& points = window->Chart1->Series1().Points();
        ASSERT_EQ(points.size(), 9u);
        const char* labels[] = {"<4", "4", "8", "12", "16", "20", "24", "28", "32"};
        for (size_t c = 0; c < 9; ++c) {
            EXPECT_EQ(points[c].X, static_cast<double>(c));
            EXPECT_EQ(points[c].Y, SizeHistogram[1][c]) << "class " << c;
            EXPECT_EQ(points[c].Label, QString::fromLatin1(labels[c]));
        }
    }
};

TEST_F(Run, FullRunChartsHopperOneAndComesBackIdle)
{
    EXPECT_TRUE(window->Chart1->Series1().Points().empty()) << "no bars before the first run";
    Start();
    EXPECT_TRUE(RunInProgress);
    EXPECT_FALSE(window->SpeedButton1->isEnabled());
    EXPECT_TRUE(window->SpeedButton2->isEnabled());
    EXPECT_TRUE(WaitFor([] { return FlowSpeed == 1.5f; }));
    ASSERT_TRUE(WaitForResults(1, 60000));
    EXPECT_EQ(resultsShown, 1);
    EXPECT_EQ(counting.made.load(), 138);
    ExpectIdleAfterRun();
    ExpectChartShowsHopperOne();
    EXPECT_TRUE(window->Timer1->Enabled()) << "one more redraw armed";
    EXPECT_TRUE(window->Image1->HasFrame());
    // The final sediment is in the composed scene.
    int caught = 0;
    for (int k = 1; k <= 3; ++k)
        caught += ZoneMass[k];
    EXPECT_GT(caught, 0);
    for (int k = 1; k <= 3; ++k)
        if (Hoppers[k].Height > 0) {
            const QRgb px = SceneBuffer->Canvas()->Image().pixel((Hoppers[k].Left + Hoppers[k].Right) / 2, 285);
            EXPECT_EQ(px, qRgb(0xA0, 0x05, 0x05)) << "hopper " << k;
        }

    // A second run starts from empty hoppers whatever the first one left.
    counting.made = 0;
    Start();
    window->SpeedButton2Click();
    ASSERT_TRUE(WaitForResults(2));
    EXPECT_EQ(counting.made.load(), 2);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(ZoneMass[k], 0);
        EXPECT_EQ(Hoppers[k].Height, 0);
    }
    ExpectChartShowsHopperOne();
}

TEST_F(Run, StopAtOnceMidRunAndTwiceEachGiveOneEnd)
{
    // At once: the first pass still runs in full.
    Start();
    ClickOn(window->SpeedButton2);
    EXPECT_FALSE(window->SpeedButton2->isEnabled());
    EXPECT_FALSE(window->SpeedButton1->isEnabled()) << "only the end of the run brings the start key back";
    ASSERT_TRUE(WaitForResults(1));
    ExpectIdleAfterRun();
    ExpectChartShowsHopperOne();

    // Mid-run, after frames have been shown.
    Start();
    window->Image1->ClearPresented();
    ASSERT_TRUE(WaitFor([&] { return window->Image1->HasFrame(); }));
    window->SpeedButton2Click();
    window->SpeedButton2Click(); // nothing more
    ASSERT_TRUE(WaitForResults(2));
    ExpectIdleAfterRun();

    // The stop key clicked while unavailable falls through to the picture.
    seen.clear();
    ClickOn(window->SpeedButton2);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].kind, MessageKind::Information);
    EXPECT_EQ(resultsShown, 2);
    EXPECT_TRUE(platform::TThread::WaitUntilIdle(5000));
    EXPECT_EQ(resultsShown, 2);
}

TEST_F(Run, CloseDuringARunIsRefusedAndStopsIt)
{
    Start();
    ASSERT_TRUE(counting.Hold());
    seen.clear();
    ClickOn(window->Button5);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(seen.empty()) << "no box and no display change";
    EXPECT_TRUE(window->SpeedButton2->isEnabled()) << "a close leaves the keys as they are";
    window->close(); // the system's close command, while the stop is pending
    EXPECT_TRUE(window->isVisible());
    counting.Release();
    ASSERT_TRUE(WaitForResults(1));
    EXPECT_EQ(resultsShown, 1);
    EXPECT_TRUE(seen.empty());

    window->close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].what, "box");
    EXPECT_EQ(seen[1].what, "display");
    EXPECT_EQ(seen[1].mode.dmPelsWidth, 1024u);
}

TEST_F(Run, AllocationFailureStillEndsInResults)
{
    counting.failAfter = 5; // the opening pair and three spawns
    Start();
    ASSERT_TRUE(WaitForResults(1));
    EXPECT_EQ(counting.made.load(), 5);
    ExpectIdleAfterRun();
    ExpectChartShowsHopperOne();
    EXPECT_TRUE(Boxes().empty()) << "errors inside a run are not reported";
}

TEST_F(Run, ErrorInTheEndOfRunStepLeavesAClosableWindow)
{
    ShowResultsFault = [] { throw std::runtime_error("chart"); };
    Start();
    window->SpeedButton2Click();
    ASSERT_TRUE(WaitFor([] { return !RunInProgress; }));
    ShowResultsFault = nullptr;
    EXPECT_TRUE(platform::TThread::WaitUntilIdle(5000)) << "the worker ends without a message";
    EXPECT_EQ(resultsShown, 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(window->SpeedButton2->isEnabled());
    EXPECT_FALSE(window->SpeedButton1->isEnabled()) << "the step stopped before the start key came back";
    EXPECT_EQ(ParticleHead, nullptr);
    EXPECT_EQ(FlowSpeed, 6.0f);
    window->close();
    EXPECT_FALSE(window->isVisible());
    // The start-up display change, then the close's box and the restore.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].what, "box");
    EXPECT_EQ(seen[2].what, "display");
}

TEST_F(Run, NoticeDuringARunRunGoesOnAndEndsBehindTheBox)
{
    bool endedInsideTheBox = false;
    platform::SetMessageSink([&](MessageKind, const QString&) {
        // A modal box: a nested loop until the user dismisses it, here once
        // the run has ended behind it.
        window->Image1->ClearPresented();
        EXPECT_TRUE(WaitFor([&] { return window->Image1->HasFrame(); })) << "frames go on behind the box";
        ModelThread->Terminate();
        endedInsideTheBox = WaitFor([&] { return resultsShown == 1; }, 10000);
    });
    Start();
    ClickOn(window->SpeedButton3);
    RecordBoxes();
    EXPECT_TRUE(endedInsideTheBox);
    ExpectIdleAfterRun();
}

} // namespace
