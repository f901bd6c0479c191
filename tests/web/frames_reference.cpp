// SPDX-License-Identifier: GPL-3.0-or-later
// kvarnel-frames-reference: the chamber frames of one seeded run as the
// desktop composes them, for the browser's tests to hold their frames
// against. The run is the simulator's (its settings, its simulated clock
// from --start), driven the way the worker drives a run at 50 Hz: a frame
// through ComposeFrame after every pass, onto a surface of the window's
// size with the real scene picture, loaded as the window loads it. Prints
// "pass digest" for every pass asked for: FrameDigest of the chamber window,
// 16 hexadecimal digits.
#include "ChamberScene.h"
#include "CommandSupport.h"
#include "DataFile.h"
#include "ModelRun.h"
#include "ModelState.h"
#include "ReferenceMain.h"
#include "SceneFrame.h"
#include "Settings.h"
#include "SettingsOptions.h"
#include "SimulatedClock.h"
#include "Sync.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>

#include <cinttypes>
#include <cstdio>
#include <set>
#include <utility>

using namespace Qt::StringLiterals;
using namespace kvarnel;

namespace {

constexpr const char* Program = "kvarnel-frames-reference";

/// The main window's 800 x 600 surface, white where no frame has drawn.
class WindowSurface : public FrameTarget {
public:
    WindowSurface() { image_.fill(Qt::white); }
    platform::TCanvas& Surface() override { return canvas_; }
    void RequestRepaint() override {}
    std::uint64_t Digest() const { return FrameDigest(platform::PixelsOf(image_).Part(ChamberWindow)); }

private:
    QImage image_{800, 600, QImage::Format_RGB32};
    platform::TCanvas canvas_{&image_};
};

/// The scene's pictures and lock in the scene's globals, as the window
/// creates them, for as long as the object lives.
class Scene {
public:
    explicit Scene(const QString& picture)
    {
        LoadScenePicture(background_, picture);
        LoadScenePicture(buffer_, picture);
        SceneBackground = &background_;
        SceneBuffer = &buffer_;
        ForgetLastFrame();
        SceneLock = platform::CreateMutexA(nullptr, false, nullptr);
    }
    ~Scene()
    {
        platform::CloseHandle(SceneLock);
        SceneLock = nullptr;
        SceneBackground = nullptr;
        SceneBuffer = nullptr;
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

private:
    platform::TBitmap background_, buffer_;
};

const QCommandLineOption& DiameterOption()
{
    static const QCommandLineOption option(u"diameter"_s,
                                           u"Largest particle diameter in mm, as --max-diameter (default %1)."_s.arg(
                                               MaxDiameterMm(StartSettings().sizeRange), 0, 'f', 2),
                                           u"MM"_s);
    return option;
}

const QCommandLineOption& PassesOption()
{
    static const QCommandLineOption option(
        u"passes"_s, u"The passes whose frames to print, counted from 1, comma-separated: 1,10,100."_s, u"N,N,…"_s);
    return option;
}

/// The settings the options give, --diameter read as the simulator reads
/// --max-diameter.
StandSettings SettingsOf(const QCommandLineParser& p)
{
    StandSettings s = sim::SettingsOf(p);
    if (!p.isSet(DiameterOption()))
        return s;
    if (p.isSet(u"max-diameter"_s))
        throw sim::BadInput{u"--diameter and --max-diameter name the same setting: give one"_s};
    const QString text = p.value(DiameterOption());
    static const QRegularExpression decimal(QRegularExpression::anchoredPattern(u"[0-9]{1,3}(\\.[0-9]{1,6})?"_s));
    if (!decimal.match(text).hasMatch())
        throw sim::BadInput{u"invalid value '%1' for --diameter: expected millimetres such as 0.56"_s.arg(text)};
    const double mm = text.toDouble();
    if (const std::string why = CheckMaxDiameterMm(mm); !why.empty())
        throw sim::BadInput{QString::fromStdString(why)};
    s.sizeRange = SizeRangeForDiameterMm(mm);
    return s;
}

std::set<unsigned> PassesOf(const QCommandLineParser& p)
{
    if (!p.isSet(PassesOption()))
        throw sim::BadInput{u"missing option --passes"_s};
    std::set<unsigned> passes;
    static const QRegularExpression number(QRegularExpression::anchoredPattern(u"[0-9]{1,9}"_s));
    for (const QString& text : p.value(PassesOption()).split(u',')) {
        if (!number.match(text).hasMatch() || text.toUInt() == 0)
            throw sim::BadInput{u"invalid pass '%1' for --passes: expected whole numbers from 1 on"_s.arg(text)};
        passes.insert(text.toUInt());
    }
    return passes;
}

/// The simulated clock with the worker's frame after every pass.
class FramePasses : public SimulatedClock {
public:
    FramePasses(std::int64_t startMs, std::uint64_t passMs, std::set<unsigned> passes)
        : SimulatedClock(startMs, passMs),
          passes_(std::move(passes))
    {
    }
    void Frame() override
    {
        ComposeFrame(FrameKind::WithParticles, surface_);
        if (passes_.erase(Pass()) != 0)
            std::printf("%u %016" PRIx64 "\n", Pass(), surface_.Digest());
    }
    /// The window's first redraw, before any run: the empty chamber.
    void Redraw() { ComposeFrame(FrameKind::SedimentOnly, surface_); }
    /// The passes asked for that the run did not make.
    const std::set<unsigned>& Missed() const { return passes_; }

private:
    WindowSurface surface_;
    std::set<unsigned> passes_;
};

int Run(const QCommandLineParser& p)
{
    const std::set<unsigned> passes = PassesOf(p);
    if (!p.isSet(sim::StartOption()))
        throw sim::BadInput{u"missing option --start"_s};
    const std::int64_t start = sim::StartOf(p);
    const std::uint64_t passMs = sim::PassMsOf(p);
    const QString picture =
        p.isSet(u"scene"_s) ? p.value(u"scene"_s) : platform::FindDataFile(QString::fromLatin1(ScenePictureFile));

    ModelStateScope model;
    if (!ApplySettings(SettingsOf(p)))
        throw sim::BadInput{u"the settings were refused"_s};
    Scene scene(picture);
    FramePasses hooks(start, passMs, passes);
    hooks.DrainChamber = p.isSet(sim::DrainOption());
    hooks.Install();
    hooks.Redraw();
    ExecuteRun(hooks);
    std::fflush(stdout);
    if (!hooks.Missed().empty()) {
        std::fprintf(stderr, "%s: the run ended after %u passes, before pass %u\n", Program,
                     hooks.PassesMade + hooks.DrainPassesMade, *hooks.Missed().begin());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        u"Runs one seeded run through the desktop's frame composition and prints \"pass digest\" for every pass "
        u"asked for: the FNV-1a-64 digest of the chamber window's RGBA bytes, in hexadecimal."_s);
    p.addHelpOption();
    p.addOptions(sim::SettingsOptions());
    p.addOption(DiameterOption());
    p.addOption(sim::StartOption());
    p.addOption(sim::PassMsOption());
    p.addOption(sim::DrainOption());
    p.addOption(PassesOption());
    p.addOption(
        {u"scene"_s, u"The scene picture (default: Brelt3a.bmp where the program finds its data)."_s, u"FILE"_s});
    return reference::RunReference(Program, p, Run);
}
