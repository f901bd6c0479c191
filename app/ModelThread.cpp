// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelThread.h"

#include "ChamberScene.h"
#include "MainUnit.h"
#include "ModelRun.h"
#include "Sync.h"

#include <chrono>

namespace kvarnel {

std::function<void()> ShowResultsFault;

namespace {

/// The pause of a pass at the base frequency, and the least wall time
/// between two frames at any frequency.
constexpr std::chrono::microseconds BasePause = std::chrono::milliseconds(PassPauseMs);

// What the worker adds around the model's passes: the pause that gives the
// window's thread its time, a frame per pass, the stop request, and the
// hand-off of the end-of-run step. A slower pump makes more, shorter passes
// (RunPasses): each pauses 5 × f/50 ms, counted on the wall clock from the
// end of the last frame, so that a sleep's overshoot is not paid once per
// pass; a frame is drawn once 5 ms have passed since the last one, and on
// the last pass. So a run lasts about as long at every frequency. At the
// base frequency every pass pauses 5 ms and draws its frame.
class WorkerPasses : public RunHooks {
public:
    explicit WorkerPasses(TModelThread& thread)
        : thread_(thread),
          pause_(BasePause * PumpFrequency / BaseFrequencyHz),
          everyPass_(PumpFrequency == BaseFrequencyHz),
          passes_(RunPasses())
    {
        DrainChamber = thread.DrainChamber;
    }

    void GuardedStart() override
    {
        thread_.FreeOnTerminate = true;
        lastFrame_ = next_ = Clock::now();
    }
    void Pause() override
    {
        if (everyPass_) {
            platform::Sleep(static_cast<std::uint32_t>(BasePause.count() / 1000));
            return;
        }
        next_ += pause_;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(next_ - Clock::now());
        if (left.count() > 0)
            platform::SleepMicroseconds(static_cast<std::uint32_t>(left.count()));
    }
    void Frame() override
    {
        // The last feeding pass always shows; a drain's end is shown by the
        // end-of-run step.
        if (!everyPass_ && Clock::now() - lastFrame_ < BasePause && PassesMade + 1 != passes_)
            return;
        thread_.RenderFrame();
        lastFrame_ = next_ = Clock::now();
    }
    bool Terminated() override
    {
        stopped_ = thread_.Terminated();
        return stopped_;
    }
    void DrainStarted() override
    {
        platform::TThread::Queue([] { KVARNEL->ChamberDraining(); }, KVARNEL);
    }
    void RunEnded() override
    {
        thread_.Summary = RunSummary{PassesMade, stopped_, ParticlesMade, DrainPassesMade};
        thread_.Synchronize([this] { thread_.ShowResults(); });
    }

private:
    using Clock = std::chrono::steady_clock;
    TModelThread& thread_;
    std::chrono::microseconds pause_;
    bool everyPass_;
    unsigned passes_;
    Clock::time_point lastFrame_{}, next_{};
    bool stopped_ = false;
};

} // namespace

void TModelThread::Execute()
{
    platform::MinimiseTimerSlack();
    WorkerPasses passes(*this);
    ExecuteRun(passes);
}

void TModelThread::RenderFrame() { ComposeFrame(FrameKind::WithParticles, *KVARNEL); }

void TModelThread::ShowResults() { KVARNEL->EndOfRun(Summary); }

} // namespace kvarnel
