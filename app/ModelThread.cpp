// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelThread.h"

#include "LabMode.h"
#include "MainUnit.h"
#include "ModelRun.h"
#include "Scene.h"
#include "Sync.h"

#include <chrono>

namespace kvarnel {

std::function<void()> ShowResultsFault;

namespace {

/// The pause of a pass at the base frequency, and the least wall time
/// between two frames at any frequency.
constexpr std::uint32_t BasePauseUs = 5000;

// What the worker adds around the model's passes: the pause that gives the
// window's thread its time, a frame per pass, the stop request, and the
// hand-off of the end-of-run step. A slower pump makes more, shorter passes
// (RunPasses): the pause shrinks with the frequency and a frame is drawn
// once per 5 ms of wall time, so a run lasts about as long at every
// frequency. At the base frequency every pass pauses 5 ms and draws its
// frame.
class WorkerPasses : public RunHooks {
public:
    explicit WorkerPasses(TModelThread& thread)
        : thread_(thread),
          pauseUs_(
              static_cast<std::uint32_t>(BasePauseUs * static_cast<std::uint64_t>(PumpFrequency) / BaseFrequencyHz)),
          everyPass_(PumpFrequency == BaseFrequencyHz),
          passes_(RunPasses())
    {
    }

    void GuardedStart() override { thread_.FreeOnTerminate = true; }
    void Pause() override { platform::SleepMicroseconds(pauseUs_); }
    void Frame() override
    {
        const auto now = Clock::now();
        if (everyPass_ || now - lastFrame_ >= std::chrono::microseconds(BasePauseUs) || PassesMade + 1 >= passes_) {
            lastFrame_ = now;
            thread_.RenderFrame();
        }
    }
    bool Terminated() override
    {
        stopped_ = thread_.Terminated();
        return stopped_;
    }
    void RunEnded() override
    {
        thread_.Summary = RunSummary{PassesMade, stopped_, ParticlesMade};
        thread_.Synchronize([this] { thread_.ShowResults(); });
    }

private:
    using Clock = std::chrono::steady_clock;
    TModelThread& thread_;
    std::uint32_t pauseUs_;
    bool everyPass_;
    unsigned passes_;
    Clock::time_point lastFrame_{};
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

void TModelThread::ShowResults()
{
    TKVARNEL& w = *KVARNEL;
    w.SpeedButton2->setEnabled(false);
    RunInProgress = false;
    if (ShowResultsFault)
        ShowResultsFault();
    if (w.Lab != nullptr)
        w.Lab->RunEnded(Summary);
    else
        FillResultChart(*w.Chart1);
    w.RedrawScene();
    w.Timer1->SetEnabled(true);
    w.SpeedButton1->setEnabled(true);
    emit w.ResultsShown();
}

} // namespace kvarnel
