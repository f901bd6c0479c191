// SPDX-License-Identifier: GPL-3.0-or-later
#include "Frames.h"

#include "ChamberScene.h"
#include "Environment.h"
#include "Graphics.h"
#include "ModelState.h"
#include "Particles.h"
#include "Pauses.h"
#include "SceneSetup.h"
#include "Sync.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvarnel::bench {

using testing::PlaceParticles;
using testing::PlaceSediment;
using testing::SceneResources;
using testing::SurfaceTarget;

namespace {

/// `step` timed `times` times on a thread of its own, each after a pass's
/// pause (PassPauseMs), as the worker meets it in a run when the caches
/// have gone cold; `before`, untimed, comes between the pause and the step.
std::vector<double> PacedTimes(int times, const std::function<void()>& step, const std::function<void()>& before = {})
{
    std::vector<double> us;
    std::thread worker([&] {
        PauseExempt = true;
        platform::MinimiseTimerSlack();
        for (int i = 0; i < times; ++i) {
            platform::Sleep(PassPauseMs);
            if (before)
                before();
            const auto t0 = Clock::now();
            step();
            us.push_back(MicrosSince(t0));
        }
    });
    worker.join();
    return us;
}

constexpr int Counts[] = {0, 60, 138};

/// Every particle a pixel downstream, back to the inlet past the outlet: as
/// between two passes of a run, where a frame finds nearly every particle
/// moved and redoes both its old and its new place.
void Drift()
{
    for (Particle* p = ParticleHead; p != nullptr; p = p->Next)
        p->X = static_cast<std::uint16_t>(p->X >= 789 ? 8 : p->X + 1);
}

std::uint32_t SeedFor(int count) { return 20240601u + static_cast<std::uint32_t>(count); }

void MeasureComposedFrames(Report& report, SurfaceTarget& target, int frames, int paced)
{
    // The three particle counts take turns in short blocks, so that a drift
    // of the machine's speed (the first series of a process ran a third
    // slower than the same series later, whichever count it had) falls on
    // all of them alike.
    constexpr int Blocks = 20;
    std::vector<double> us[3], cpuUs[3];
    for (int block = 0; block < Blocks; ++block) {
        for (int n = 0; n < 3; ++n) {
            PlaceParticles(Counts[n], SeedFor(Counts[n]));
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
        if (paced > 0) {
            PlaceParticles(Counts[n], SeedFor(Counts[n]));
            const auto pacedUs = PacedTimes(
                paced, [&] { ComposeFrame(FrameKind::WithParticles, target); }, Drift);
            report.Add("frame_paced_us_median" + suffix, Median(pacedUs), "us");
            report.Add("frame_paced_us_p99" + suffix, Percentile(pacedUs, 99), "us");
        }
    }
    FreeParticles();
}

/// Frames as a view that shows the stand 3.6 times on a 3840 x 2160 screen
/// has them: the chamber presented at its shown size, 1843 x 252, with the
/// 138 particles of a full run, each frame after every particle moved.
void MeasureFourKFrames(Report& report, int frames, int paced)
{
    SurfaceTarget fourK;
    fourK.ShowWhole(QSize(1843, 252));
    PlaceParticles(138, SeedFor(138));
    const auto frame = [&] { ComposeFrame(FrameKind::WithParticles, fourK); };
    for (int i = 0; i < std::max(frames / 10, 5); ++i) // warm the caches
        frame();
    std::vector<double> us;
    for (int i = 0; i < frames; ++i) {
        Drift();
        const auto t0 = Clock::now();
        frame();
        us.push_back(MicrosSince(t0));
    }
    report.Add("frame_4k_us_median_p138", Median(us), "us");
    report.Add("frame_4k_us_p99_p138", Percentile(us, 99), "us");
    if (paced > 0) {
        const auto pacedUs = PacedTimes(paced, frame, Drift);
        report.Add("frame_4k_paced_us_median_p138", Median(pacedUs), "us");
        report.Add("frame_4k_paced_us_p99_p138", Percentile(pacedUs, 99), "us");
    }
    FreeParticles();
    ForgetLastFrame(); // the next frames go to another surface
}

/// Where a frame's time goes: each of its drawing steps alone, on the same
/// bitmaps, with the 138 particles of a full run.
void MeasureFrameParts(Report& report, SurfaceTarget& target, int frames, int paced)
{
    platform::TCanvas& bg = *SceneBackground->Canvas();
    platform::TCanvas& buf = *SceneBuffer->Canvas();
    PlaceParticles(138, SeedFor(138));
    auto part = [&](const char* name, const std::function<void()>& step) {
        std::vector<double> us;
        for (int i = 0; i < frames + frames / 10; ++i) {
            const auto t0 = Clock::now();
            step();
            if (i >= frames / 10)
                us.push_back(MicrosSince(t0));
        }
        report.Add(std::string("frame_part_us_") + name, Median(us), "us");
        if (paced > 0) // the step alone after a pause, as in a run
            report.Add(std::string("frame_paced_part_us_") + name, Median(PacedTimes(paced, step)), "us");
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
    ForgetLastFrame(); // the parts drew behind the frames' back
}

/// The scaled copy alone: ours (the AND reduction of the presentation)
/// against Qt's smooth scaling of the same band to the same size. The band
/// is handed to Qt without a copy, as a view of the buffer's rows.
void MeasureScaledCopy(Report& report, SurfaceTarget& target, int frames)
{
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
        const QImage scaled =
            band.scaled(ChamberWindow.Width(), ChamberWindow.Height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
    ForgetLastFrame();
}

} // namespace

bool MeasureFrames(Report& report, int frames, int paced)
{
    // The scene resources as a run finds them, with the model at its
    // start-up values and the run's flow speed; all of it is given back at
    // the end.
    std::optional<SceneResources> scene;
    try {
        scene.emplace(ScenePicturePath());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvarnel-bench: %s\n", e.what());
        return false;
    }
    const ModelStateScope model;
    FlowSpeed = RunFlowSpeed(FlowSpeed);
    PlaceSediment();
    // The canvas as a run leaves it: pen and brush in the particle colour.
    SceneBuffer->Canvas()->Pen.Color = ParticleColor;
    SceneBuffer->Canvas()->Brush.Color = ParticleColor;

    SurfaceTarget target;
    MeasureComposedFrames(report, target, frames, paced);
    MeasureFourKFrames(report, frames, paced);
    MeasureFrameParts(report, target, frames, paced);
    MeasureScaledCopy(report, target, frames);
    return true;
}

} // namespace kvarnel::bench
