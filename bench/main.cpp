// SPDX-License-Identifier: GPL-3.0-or-later
// kvarnel-bench: what a user of the stand feels, measured on the program's
// own code paths — the cost of one frame, the length and CPU cost of a full
// run through the real worker, how promptly the window's thread answers
// during that run, the time to the first chamber frame, and peak memory.
//
// Every figure is printed as one line "name value unit"; --json prints one
// JSON object instead. The window runs in-process on Qt's offscreen platform
// with the display and priority back ends faked and every message box
// recorded, so nothing on the machine changes and nothing blocks.
#include "Frames.h"
#include "Pauses.h"
#include "Report.h"
#include "Run.h"
#include "Startup.h"
#include "TestPlatform.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace kvarnel::bench;

namespace {

struct Options {
    bool json = false, frames = true, run = true, startup = true;
    int frameCount = 3000, pacedCount = 300, runs = 1, children = 5;
};

void Usage()
{
    std::fprintf(stderr, "usage: kvarnel-bench [--json] [--frames N] [--paced-frames N] [--runs N] [--startup-runs N]\n"
                         "                     [--skip-frames] [--skip-run] [--skip-startup]\n"
                         "Prints one line \"name value unit\" per figure (or one JSON object).\n");
}

bool Parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto number = [&](int& into, int least = 1) {
            if (i + 1 >= argc)
                return false;
            into = std::atoi(argv[++i]);
            return into >= least;
        };
        if (a == "--json")
            o.json = true;
        else if (a == "--skip-frames")
            o.frames = false;
        else if (a == "--skip-run")
            o.run = false;
        else if (a == "--skip-startup")
            o.startup = false;
        else if (a == "--frames" && number(o.frameCount)) {
        } else if (a == "--paced-frames" && number(o.pacedCount, 0)) {
        } else if (a == "--runs" && number(o.runs)) {
        } else if (a == "--startup-runs" && number(o.children)) {
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray platformSpec = kvarnel::testing::OffscreenPlatform();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], StartupChildArgument) == 0)
            return StartupChild(argc, argv);

    Options o;
    if (!Parse(argc, argv, o)) {
        Usage();
        return 2;
    }

    Report report;
    report.SetJson(o.json);
    bool ok = true;
    // Start-up first, while this process is still small and quiet.
    if (o.startup)
        ok = MeasureStartup(report, platformSpec, o.children) && ok;

    qputenv("QT_QPA_PLATFORM", platformSpec);
    QApplication app(argc, argv);
    if (o.frames)
        ok = MeasureFrames(report, o.frameCount, o.pacedCount) && ok;
    if (o.run) {
        MeasureBareSleep(report);
        ok = MeasureRun(report, o.runs) && ok;
    }
    report.Finish();
    return ok ? 0 : 1;
}
