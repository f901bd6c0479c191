// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelThread.h"

#include "LabMode.h"
#include "MainUnit.h"
#include "ModelRun.h"
#include "Scene.h"
#include "Sync.h"

namespace kvarnel {

std::function<void()> ShowResultsFault;

namespace {

// What the worker adds around the model's passes: the pause that gives the
// window's thread its time, a frame per pass, the stop request, and the
// hand-off of the end-of-run step.
class WorkerPasses : public RunHooks {
public:
    explicit WorkerPasses(TModelThread& thread) : thread_(thread) {}

    void GuardedStart() override { thread_.FreeOnTerminate = true; }
    void Pause() override { platform::Sleep(5); }
    void Frame() override { thread_.RenderFrame(); }
    bool Terminated() override
    {
        stopped_ = thread_.Terminated();
        return stopped_;
    }
    void RunEnded() override
    {
        thread_.Summary = RunSummary{PassesMade, stopped_};
        thread_.Synchronize([this] { thread_.ShowResults(); });
    }

private:
    TModelThread& thread_;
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
    const bool stopHadFocus = w.SpeedButton2->hasFocus();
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
    w.RunKeysChanged(stopHadFocus);
    emit w.ResultsShown();
}

} // namespace kvarnel
