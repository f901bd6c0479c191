// SPDX-License-Identifier: GPL-3.0-or-later
// Start, stop and close requests at random moments, many times over: every
// run must end with exactly one end-of-run step and leave the window idle,
// and nothing may deadlock. KVARNEL_STRESS_CYCLES sets the count (CI runs
// the full thousand under the sanitizers), shared out among shards that run
// side by side, each a program of its own with a seed of its own.
#include "WindowFixture.h"

#include <QRandomGenerator>
#include <QTest>

using namespace kvarnel;
using namespace kvarnel::testing;

namespace {

int Cycles()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KVARNEL_STRESS_CYCLES", &ok);
    return ok && n > 0 ? n : 40;
}

constexpr int Shards = 4;

class Stress : public WindowFixture, public ::testing::WithParamInterface<int> {
protected:
    QRandomGenerator random{20261216u + static_cast<unsigned>(GetParam())};

    void Linger()
    {
        WaitFor([] { return false; }, static_cast<int>(random.bounded(51)));
    }

    // A closed window is gone for good; the next cycle gets a new one, as a
    // restarted program would.
    void ReopenIfClosed()
    {
        if (window->isVisible())
            return;
        delete window;
        window = CreateMainWindow();
        QObject::connect(window, &TKVARNEL::ResultsShown, [this] { ++resultsShown; });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
};

TEST_P(Stress, RandomStartsStopsAndClosesAlwaysEndCleanly)
{
    const int shard = GetParam();
    const int cycles = Cycles() * (shard + 1) / Shards - Cycles() * shard / Shards;
    int started = 0;
    for (int i = 0; i < cycles; ++i) {
        ReopenIfClosed();
        ASSERT_TRUE(window->SpeedButton1->isEnabled()) << "cycle " << i;
        ClickOn(window->SpeedButton1);
        ASSERT_TRUE(RunInProgress) << "cycle " << i;
        ++started;
        // Two requests at random moments: stop key, close button or the
        // system's close command, in any mix.
        for (int r = 0; r < 2; ++r) {
            Linger();
            switch (random.bounded(3)) {
            case 0:
                if (window->SpeedButton2->isEnabled())
                    ClickOn(window->SpeedButton2);
                break;
            case 1:
                if (window->isVisible())
                    ClickOn(window->Button5);
                break;
            default:
                window->close();
                break;
            }
        }
        if (RunInProgress)
            window->SpeedButton2Click();
        ASSERT_TRUE(WaitFor([&] { return resultsShown == started; }, 10000)) << "cycle " << i << " hung";
        EXPECT_FALSE(RunInProgress);
        EXPECT_EQ(ParticleHead, nullptr);
        EXPECT_EQ(FlowSpeed, 6.0f);
        EXPECT_FALSE(window->SpeedButton2->isEnabled());
        EXPECT_TRUE(window->SpeedButton1->isEnabled());
        ASSERT_TRUE(platform::TThread::WaitUntilIdle(5000)) << "cycle " << i;
        EXPECT_EQ(resultsShown, started) << "exactly one end per run";
        if (::testing::Test::HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Shard, Stress, ::testing::Range(0, Shards));

} // namespace
