// SPDX-License-Identifier: GPL-3.0-or-later
// The module's C interface for the page's worker. The worker has no thread
// to block in, so a run is driven one pass per call through the model's
// RunStepper; the worker paces the calls by wall time as the desktop's worker
// pauses. Every string returned is JSON owned here, valid until the next
// call. No function lets an exception out: a failure inside a run ends that
// run as it ends on the desktop (particles freed, FlowSpeed restored) and is
// reported by kv_run_end.
#include "Json.h"
#include "ModelRun.h"
#include "ModelState.h"
#include "RunDigest.h"
#include "RunResultJson.h"
#include "Settings.h"
#include "SimCore.h"
#include "SimulatedClock.h"
#include "WebChart.h"
#include "WebLab.h"
#include "WebScene.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>

using namespace kvarnel;

namespace {

// A web run reads the same simulated UTC clock as `kvarnel-sim run --start`
// at its default pass length: the opening pair is seeded from the start,
// the particle added at the end of pass i from start + i × PassPauseMs. So
// any web run can be made again natively from its start time alone.
class WebRunHooks final : public SimulatedClock {
public:
    explicit WebRunHooks(std::int64_t startMs) : SimulatedClock(startMs, PassPauseMs) {}
    bool Terminated() override { return StopAsked; }
    void DrainStarted() override { Draining = true; }

    bool StopAsked = false;
    bool Draining = false;
};

// A test hook: the nth particle allocated from now on fails as a full heap
// would make it fail.
class FailingAllocation final : public ModelObserver {
public:
    void BeforeAllocate() override
    {
        if (Countdown > 0 && --Countdown == 0)
            throw std::bad_alloc();
    }
    int Countdown = 0;
};

struct Session {
    bool initialised = false;
    std::unique_ptr<WebRunHooks> hooks; ///< the run in progress or the last one
    std::unique_ptr<RunStepper> stepper;
    bool running = false; ///< between kv_run_begin and kv_run_end
    bool passing = false; ///< kv_run_pass still makes passes
    std::int64_t startMs = 0;
    bool drain = false;
    FailingAllocation failing;
    std::string text; ///< the last string handed out
};

Session session;

// The model's state as the desktop's start-up leaves it.
Session& Model()
{
    if (!session.initialised) {
        InitChamberGeometry();
        SetModelParameters();
        ResetZoneCounters();
        sim::EmptyOutletRecord();
        session.initialised = true;
    }
    return session;
}

const char* Hand(std::string text)
{
    session.text = std::move(text);
    return session.text.c_str();
}

const char* ErrorJson(const char* message)
{
    web::JsonWriter json;
    json.BeginObject().Key("error").String(message).EndObject();
    return Hand(json.Text());
}

std::string StateJson()
{
    const StandSettings& s = CurrentSettings();
    web::JsonWriter json;
    json.BeginObject();
    json.Key("frequency").Integer(s.pumpFrequency);
    json.Key("density").Integer(s.particleDensity);
    // As the stand shows it: two decimals.
    json.Key("diameterMm").Number(std::round(MaxDiameterMm(s.sizeRange) * 100) / 100);
    json.Key("liquid").String(LiquidInfo(s.liquid).key);
    json.Key("flow").String(FlowModelNames(s.flow).key);
    json.Key("drag").String(DragLawNames(s.drag).key);
    json.Key("flowReading").Integer(FlowReadingLitresPerHour(s.pumpFrequency));
    json.Key("running").Bool(session.running);
    const RunHooks* h = session.hooks.get();
    json.Key("passes").Integer(h ? std::int64_t{h->PassesMade} + h->DrainPassesMade : 0);
    json.Key("runPasses").Integer(RunPasses());
    json.Key("draining").Bool(session.running && session.hooks->Draining);
    json.EndObject();
    return json.Text();
}

bool Integral(const web::FlatValue& v, int& out)
{
    const double* d = std::get_if<double>(&v);
    if (d == nullptr || *d != std::floor(*d) || std::fabs(*d) > 1e6)
        return false;
    out = static_cast<int>(*d);
    return true;
}

// The settings given on top of the current ones, as the simulator's options
// are on top of the start settings: a liquid without a density raises the
// density to the liquid's lowest where needed, as the stand's selector does.
bool ApplySettingsJson(const char* text)
{
    const auto object = web::ParseFlatObject(text == nullptr ? "" : text);
    if (!object)
        return false;
    StandSettings s = CurrentSettings();
    for (const auto& [key, value] : *object) {
        const std::string* word = std::get_if<std::string>(&value);
        int number = 0;
        if (key == "liquid") {
            const LiquidData* liquid = word ? FindLiquid(*word) : nullptr;
            if (liquid == nullptr)
                return false;
            if (object->contains("density"))
                s.liquid = liquid->id;
            else
                SelectLiquid(s, liquid->id);
        } else if (key == "density" && Integral(value, number)) {
            s.particleDensity = number;
        } else if (key == "frequency" && Integral(value, number)) {
            s.pumpFrequency = number;
        } else if (key == "diameterMm" && std::holds_alternative<double>(value)) {
            s.sizeRange = SizeRangeForDiameterMm(std::get<double>(value));
            if (s.sizeRange == 0)
                return false;
        } else if (key == "flow" && word && FindFlowModel(*word)) {
            s.flow = *FindFlowModel(*word);
        } else if (key == "drag" && word && FindDragLaw(*word)) {
            s.drag = *FindDragLaw(*word);
        } else {
            return false;
        }
    }
    return CheckSettings(s).empty() && ApplySettings(s);
}

} // namespace

extern "C" {

/// Settings and readings: frequency (Hz), density (kg/m³), diameterMm,
/// liquid, flow, drag (command-line keys), flowReading (l/h), running,
/// passes (made in the run in progress or the last one), runPasses (a whole
/// run's feeding passes at these settings), draining.
EMSCRIPTEN_KEEPALIVE const char* kv_state()
{
    Model();
    try {
        return Hand(StateJson());
    } catch (...) {
        return "{}";
    }
}

/// One step of a setting as the stand's keys make it: `what` 0 the pump's
/// frequency, 1 the particles' density, 2 their largest diameter; `direction`
/// +1 or -1. 1 when the setting changed; 0 at a limit, for anything else, or
/// during a run.
EMSCRIPTEN_KEEPALIVE int kv_step(int what, int direction)
{
    Model();
    if (session.running || (direction != 1 && direction != -1))
        return 0;
    StandSettings s = CurrentSettings();
    bool changed = false;
    switch (what) {
    case 0:
        changed = StepPumpFrequency(s, direction);
        break;
    case 1:
        changed = StepParticleDensity(s, direction);
        break;
    case 2:
        changed = StepSizeRange(s, direction);
        break;
    default:
        return 0;
    }
    return changed && ApplySettings(s) ? 1 : 0;
}

/// Settings as one flat JSON object with any of the keys of kv_state's
/// settings: {"liquid":"oil","density":1000,"frequency":30,"diameterMm":0.8,
/// "flow":"ideal","drag":"standard"}. 1 when applied; 0, with nothing
/// changed, for an unknown key, a value out of its limits or during a run.
EMSCRIPTEN_KEEPALIVE int kv_apply(const char* settingsJson)
{
    Model();
    if (session.running)
        return 0;
    try {
        return ApplySettingsJson(settingsJson) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

/// The scene picture frames are composed from: RGBA bytes row by row.
/// 1 when it was taken.
EMSCRIPTEN_KEEPALIVE int kv_scene_load(const std::uint8_t* rgba, int width, int height)
{
    try {
        return web::LoadScene(rgba, width, height) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

/// Begins a run whose opening pair is made at `startMsOfDay` (the UTC
/// millisecond of the day; wrapped into one day) and, with `drain`, goes on
/// without feeding until the chamber is empty, as the laboratory's runs do.
/// 1 when the run began (it may still have failed at once: kv_run_pass then
/// returns 0 and kv_run_end says why); 0 during a run.
EMSCRIPTEN_KEEPALIVE int kv_run_begin(double startMsOfDay, int drain)
{
    Model();
    if (session.running)
        return 0;
    const double whole = std::isfinite(startMsOfDay) ? std::floor(std::fmod(startMsOfDay, utc::MsPerDay)) : 0.0;
    session.startMs = utc::MsOfDay(utc::TimeOfDayFromMs(static_cast<std::int64_t>(whole)));
    session.drain = drain != 0;
    try {
        session.stepper.reset();
        session.hooks = std::make_unique<WebRunHooks>(session.startMs);
        session.stepper = std::make_unique<RunStepper>(*session.hooks);
    } catch (...) {
        session.hooks.reset();
        return 0;
    }
    session.hooks->DrainChamber = session.drain;
    session.hooks->Install();
    SetModelObserver(session.failing.Countdown > 0 ? &session.failing : nullptr);
    sim::EmptyOutletRecord();
    session.stepper->Begin();
    session.running = true;
    session.passing = true;
    return 1;
}

/// One pass of the run: every particle stepped, one added every
/// SpawnPeriod() passes while feeding. 1 while the run goes on; 0 once it is
/// over (its last pass made, drained, stopped or failed): then call
/// kv_run_end.
EMSCRIPTEN_KEEPALIVE int kv_run_pass()
{
    if (!session.running || !session.passing)
        return 0;
    session.passing = session.stepper->Pass();
    return session.passing ? 1 : 0;
}

/// Passes made so far by the run in progress (or the last run), feeding and
/// draining: kv_run_pass may return 0 without making one.
EMSCRIPTEN_KEEPALIVE int kv_run_passes()
{
    const RunHooks* h = session.hooks.get();
    return h ? static_cast<int>(h->PassesMade + h->DrainPassesMade) : 0;
}

/// 1 once the run has fed its last particle and drains the chamber.
EMSCRIPTEN_KEEPALIVE int kv_run_draining() { return session.running && session.hooks->Draining ? 1 : 0; }

/// Stops the run after the passes made so far, as the stop key does at the
/// end of the desktop worker's pass; kv_run_end then ends it. No drain
/// follows a stop.
EMSCRIPTEN_KEEPALIVE void kv_run_stop()
{
    if (!session.running)
        return;
    session.hooks->StopAsked = true;
    session.passing = false;
}

/// Ends the run (particles freed, FlowSpeed restored) and returns
/// {"result": tallies, "chart": geometry}, the tallies named as `kvarnel-sim
/// run --json` names them, plus "stopped"; or {"error": message} when the run
/// failed. "null" when no run is in progress.
EMSCRIPTEN_KEEPALIVE const char* kv_run_end()
{
    if (!session.running)
        return "null";
    session.running = false;
    session.passing = false;
    std::string failure;
    try {
        session.stepper->End();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    SetUtcClock(nullptr);
    SetModelObserver(nullptr);
    if (!failure.empty())
        return ErrorJson(failure.c_str());
    try {
        const sim::RunResult run = sim::ReadRunResult(*session.hooks, session.drain);
        web::JsonWriter json;
        json.BeginObject().Key("result").BeginObject();
        web::WriteRunResultMembers(json, run, session.startMs, PassPauseMs);
        json.Key("stopped").Bool(session.hooks->StopAsked);
        json.EndObject();
        json.Key("chart").Raw(web::ResultChartJson());
        web::KeepLabRun(run, session.hooks->StopAsked);
        json.Key("lab").Raw(web::LabRunJson());
        json.EndObject();
        return Hand(json.Text());
    } catch (const std::exception& e) {
        return ErrorJson(e.what());
    }
}

/// The chart as the monitor shows it before any run: panel, walls and floor,
/// no bars (ChartGeometryJson).
EMSCRIPTEN_KEEPALIVE const char* kv_chart_idle() { return Hand(web::ResultChartJson(false)); }

/// FNV-1a-64 of every particle's X, Y, XPos, YPos and Size head to tail, 16
/// hexadecimal digits (ParticleListDigest): after kv_run_pass, what
/// `kvarnel-sim run --pass-digests` writes for that pass.
EMSCRIPTEN_KEEPALIVE const char* kv_pass_digest() { return Hand(DigestHex(ParticleListDigest())); }

/// Composes the chamber frame as the model stands and returns its RGBA bytes
/// (kv_frame_width() x kv_frame_height() x 4), valid until the next call.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* kv_frame()
{
    Model();
    try {
        return web::ComposeFrame();
    } catch (...) {
        return nullptr;
    }
}
EMSCRIPTEN_KEEPALIVE int kv_frame_width() { return web::FrameWidth; }
EMSCRIPTEN_KEEPALIVE int kv_frame_height() { return web::FrameHeight; }
/// FNV-1a-64 of the last frame's RGBA bytes, 16 hexadecimal digits.
EMSCRIPTEN_KEEPALIVE const char* kv_frame_digest() { return Hand(DigestHex(web::LastFrameDigest())); }

/// The result chart's size and the measure of its faces' texts, as one flat
/// JSON object (WebChart.h's SetChartMeasure); without it the chart is laid
/// out at the stand's size in the desktop's measure. 1 when taken.
EMSCRIPTEN_KEEPALIVE int kv_chart_measure(const char* measureJson)
{
    try {
        const auto measure = web::ParseFlatObject(measureJson == nullptr ? "" : measureJson);
        return measure && web::SetChartMeasure(*measure) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

/// Test hook: the `nth` particle allocated by the runs begun from now on
/// fails as an exhausted heap makes it fail (0: none).
EMSCRIPTEN_KEEPALIVE void kv_fail_allocation(int nth) { session.failing.Countdown = nth > 0 ? nth : 0; }

} // extern "C"
