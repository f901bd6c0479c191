// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelThread.h"

#include "ChamberScene.h"
#include "MainUnit.h"
#include "ModelRun.h"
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

void TModelThread::ShowResults() { KVARNEL->EndOfRun(Summary); }

} // namespace kvarnel
