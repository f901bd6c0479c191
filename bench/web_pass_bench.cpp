// SPDX-License-Identifier: GPL-3.0-or-later
// web_pass_bench: the model's work per pass, natively, driven as the web
// worker drives the WebAssembly module: one full run at the start settings
// from noon, a RunStepper pass at a time; the particle digest the web
// edition's checks take after a pass; and one whole chamber frame composed
// on plain pixels, as the module composes each frame the page asks for. bench/web_pass_bench.mjs runs this
// and the same loop in the module under node and prints both side by side.
//
// Prints one line "name value unit" per figure (medians over the runs).
#include "ModelRun.h"
#include "ModelState.h"
#include "Report.h"
#include "RunDigest.h"
#include "SceneFrame.h"
#include "SimulatedClock.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kvarnel;
using namespace kvarnel::bench;

namespace {

constexpr std::int64_t Noon = 12LL * 3'600'000;

} // namespace

int main(int argc, char* argv[])
{
    int runs = 20;
    if (argc == 3 && std::string(argv[1]) == "--runs")
        runs = std::atoi(argv[2]);
    if (runs < 1 || (argc != 1 && argc != 3)) {
        std::fprintf(stderr, "usage: web_pass_bench [--runs N]\n");
        return 2;
    }

    const ModelStateScope model;
    SimulatedClock hooks(Noon);
    hooks.Install();
    // A scene of one colour: the composition's cost hardly depends on the picture.
    std::vector<platform::Pixel> background(std::size_t{ComposedWidth} * ComposedHeight, 0xff8fb8d0u);
    std::vector<platform::Pixel> buffer = background;
    std::vector<platform::Pixel> target(std::size_t{ChamberWindow.Width()} * ChamberWindow.Height());
    SceneFrameBuffers frame;
    frame.Background = platform::ConstPixelView(background.data(), ComposedWidth, ComposedHeight, ComposedWidth);
    frame.Buffer = platform::PixelView{buffer.data(), ComposedWidth, ComposedHeight, ComposedWidth};
    frame.Target =
        platform::PixelView{target.data(), ChamberWindow.Width(), ChamberWindow.Height(), ChamberWindow.Width()};
    frame.Shown = platform::TRect{0, 0, ChamberWindow.Width(), ChamberWindow.Height()};

    std::vector<double> passUs, runMs, digestUs, frameUs;
    volatile std::uint64_t sink = 0;
    for (int r = 0; r < runs; ++r) {
        hooks.Restart(Noon);
        RunStepper run(hooks);
        const auto t0 = Clock::now();
        run.Begin();
        while (run.Pass()) {
        }
        run.End();
        const double us = MicrosSince(t0);
        runMs.push_back(us / 1000);
        passUs.push_back(us / hooks.PassesMade);

        // The digest over a list as long as a run's midpoint holds.
        hooks.Restart(Noon);
        RunStepper half(hooks);
        half.Begin();
        for (unsigned i = 0; i < RunPasses() / 2 && half.Pass(); ++i) {
        }
        const auto d0 = Clock::now();
        constexpr int Digests = 1000;
        for (int i = 0; i < Digests; ++i)
            sink = sink + ParticleListDigest();
        digestUs.push_back(MicrosSince(d0) / Digests);
        const auto f0 = Clock::now();
        constexpr int Frames = 50;
        for (int i = 0; i < Frames; ++i)
            ComposeWholeFrame(frame, true);
        frameUs.push_back(MicrosSince(f0) / Frames);
        half.End();
    }

    Report report;
    report.Add("native_pass_us", Median(passUs), "us");
    report.Add("native_run_ms", Median(runMs), "ms");
    report.Add("native_digest_us", Median(digestUs), "us");
    report.Add("native_frame_us", Median(frameUs), "us");
    report.Finish();
    (void)sink;
    return 0;
}
