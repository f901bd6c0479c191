// kvarnel-bench: what a user of the stand feels, measured on the program's
// own code paths — the cost of one frame, the length and CPU cost of a full
// run through the real worker, how promptly the window's thread answers
// during that run, the time to the first chamber frame, and peak memory.
//
// Every figure is printed as one line "name value unit"; --json prints one
// JSON object instead. The window runs in-process on Qt's offscreen platform
// with the display and priority back ends faked and every message box
// recorded, so nothing on the machine changes and nothing blocks.
#include "Dialogs.h"
#include "Display.h"
#include "Priority.h"
#include "Graphics.h"
#include "MainUnit.h"
#include "ModelState.h"
#include "Program.h"
#include "Scene.h"
#include "Sync.h"
#include "Thread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kvarnel;
using Clock = std::chrono::steady_clock;

namespace {

// ---- Pauses as the worker actually sleeps them ------------------------------
//
// platform::Sleep pauses with clock_nanosleep on an absolute CLOCK_MONOTONIC
// deadline. This program defines clock_nanosleep itself (below), so that
// call lands here first: while a run is being measured, every absolute pause
// of another thread is timed from the moment it was asked for (the deadline
// less the pause length) to its return. Nothing else of the program changes.

struct PauseLog {
    std::mutex mutex;
    std::vector<double> sleptMs; ///< from the pause's start to its return
    std::vector<double> lateUs;  ///< return past the deadline
};
PauseLog& Pauses()
{
    static PauseLog log;
    return log;
}
std::atomic<bool> RecordingPauses{false};
thread_local bool PauseExempt = false; ///< the bench's own threads
constexpr double WorkerPauseMs = 5.0;  ///< the pause of every pass

using ClockNanosleepFn = int (*)(clockid_t, int, const timespec*, timespec*);

double ToNs(const timespec& t)
{
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

} // namespace

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain)
{
    static const auto real = reinterpret_cast<ClockNanosleepFn>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    if (real == nullptr)
        return ENOSYS;
    const bool timed = RecordingPauses.load(std::memory_order_relaxed) && !PauseExempt &&
                       clock == CLOCK_MONOTONIC && (flags & TIMER_ABSTIME) != 0;
    const int rc = real(clock, flags, request, remain);
    if (timed && rc == 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double deadline = ToNs(*request);
        const double late = ToNs(now) - deadline;
        const double slept = late + WorkerPauseMs * 1e6;
        PauseLog& log = Pauses();
        const std::lock_guard<std::mutex> lock(log.mutex);
        log.sleptMs.push_back(slept / 1e6);
        log.lateUs.push_back(late / 1e3);
    }
    return rc;
}

namespace {

// ---- Figures ------------------------------------------------------------------

struct Figure {
    std::string name;
    double value;
    std::string unit;
};

class Report {
public:
    void Add(const std::string& name, double value, const std::string& unit)
    {
        figures_.push_back({name, value, unit});
        if (!json_) {
            std::printf("%s %s %s\n", name.c_str(), Format(value).c_str(), unit.c_str());
            std::fflush(stdout);
        }
    }
    void SetJson(bool json) { json_ = json; }
    void Finish() const
    {
        if (!json_)
            return;
        std::printf("{");
        for (std::size_t i = 0; i < figures_.size(); ++i)
            std::printf("%s\n  \"%s\": {\"value\": %s, \"unit\": \"%s\"}", i ? "," : "", figures_[i].name.c_str(),
                        Format(figures_[i].value).c_str(), figures_[i].unit.c_str());
        std::printf("\n}\n");
    }

private:
    static std::string Format(double v)
    {
        if (!std::isfinite(v))
            return "null";
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4g", v);
        // %.4g may print 1.235e+04; keep plain decimals for sizes we report.
        if (std::strchr(buf, 'e') != nullptr)
            std::snprintf(buf, sizeof buf, "%.1f", v);
        return buf;
    }
    std::vector<Figure> figures_;
    bool json_ = false;
};

/// Nearest-rank percentile of an unsorted sample; NaN when it is empty.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}
double Median(const std::vector<double>& v) { return Percentile(v, 50); }
double Max(const std::vector<double>& v) { return v.empty() ? std::nan("") : *std::max_element(v.begin(), v.end()); }
double Min(const std::vector<double>& v) { return v.empty() ? std::nan("") : *std::min_element(v.begin(), v.end()); }

double MicrosSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double ThreadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

/// CPU seconds of the calling thread alone.
double ThreadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

double PeakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// ---- Fakes: no display switch, no priority change, no box --------------------

class FakeDisplay : public platform::DisplayBackend {
public:
    bool EnumMode(std::uint32_t n, platform::DEVMODEA* m) override
    {
        if (n != 0)
            return false;
        *m = {platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT | platform::DM_BITSPERPEL, 24, 800, 600, 60};
        return true;
    }
    long ChangeMode(const platform::DEVMODEA&, std::uint32_t) override { return platform::DISP_CHANGE_SUCCESSFUL; }
    int ScreenWidth() override { return 800; }
    int ScreenHeight() override { return 600; }
};

class FakePriority : public platform::PriorityBackend {
public:
    bool RaiseProcess(std::uint32_t) override { return true; }
    bool RaiseThread(int, int) override { return false; }
};

FakeDisplay& Display()
{
    static FakeDisplay display;
    return display;
}

std::vector<QString>& Boxes()
{
    static std::vector<QString> boxes;
    return boxes;
}

void UseFakes()
{
    platform::SetDisplayBackend(&Display());
    static FakePriority priority;
    platform::SetPriorityBackend(&priority);
    platform::SetMessageSink([](platform::MessageKind, const QString& text) { Boxes().push_back(text); });
}

void DropFakes()
{
    platform::SetMessageSink({});
    platform::SetDisplayBackend(nullptr);
    platform::SetPriorityBackend(nullptr);
}

/// The scene picture: beside the program (where the build copies it), else
/// the one in the source tree.
QString ScenePicturePath()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(ScenePictureFile));
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(KVARNEL_SCENE_PICTURE);
}

/// The window reads the picture from its working directory, as it does
/// when started from its folder.
bool EnterPictureFolder()
{
    const QString picture = ScenePicturePath();
    if (!QFileInfo::exists(picture)) {
        std::fprintf(stderr, "kvarnel-bench: scene picture not found: %s\n", qPrintable(picture));
        return false;
    }
    return QDir::setCurrent(QFileInfo(picture).absolutePath());
}

// ---- Frames -------------------------------------------------------------------

/// A window surface like the main window's: the 800 x 600 client area.
class BenchTarget : public FrameTarget {
public:
    BenchTarget() : image_(800, 600, QImage::Format_RGB32), canvas_(&image_) { image_.fill(Qt::white); }
    platform::TCanvas& Surface() override { return canvas_; }
    void RequestRepaint() override { ++repaints_; }
    long Repaints() const { return repaints_; }

private:
    QImage image_;
    platform::TCanvas canvas_;
    long repaints_ = 0;
};

/// Particles spread over the chamber from a fixed seed, each drawn where the
/// model would have left it: inside the band, above the hopper floors.
void PlaceParticles(int count, std::uint32_t seed)
{
    FreeParticles();
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> size(0, 14), x(8, 789), y(60, 285);
    for (int i = 0; i < count; ++i) {
        AddParticle();
        Particle* p = ParticleCursor;
        p->Size = static_cast<std::uint16_t>(size(gen));
        p->X = static_cast<std::uint16_t>(x(gen));
        p->Y = static_cast<std::uint16_t>(std::min(y(gen), HopperFloor - p->Size));
        p->XPos = p->X;
        p->YPos = p->Y;
    }
}

/// Sediment as a run leaves it midway, so the three rectangles have area.
void PlaceSediment()
{
    const std::uint16_t heights[4] = {0, 60, 25, 8};
    for (int k = 1; k <= 3; ++k) {
        Hoppers[k].Height = heights[k];
        Hoppers[k].Top = static_cast<std::uint16_t>(HopperFloor - heights[k]);
    }
}

bool MeasureFrames(Report& report, int frames, int paced)
{
    const QString picture = ScenePicturePath();
    auto background = std::make_unique<platform::TBitmap>();
    auto buffer = std::make_unique<platform::TBitmap>();
    try {
        LoadScenePicture(*background, picture);
        LoadScenePicture(*buffer, picture);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvarnel-bench: %s\n", e.what());
        return false;
    }
    SceneBackground = background.get();
    SceneBuffer = buffer.get();
    SceneLock = platform::CreateMutexA(nullptr, false, nullptr);

    const ModelStateScope model;
    FlowSpeed = FlowSpeed / SpeedDivisor; // as during a run
    PlaceSediment();
    // The canvas as a run leaves it: pen and brush in the particle colour.
    SceneBuffer->Canvas()->Pen.Color = ParticleColor;
    SceneBuffer->Canvas()->Brush.Color = ParticleColor;

    BenchTarget target;
    // The three particle counts take turns in short blocks, so that a drift
    // of the machine's speed (the first series of a process ran a third
    // slower than the same series later, whichever count it had) falls on
    // all of them alike.
    constexpr int Counts[] = {0, 60, 138};
    constexpr int Blocks = 20;
    std::vector<double> us[3], cpuUs[3];
    for (int block = 0; block < Blocks; ++block) {
        for (int n = 0; n < 3; ++n) {
            PlaceParticles(Counts[n], 20240601u + static_cast<std::uint32_t>(Counts[n]));
            for (int i = 0; i < std::max(frames / Blocks / 10, 5); ++i) // warm the caches
                ComposeFrame(FrameKind::WithParticles, target);
            for (int i = 0; i < std::max(frames / Blocks, 1); ++i) {
                const double cpu0 = ThreadCpuMicros();
                const auto t0 = Clock::now();
                ComposeFrame(FrameKind::WithParticles, target);
                us[n].push_back(MicrosSince(t0));
                cpuUs[n].push_back(ThreadCpuMicros() - cpu0);
            }
        }
    }
    for (int n = 0; n < 3; ++n) {
        const std::string suffix = "_p" + std::to_string(Counts[n]);
        report.Add("frame_us_median" + suffix, Median(us[n]), "us");
        report.Add("frame_us_p99" + suffix, Percentile(us[n], 99), "us");
        // The same frames in this thread's CPU time: a wall-time tail that
        // this one lacks is time spent waiting for a core, not drawing.
        report.Add("frame_cpu_us_p99" + suffix, Percentile(cpuUs[n], 99), "us");

        // The same frame as the worker meets it in a run: on its own thread,
        // each after a 5 ms pause, when the caches have gone cold.
        if (paced > 0) {
            PlaceParticles(Counts[n], 20240601u + static_cast<std::uint32_t>(Counts[n]));
            std::vector<double> pacedUs;
            std::thread worker([&] {
                PauseExempt = true;
                platform::MinimiseTimerSlack();
                for (int i = 0; i < paced; ++i) {
                    platform::Sleep(5);
                    const auto t0 = Clock::now();
                    ComposeFrame(FrameKind::WithParticles, target);
                    pacedUs.push_back(MicrosSince(t0));
                }
            });
            worker.join();
            report.Add("frame_paced_us_median" + suffix, Median(pacedUs), "us");
            report.Add("frame_paced_us_p99" + suffix, Percentile(pacedUs, 99), "us");
        }
    }
    FreeParticles();

    // Where a frame's time goes: each of its drawing steps alone, on the
    // same bitmaps, with the 138 particles of a full run.
    {
        platform::TCanvas& bg = *SceneBackground->Canvas();
        platform::TCanvas& buf = *SceneBuffer->Canvas();
        PlaceParticles(138, 20240601u + 138u);
        auto part = [&](const char* name, const std::function<void()>& step) {
            std::vector<double> us;
            for (int i = 0; i < frames + frames / 10; ++i) {
                const auto t0 = Clock::now();
                step();
                if (i >= frames / 10)
                    us.push_back(MicrosSince(t0));
            }
            report.Add(std::string("frame_part_us_") + name, Median(us), "us");
            if (paced <= 0)
                return;
            // The step alone after a pause, as in a run.
            std::vector<double> pacedUs;
            std::thread worker([&] {
                PauseExempt = true;
                platform::MinimiseTimerSlack();
                for (int i = 0; i < paced; ++i) {
                    platform::Sleep(5);
                    const auto t0 = Clock::now();
                    step();
                    pacedUs.push_back(MicrosSince(t0));
                }
            });
            worker.join();
            report.Add(std::string("frame_paced_part_us_") + name, Median(pacedUs), "us");
        };
        part("restore", [&] { platform::BitBlt(buf, 0, 0, ComposedWidth, ComposedHeight, bg, 0, 0); });
        part("particles138", [&] {
            for (const Particle* p = ParticleHead; p != nullptr; p = p->Next)
                DrawParticle(*p);
        });
        part("hoppers", [&] {
            for (int k = 1; k <= 3; ++k)
                DrawHopper(Hoppers[k]);
        });
        part("present", [&] { target.Surface().CopyRect(ChamberWindow, buf, ChamberBand); });
        FreeParticles();
    }

    // The scaled copy alone: ours (the AND reduction of the presentation)
    // against Qt's smooth scaling of the same band to the same size. The
    // band is handed to Qt without a copy, as a view of the buffer's rows.
    platform::TCanvas& surface = target.Surface();
    platform::TCanvas& scene = *SceneBuffer->Canvas();
    const QImage& sceneImage = scene.Image();
    const QImage band(sceneImage.constScanLine(ChamberBand.Top), ChamberBand.Width(), ChamberBand.Height(),
                      sceneImage.bytesPerLine(), QImage::Format_RGB32);
    std::vector<double> ours, theirs;
    const int copies = std::max(frames, 200);
    ours.reserve(static_cast<std::size_t>(copies));
    theirs.reserve(static_cast<std::size_t>(copies));
    volatile unsigned sink = 0;
    for (int i = 0; i < copies + copies / 10; ++i) {
        auto t0 = Clock::now();
        surface.CopyRect(ChamberWindow, scene, ChamberBand);
        const double a = MicrosSince(t0);
        t0 = Clock::now();
        const QImage scaled = band.scaled(ChamberWindow.Width(), ChamberWindow.Height(), Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation);
        const double b = MicrosSince(t0);
        sink = sink + scaled.pixel(0, 0);
        if (i >= copies / 10) {
            ours.push_back(a);
            theirs.push_back(b);
        }
    }
    (void)sink;
    report.Add("scaled_copy_us_median", Median(ours), "us");
    report.Add("qt_smooth_scaled_us_median", Median(theirs), "us");
    report.Add("scaled_copy_ratio", Median(ours) / Median(theirs), "x");

    platform::CloseHandle(SceneLock);
    SceneLock = nullptr;
    SceneBackground = nullptr;
    SceneBuffer = nullptr;
    return true;
}

// ---- How long a bare pause really lasts -----------------------------------------

void MeasureBareSleep(Report& report)
{
    std::vector<double> ms;
    std::thread t([&] {
        PauseExempt = true;
        platform::MinimiseTimerSlack();
        for (int i = 0; i < 200; ++i) {
            const auto t0 = Clock::now();
            platform::Sleep(5);
            ms.push_back(MicrosSince(t0) / 1000.0);
        }
    });
    t.join();
    report.Add("sleep5_ms_median", Median(ms), "ms");
    report.Add("sleep5_ms_max", Max(ms), "ms");
}

// ---- The window's thread under a run ---------------------------------------------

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
        if (e->type() == ProbeEvent::Kind())
        {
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
RunResult FullRun(TKVARNEL& window, ParticleCount& count,
                  const std::function<void(Clock::time_point)>& atClick = {})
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

constexpr double NominalRunS = 7.505; ///< 1501 pauses of 5 ms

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

    bool ok = true;
    // Clean runs first: wall and CPU time without any probe's own cost.
    std::vector<double> wall, cpu, guiCpu;
    for (int i = 0; i < runs && ok; ++i) {
        {
            const std::lock_guard<std::mutex> lock(Pauses().mutex);
            Pauses().sleptMs.clear();
            Pauses().lateUs.clear();
        }
        RecordingPauses = true;
        paintCount.paints = 0;
        const RunResult r = FullRun(*window, count);
        RecordingPauses = false;
        const long paints = paintCount.paints;
        if (!r.ended || r.particles != 138) {
            std::fprintf(stderr, "kvarnel-bench: run %d did not end in full (%d particles)\n", i + 1, r.particles);
            ok = false;
            break;
        }
        wall.push_back(r.wallS);
        cpu.push_back(r.cpuS);
        guiCpu.push_back(r.guiCpuS);
        const std::lock_guard<std::mutex> lock(Pauses().mutex);
        report.Add("run" + std::to_string(i + 1) + "_wall_s", r.wallS, "s");
        report.Add("run" + std::to_string(i + 1) + "_cpu_s", r.cpuS, "s");
        report.Add("run" + std::to_string(i + 1) + "_gui_cpu_s", r.guiCpuS, "s");
        report.Add("run" + std::to_string(i + 1) + "_repaints", static_cast<double>(paints), "count");
        report.Add("run" + std::to_string(i + 1) + "_pauses", static_cast<double>(Pauses().sleptMs.size()), "count");
        report.Add("run" + std::to_string(i + 1) + "_pause_ms_min", Min(Pauses().sleptMs), "ms");
        report.Add("run" + std::to_string(i + 1) + "_pause_ms_median", Median(Pauses().sleptMs), "ms");
        report.Add("run" + std::to_string(i + 1) + "_pause_late_us_p99", Percentile(Pauses().lateUs, 99), "us");
    }
    if (ok) {
        report.Add("run_wall_s", Median(wall), "s");
        report.Add("run_ratio", Median(wall) / NominalRunS, "x");
        report.Add("run_cpu_s", Median(cpu), "s");
        // The window's thread's part of it; the rest is the worker's.
        report.Add("run_gui_cpu_s", Median(guiCpu), "s");
        report.Add("run_pass_ms", Median(wall) * 1000.0 / 1501.0, "ms");
    }

    // One more run with the probes: the window's thread answering a 1 ms
    // timer and events posted every millisecond from another thread.
    if (ok) {
        Probe probe;
        probe.Start();
        {
            // The probes settle before the click (an event loop of our own:
            // QTest::qWait pauses the thread between its rounds).
            QEventLoop settle;
            QTimer::singleShot(50, &settle, &QEventLoop::quit);
            settle.exec();
        }
        const RunResult r = FullRun(*window, count, [&](Clock::time_point click) { probe.from = click; });
        probe.Stop();
        if (!r.ended) {
            ok = false;
        } else {
            report.Add("ui_latency_ms_p99", Percentile(probe.postedDelayMs, 99), "ms");
            report.Add("ui_latency_ms_max", Max(probe.postedDelayMs), "ms");
            if (!probe.postedDelayMs.empty()) {
                // When the longest wait began, counted from the start key's
                // click: near 0 is the start, near run_wall_s the end-of-run step.
                const auto worst = std::max_element(probe.postedDelayMs.begin(), probe.postedDelayMs.end()) -
                                   probe.postedDelayMs.begin();
                report.Add("ui_latency_max_at_s",
                           std::chrono::duration<double>(probe.postedAt[static_cast<std::size_t>(worst)] - r.clicked)
                               .count(),
                           "s");
            }
            report.Add("ui_latency_ms_median", Median(probe.postedDelayMs), "ms");
            report.Add("ui_latency_events", static_cast<double>(probe.postedDelayMs.size()), "count");
            report.Add("ui_timer_late_ms_p99", Percentile(probe.timerLateMs, 99), "ms");
            report.Add("ui_timer_late_ms_max", Max(probe.timerLateMs), "ms");
            report.Add("ui_timer_ticks", static_cast<double>(probe.timerLateMs.size()), "count");
            report.Add("probed_run_wall_s", r.wallS, "s");
        }
    }
    report.Add("peak_rss_mb", PeakRssMb(), "MB");

    platform::TThread::WaitUntilIdle(20000);
    window->close();
    window.reset();
    QCoreApplication::processEvents();
    SetModelObserver(nullptr);
    DropFakes();
    return ok;
}

// ---- Start-up, from outside ---------------------------------------------------------

/// Milliseconds since this process was created, from the kernel's record of
/// its start (clock ticks since boot) and the boot-time clock.
double MillisSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; fields are counted after its ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nan("");
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int n = 3; rest >> field; ++n)
        if (n == 22) {
            startTicks = std::stoull(field);
            break;
        }
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double ticksPerS = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (ToNs(boot) / 1e6) - static_cast<double>(startTicks) * 1000.0 / ticksPerS;
}

/// The child: program main's steps, then the time to the first frame.
int StartupChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!EnterPictureFolder())
        return 2;
    UseFakes();
    StartUp();
    std::unique_ptr<TKVARNEL> window(CreateMainWindow());
    QElapsedTimer deadline;
    deadline.start();
    while (!window->Image1->HasFrame() && deadline.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!window->Image1->HasFrame())
        return 3;
    std::printf("first_frame %.3f\n", MillisSinceProcessStart());
    std::fflush(stdout);
    std::_Exit(0); // the time to tear the window down is not start-up
}

struct ChildTiming {
    double ownMs = std::nan(""), outsideMs = std::nan("");
    double cpuMs = std::nan(""); ///< the child's CPU time, user and system
};

ChildTiming SpawnStartupChild(const QByteArray& platformSpec)
{
    ChildTiming t;
    int out[2];
    if (pipe(out) != 0)
        return t;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("QT_QPA_PLATFORM", platformSpec.constData(), 1);
        char self[] = "/proc/self/exe";
        char arg0[] = "kvarnel-bench";
        char arg1[] = "--startup-child";
        char* args[] = {arg0, arg1, nullptr};
        execv(self, args);
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return t;
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    const double outside = MicrosSince(t0) / 1000.0;
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double own = 0;
    if (std::sscanf(line.c_str(), "first_frame %lf", &own) == 1) {
        t.ownMs = own;
        t.outsideMs = outside;
        auto ms = [](const timeval& v) { return static_cast<double>(v.tv_sec) * 1e3 + static_cast<double>(v.tv_usec) / 1e3; };
        t.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    }
    return t;
}

bool MeasureStartup(Report& report, const QByteArray& platformSpec, int children)
{
    std::vector<double> own, outside, cpu;
    for (int i = 0; i < children; ++i) {
        const ChildTiming t = SpawnStartupChild(platformSpec);
        if (std::isnan(t.outsideMs)) {
            std::fprintf(stderr, "kvarnel-bench: start-up child %d showed no frame\n", i + 1);
            return false;
        }
        own.push_back(t.ownMs);
        outside.push_back(t.outsideMs);
        cpu.push_back(t.cpuMs);
    }
    report.Add("startup_ms", Median(outside), "ms");
    report.Add("startup_ms_max", Max(outside), "ms");
    // The child's own reading; the kernel keeps its start in clock ticks, so
    // this one is only as fine as a tick (10 ms at 100 Hz).
    report.Add("startup_self_ms", Median(own), "ms");
    // What the start costs whatever else the machine is doing.
    report.Add("startup_cpu_ms", Median(cpu), "ms");
    return true;
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: kvarnel-bench [--json] [--frames N] [--paced-frames N] [--runs N] [--startup-runs N]\n"
                 "                     [--skip-frames] [--skip-run] [--skip-startup]\n"
                 "Prints one line \"name value unit\" per figure (or one JSON object).\n");
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray platformSpec = QByteArrayLiteral("offscreen:configfile=") + KVARNEL_OFFSCREEN_CONFIG;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--startup-child") == 0)
            return StartupChild(argc, argv);

    bool json = false, frames = true, run = true, startup = true;
    int frameCount = 3000, pacedCount = 300, runs = 1, children = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto number = [&](int& into, int least = 1) {
            if (i + 1 >= argc)
                return false;
            into = std::atoi(argv[++i]);
            return into >= least;
        };
        if (a == "--json")
            json = true;
        else if (a == "--skip-frames")
            frames = false;
        else if (a == "--skip-run")
            run = false;
        else if (a == "--skip-startup")
            startup = false;
        else if (a == "--frames" && number(frameCount)) {
        } else if (a == "--paced-frames" && number(pacedCount, 0)) {
        } else if (a == "--runs" && number(runs)) {
        } else if (a == "--startup-runs" && number(children)) {
        } else {
            Usage();
            return 2;
        }
    }

    Report report;
    report.SetJson(json);
    bool ok = true;
    // Start-up first, while this process is still small and quiet.
    if (startup)
        ok = MeasureStartup(report, platformSpec, children) && ok;

    qputenv("QT_QPA_PLATFORM", platformSpec);
    QApplication app(argc, argv);
    if (frames)
        ok = MeasureFrames(report, frameCount, pacedCount) && ok;
    if (run) {
        MeasureBareSleep(report);
        ok = MeasureRun(report, runs) && ok;
    }
    report.Finish();
    return ok ? 0 : 1;
}
