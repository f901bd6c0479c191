// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's grade-efficiency analysis: the runs of `kvarnel-sim
// efficiency` counted in the page's analysis workers, each worker a share of
// the series, and the table made from their summed tallies by the
// simulator's own code, so that the page's CSV is the simulator's byte for
// byte. Tallies are whole counts: their sum does not depend on how the runs
// fall to the workers.
#include "EfficiencyReport.h"
#include "Json.h"
#include "ModelState.h"
#include "RunResultJson.h"
#include "SimCore.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

using namespace kvarnel;

namespace {

std::string analysisText; ///< the last string handed out

const char* Hand(std::string text)
{
    analysisText = std::move(text);
    return analysisText.c_str();
}

const char* Failure(const char* message)
{
    web::JsonWriter json;
    json.BeginObject().Key("error").String(message).EndObject();
    return Hand(json.Text());
}

// A millisecond of the UTC day as kv_run_begin takes it.
std::int64_t MsOfDayFrom(double ms)
{
    const double whole = std::isfinite(ms) ? std::floor(std::fmod(ms, utc::MsPerDay)) : 0.0;
    return utc::MsOfDay(utc::TimeOfDayFromMs(static_cast<std::int64_t>(whole)));
}

// A count handed over as a double: whole, not negative, exact.
bool Count(double v, std::uint64_t& out)
{
    if (!(v >= 0) || v > 9007199254740992.0 || v != std::floor(v))
        return false;
    out = static_cast<std::uint64_t>(v);
    return true;
}

std::string TallyJson(std::uint64_t count, const sim::SizeTallies& tally)
{
    web::JsonWriter json;
    json.BeginObject().Key("runs").Integer(static_cast<std::int64_t>(count)).Key("tallies").BeginArray();
    for (const sim::SizeTally& t : tally) {
        json.BeginArray().Integer(static_cast<std::int64_t>(t.Made));
        for (std::uint64_t c : t.Caught)
            json.Integer(static_cast<std::int64_t>(c));
        json.EndArray();
    }
    json.EndArray().EndObject();
    return json.Text();
}

std::string ReportJson(const sim::EfficiencyReport& report)
{
    web::JsonWriter json;
    json.BeginObject();
    json.Key("csv").String(sim::EfficiencyCsvText(report));
    json.Key("start").String(web::FormatTimeOfDay(report.StartMs));
    json.Key("plot").BeginObject();
    json.Key("diameterUm").BeginArray();
    for (const auto& r : report.Rows)
        json.Number(r.Physics.DiameterUm);
    json.EndArray();
    // The shares of the finished particles, as the simulator's plot draws them.
    json.Key("zones").BeginArray();
    for (int z = 0; z < ZoneCount; ++z) {
        json.BeginArray();
        for (const auto& r : report.Rows)
            json.Optional(r.FinishedPct(z));
        json.EndArray();
    }
    json.EndArray();
    json.Key("ideal").BeginArray();
    for (const auto& r : report.Rows)
        json.Number(r.IdealPct);
    json.EndArray();
    json.Key("cutSizeUm");
    if (report.CutSize)
        json.Number(sim::PhysicsOf(*report.CutSize).DiameterUm);
    else
        json.Null();
    json.EndObject();
    json.EndObject();
    return json.Text();
}

} // namespace

extern "C" {

/// Runs first .. first+count-1 of the series of `kvarnel-sim efficiency
/// --start` (startMsOfDay, the UTC millisecond of the day) at `passMs` per
/// pass and the model's current settings, not drained, as the plain command
/// runs them. {"runs": count, "tallies": [[made, zone I, II, III, outlet],
/// … one per Size]}, or {"error": message}. The model's state is as it was
/// afterwards; call it only between the stand's runs.
EMSCRIPTEN_KEEPALIVE const char* kv_analysis_tally(double startMsOfDay, double passMs, double first, double count)
{
    std::uint64_t firstRun = 0;
    std::uint64_t runs = 0;
    std::uint64_t pass = 0;
    if (!Count(first, firstRun) || !Count(count, runs) || !Count(passMs, pass) || pass == 0)
        return Failure("bad runs or pass length");
    sim::SizeTallies tally(SizeRange);
    try {
        sim::SimulateRuns(MsOfDayFrom(startMsOfDay), pass, firstRun, runs, tally);
        return Hand(TallyJson(runs, tally));
    } catch (const std::exception& e) {
        return Failure(e.what());
    } catch (...) {
        return Failure("unknown error");
    }
}

/// The efficiency table of a whole series from its summed tallies: `tallies`
/// holds `sizes` rows of [made, zone I, II, III, outlet] as kv_analysis_tally
/// gives them. {"csv": what `kvarnel-sim efficiency --csv` writes, "start":
/// HH:MM:SS.mmm, "plot": {"diameterUm", "zones" (the finished shares, %, or
/// null, four rows), "ideal" (%), "cutSizeUm" or null}}, or {"error"}.
EMSCRIPTEN_KEEPALIVE const char* kv_analysis_report(const double* tallies, int sizes, double runs, double startMsOfDay,
                                                    double passMs)
{
    std::uint64_t runCount = 0;
    std::uint64_t pass = 0;
    if (tallies == nullptr || sizes < 0 || sizes > static_cast<int>(SizeRange) || !Count(runs, runCount) ||
        !Count(passMs, pass))
        return Failure("bad tallies");
    try {
        sim::SizeTallies tally(SizeRange);
        for (int s = 0; s < sizes; ++s) {
            const double* row = tallies + static_cast<std::ptrdiff_t>(s) * (ZoneCount + 1);
            if (!Count(row[0], tally[static_cast<std::size_t>(s)].Made))
                return Failure("bad tallies");
            for (int z = 0; z < ZoneCount; ++z)
                if (!Count(row[z + 1], tally[static_cast<std::size_t>(s)].Caught[z]))
                    return Failure("bad tallies");
            if (tally[static_cast<std::size_t>(s)].InFlight() > tally[static_cast<std::size_t>(s)].Made)
                return Failure("bad tallies");
        }
        return Hand(ReportJson(sim::MakeEfficiencyReport(runCount, MsOfDayFrom(startMsOfDay), pass, tally)));
    } catch (const std::exception& e) {
        return Failure(e.what());
    } catch (...) {
        return Failure("unknown error");
    }
}

} // extern "C"
