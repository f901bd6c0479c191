// SPDX-License-Identifier: GPL-3.0-or-later
#include "Run.h"

#include "Environment.h"
#include "MainUnit.h"
#include "ModelState.h"
#include "Pauses.h"
#include "Program.h"
#include "Settings.h"
#include "Thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kvarnel::bench {

namespace {

/// A posted event carrying when it was posted.
class ProbeEvent : public QEvent {
public:
    static QEvent::Type Kind()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit ProbeEvent(Clock::time_point posted) : QEvent(Kind()), Posted(posted) {}
    Clock::time_point Posted;
};

/// Lives on the window's thread and notes how late every probe arrives.
class Probe : public QObject {
public:
    std::vector<double> postedDelayMs;
    std::vector<Clock::time_point> postedAt; ///< when each of them was posted
    /// Nothing earlier is counted: set to the start key's click.
    Clock::time_point from = Clock::time_point::max();
    std::vector<double> timerLateMs;

    void Start()
    {
        postedDelayMs.reserve(20000);
        postedAt.reserve(20000);
        timerLateMs.reserve(20000);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const auto now = Clock::now();
            if (lastTick_ != Clock::time_point{} && lastTick_ >= from)
                timerLateMs.push_back(
                    std::max(0.0, std::chrono::duration<double, std::milli>(now - lastTick_).count() - 1.0));
            lastTick_ = now;
        });
        timer_.start();
        stop_ = false;
        poster_ = std::thread([this] {
            PauseExempt = true;
            auto next = Clock::now();
            while (!stop_.load(std::memory_order_relaxed)) {
                next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(next);
                QCoreApplication::postEvent(this, new ProbeEvent(Clock::now()));
            }
        });
    }
    void Stop()
    {
        timer_.stop();
        stop_ = true;
        if (poster_.joinable())
            poster_.join();
        QCoreApplication::removePostedEvents(this, ProbeEvent::Kind());
    }

protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() == ProbeEvent::Kind()) {
            const auto posted = static_cast<ProbeEvent*>(e)->Posted;
            if (posted >= from) {
                postedDelayMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
                postedAt.push_back(posted);
            }
        }
    }

private:
    QTimer timer_;
    std::thread poster_;
    std::atomic<bool> stop_{false};
    Clock::time_point lastTick_{};
};

/// Counts the window's repaints of the stand picture (frames shown).
class PaintCount : public QObject {
public:
    long paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

/// Counts the particles a run makes; a full run makes 138.
struct ParticleCount : ModelObserver {
    std::atomic<int> made{0};
    void ParticleAdded(const Particle&) override { ++made; }
};

struct RunResult {
    bool ended = false;
    double wallS = 0, cpuS = 0;
    double guiCpuS = 0; ///< the window's thread's share of cpuS
    Clock::time_point clicked;
    int particles = 0;
};

/// Clicks the start key and waits in the event loop for the end-of-run step.
RunResult FullRun(TKVARNEL& window, ParticleCount& count, const std::function<void(Clock::time_point)>& atClick = {})
{
    RunResult r;
    count.made = 0;
    QEventLoop loop;
    Clock::time_point ended{};
    const auto connection = QObject::connect(&window, &TKVARNEL::ResultsShown, &loop, [&] {
        ended = Clock::now();
        r.ended = true;
        loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(60000);

    const QPoint key = window.SpeedButton1->mapTo(&window, window.SpeedButton1->rect().center());
    const double cpu0 = CpuSeconds();
    const double gui0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    r.clicked = t0;
    if (atClick)
        atClick(t0);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, key);
    if (!r.ended)
        loop.exec();
    r.cpuS = CpuSeconds() - cpu0;
    r.guiCpuS = ThreadCpuSeconds() - gui0;
    QObject::disconnect(connection);
    if (r.ended)
        r.wallS = std::chrono::duration<double>(ended - t0).count();
    r.particles = count.made.load();
    return r;
}

/// A full run's length if every pause were exactly PassPauseMs, s.
double NominalRunS() { return RunPasses() * double{PassPauseMs} / 1000.0; }

void ReportRun(Report& report, int number, const RunResult& r, long paints)
{
    const std::lock_guard<std::mutex> lock(Pauses().mutex);
    const std::string run = "run" + std::to_string(number);
    report.Add(run + "_wall_s", r.wallS, "s");
    report.Add(run + "_cpu_s", r.cpuS, "s");
    report.Add(run + "_gui_cpu_s", r.guiCpuS, "s");
    report.Add(run + "_repaints", static_cast<double>(paints), "count");
    report.Add(run + "_pauses", static_cast<double>(Pauses().sleptMs.size()), "count");
    report.Add(run + "_pause_ms_min", Min(Pauses().sleptMs), "ms");
    report.Add(run + "_pause_ms_median", Median(Pauses().sleptMs), "ms");
    report.Add(run + "_pause_late_us_p99", Percentile(Pauses().lateUs, 99), "us");
}

/// A slow pump makes five times the passes, each with a fifth of the pause
/// and a frame only every 5 ms: its run should last about as long as one at
/// the full pump (run_wall_10hz_ratio near 1).
bool MeasureSlowPumpRuns(Report& report, TKVARNEL& window, ParticleCount& count, double fullPumpWallS, int runs)
{
    StandSettings slow = StartSettings();
    slow.pumpFrequency = MinPumpFrequency;
    ApplySettings(slow);
    std::vector<double> wall;
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) {
        const RunResult r = FullRun(window, count);
        if (!r.ended || r.particles != 138) {
            std::fprintf(stderr, "kvarnel-bench: a 10 Hz run did not end in full (%d particles)\n", r.particles);
            ok = false;
            break;
        }
        wall.push_back(r.wallS);
    }
    ApplySettings(StartSettings());
    if (!ok)
        return false;
    report.Add("run_wall_10hz_s", Median(wall), "s");
    report.Add("run_wall_10hz_ratio", Median(wall) / fullPumpWallS, "x");
    return true;
}

/// Clean runs first: wall and CPU time without any probe's own cost.
bool MeasureCleanRuns(Report& report, TKVARNEL& window, ParticleCount& count, PaintCount& paintCount, int runs)
{
    std::vector<double> wall, cpu, guiCpu;
    for (int i = 0; i < runs; ++i) {
        {
            const std::lock_guard<std::mutex> lock(Pauses().mutex);
            Pauses().sleptMs.clear();
            Pauses().lateUs.clear();
        }
        RecordingPauses = true;
        paintCount.paints = 0;
        const RunResult r = FullRun(window, count);
        RecordingPauses = false;
        const long paints = paintCount.paints;
        if (!r.ended || r.particles != 138) {
            std::fprintf(stderr, "kvarnel-bench: run %d did not end in full (%d particles)\n", i + 1, r.particles);
            return false;
        }
        wall.push_back(r.wallS);
        cpu.push_back(r.cpuS);
        guiCpu.push_back(r.guiCpuS);
        ReportRun(report, i + 1, r, paints);
    }
    report.Add("run_wall_s", Median(wall), "s");
    report.Add("run_ratio", Median(wall) / NominalRunS(), "x");
    report.Add("run_cpu_s", Median(cpu), "s");
    // The window's thread's part of it; the rest is the worker's.
    report.Add("run_gui_cpu_s", Median(guiCpu), "s");
    report.Add("run_pass_ms", Median(wall) * 1000.0 / RunPasses(), "ms");
    return MeasureSlowPumpRuns(report, window, count, Median(wall), runs);
}

void ReportProbes(Report& report, const Probe& probe, const RunResult& r)
{
    report.Add("ui_latency_ms_p99", Percentile(probe.postedDelayMs, 99), "ms");
    report.Add("ui_latency_ms_max", Max(probe.postedDelayMs), "ms");
    if (!probe.postedDelayMs.empty()) {
        // When the longest wait began, counted from the start key's click:
        // near 0 is the start, near run_wall_s the end-of-run step.
        const auto worst =
            std::max_element(probe.postedDelayMs.begin(), probe.postedDelayMs.end()) - probe.postedDelayMs.begin();
        report.Add("ui_latency_max_at_s",
                   std::chrono::duration<double>(probe.postedAt[static_cast<std::size_t>(worst)] - r.clicked).count(),
                   "s");
    }
    report.Add("ui_latency_ms_median", Median(probe.postedDelayMs), "ms");
    report.Add("ui_latency_events", static_cast<double>(probe.postedDelayMs.size()), "count");
    report.Add("ui_timer_late_ms_p99", Percentile(probe.timerLateMs, 99), "ms");
    report.Add("ui_timer_late_ms_max", Max(probe.timerLateMs), "ms");
    report.Add("ui_timer_ticks", static_cast<double>(probe.timerLateMs.size()), "count");
    report.Add("probed_run_wall_s", r.wallS, "s");
}

/// One more run with the probes: the window's thread answering a 1 ms timer
/// and events posted every millisecond from another thread.
bool MeasureProbedRun(Report& report, TKVARNEL& window, ParticleCount& count)
{
    Probe probe;
    probe.Start();
    {
        // The probes settle before the click (an event loop of our own:
        // QTest::qWait pauses the thread between its rounds).
        QEventLoop settle;
        QTimer::singleShot(50, &settle, &QEventLoop::quit);
        settle.exec();
    }
    const RunResult r = FullRun(window, count, [&](Clock::time_point click) { probe.from = click; });
    probe.Stop();
    if (!r.ended)
        return false;
    ReportProbes(report, probe, r);
    return true;
}

} // namespace

bool MeasureRun(Report& report, int runs)
{
    if (!EnterPictureFolder())
        return false;
    UseFakes();
    ParticleCount count;
    SetModelObserver(&count);
    StartUp();
    std::unique_ptr<TKVARNEL> window(CreateMainWindow());
    if (!QTest::qWaitForWindowExposed(window.get()) ||
        !QTest::qWaitFor([&] { return window->Image1->HasFrame(); }, 5000)) {
        std::fprintf(stderr, "kvarnel-bench: the window showed no chamber frame\n");
        return false;
    }

    PaintCount paintCount;
    window->Image1->installEventFilter(&paintCount);
    const bool ok =
        MeasureCleanRuns(report, *window, count, paintCount, runs) && MeasureProbedRun(report, *window, count);
    report.Add("peak_rss_mb", PeakRssMb(), "MB");

    platform::TThread::WaitUntilIdle(20000);
    window->close();
    window.reset();
    QCoreApplication::processEvents();
    SetModelObserver(nullptr);
    DropFakes();
    return ok;
}

} // namespace kvarnel::bench
