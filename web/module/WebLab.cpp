// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebLab.h"

#include "ChartGeometry.h"
#include "ModelState.h"
#include "Settings.h"
#include "SettlingLaw.h"
#include "WebChart.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kvarnel::web {

namespace {

// Snapshot of one finished run, kept apart from the model's live counters. Caught has a row for
// each zone number up to ZoneCount, so a checked zone indexes it directly.
struct LabRun {
    std::uint32_t Caught[ZoneCount + 1][SizeSlots] = {};
    std::uint8_t SizeRange = 0;
    double FlowSpeedMps = 0;
    std::optional<double> IdealCutUm;
    std::optional<double> RunCutUm;
    unsigned Made = 0;
    unsigned InFlight = 0;
    bool Stopped = false;
};

// The one kept run, shared by KeepLabRun, which writes it, and the two JSON builders, which read
// it. It stays empty until the first KeepLabRun.
std::optional<LabRun>& Kept()
{
    static std::optional<LabRun> run;
    return run;
}

/// `format` with %1, %2, … replaced by `values`, as the desktop's texts are
/// filled.
std::string Fill(std::string format, std::initializer_list<std::string> values)
{
    std::string out;
    for (std::size_t at = 0; at < format.size(); ++at) {
        const char c = format[at];
        // n is the digit after the character. A non-digit or a trailing '%' gives a value outside
        // 1..values.size(), so the '%' is copied as is. Only one digit is read. For example,
        // Fill("%1 of %2", {"3", "5"}) gives "3 of 5", and "%9" with two values stays "%9".
        const std::size_t n = at + 1 < format.size() ? static_cast<std::size_t>(format[at + 1] - '0') : 0;
        if (c == '%' && n >= 1 && n <= values.size()) {
            out += *(values.begin() + (n - 1));
            // Skip the digit that was just consumed as the placeholder number.
            ++at;
        } else {
            out += c;
        }
    }
    return out;
}

/// A decimal with the stand's decimal mark.
std::string Decimal(double value, int decimals, const std::string& mark)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // Only the first '.' is swapped for the mark, and "%f" prints at most one. For example,
    // Decimal(0.1234, 3, ",") gives "0,123".
    const std::size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, mark);
    return text;
}

} // namespace

void KeepLabRun(const sim::RunResult& run, bool stopped)
{
    LabRun kept;
    // Copies the whole live SizeCaught table, so later changes to the model leave the kept catches
    // as they were at the run's end.
    std::copy(&SizeCaught[0][0], &SizeCaught[0][0] + (ZoneCount + 1) * SizeSlots, &kept.Caught[0][0]);
    kept.SizeRange = SizeRange;
    kept.FlowSpeedMps = static_cast<double>(RunFlowSpeed(NominalFlowSpeedAt(CurrentSettings().pumpFrequency))) /
                        PixelsPerStepPerMetrePerSecond;
    kept.IdealCutUm = run.IdealCutUm;
    kept.RunCutUm = run.RunCutUm;
    kept.Made = run.Made;
    // InFlight() can be negative. It is clamped to 0 here, because the unsigned cast would
    // otherwise wrap it to a huge count.
    kept.InFlight = static_cast<unsigned>(std::max(0, run.InFlight()));
    kept.Stopped = stopped;
    // Replaces any run kept before.
    Kept() = kept;
}

std::string LabRunJson()
{
    const std::optional<LabRun>& run = Kept();
    if (!run)
        return "null";
    JsonWriter json;
    json.BeginObject();
    json.Key("sizeRange").Integer(run->SizeRange);
    json.Key("flowSpeedMps").Number(run->FlowSpeedMps);
    json.Key("idealCutUm").Optional(run->IdealCutUm);
    json.Key("runCutUm").Optional(run->RunCutUm);
    json.Key("made").Integer(run->Made);
    json.Key("inFlight").Integer(run->InFlight);
    json.Key("stopped").Bool(run->Stopped);
    json.EndObject();
    return json.Text();
}

std::string LabZoneChartJson(int zone, const FlatObject& texts)
{
    const std::optional<LabRun>& run = Kept();
    // The zone is checked before any indexing of Caught[zone], even when no run is kept. An empty
    // result becomes "null" in kv_lab_chart.
    if (zone < 1 || zone > ZoneCount)
        return {};
    bool missing = false;
    // A key that is absent or not a string sets missing and yields an empty string, so building
    // continues. The single check at the end then rejects the whole chart.
    const auto text = [&](const char* key) {
        const auto found = texts.find(key);
        const std::string* s = found != texts.end() ? std::get_if<std::string>(&found->second) : nullptr;
        missing = missing || s == nullptr;
        return s != nullptr ? *s : std::string();
    };
    const std::string mark = text("decimalMark");
    const std::string caption = text(("zoneCaption" + std::to_string(zone)).c_str());
    // This branch is tested before the run, so it also works with nothing kept: the chart then has
    // no points and no caption. Only the decimalMark and caption lookups count toward missing
    // here.
    if (const auto only = texts.find("footerOnly"); only != texts.end()) {
        // The chart as it stands with one line under it, the notes gone: the
        // monitor's word while a run drains the chamber.
        const std::string* footer = std::get_if<std::string>(&only->second);
        if (footer == nullptr || missing)
            return {};
        ChartInput in;
        if (run) {
            in.Points = DiameterPoints(run->Caught[zone], run->SizeRange);
            in.Caption = caption;
        }
        in.Footer = *footer;
        return ChartJson(std::move(in));
    }
    if (!run)
        return {};

    // Gets the whole table. No value means nothing was counted, which selects the
    // labNothingCounted note.
    const std::optional<ZoneShare> share = CountedShare(run->Caught, zone);
    const auto micrometres = [&](const std::optional<double>& um, const char* none) {
        // Rounds to the nearest whole micrometre, so 12.6 becomes "13" in labMicrometres. Without
        // a value, the text under the given key is used instead.
        return um ? Fill(text("labMicrometres"), {std::to_string(std::lround(*um))}) : text(none);
    };
    const auto percent = [&](double pct) { return Decimal(pct, 1, mark) + " %"; };

    ChartInput in;
    in.Points = DiameterPoints(run->Caught[zone], run->SizeRange);
    in.Caption = caption;
    in.Notes.push_back(Fill(text("labNoteFlow"), {Decimal(run->FlowSpeedMps, 3, mark)}));
    in.Notes.push_back(Fill(text("labNoteIdealCut"), {micrometres(run->IdealCutUm, "labNoCutSize")}));
    in.Notes.push_back(Fill(text("labNoteRunCut"), {micrometres(run->RunCutUm, "labNotReached")}));
    in.Notes.push_back(!share
                           ? Fill(text("labNothingCounted"), {caption})
                           : Fill(text("labNoteShare"), {caption, percent(share->NumberPct), percent(share->MassPct)}));
    in.ValueTitle = text("labValueAxis");
    in.CategoryTitle = text("labClassAxis");
    // A stopped run always gets its footer. Otherwise a footer appears only while particles remain
    // in flight, and a finished, drained run has none.
    if (run->Stopped)
        in.Footer = Fill(text("labStoppedFooter"), {std::to_string(run->InFlight), std::to_string(run->Made)});
    else if (run->InFlight > 0)
        in.Footer = Fill(text("labInFlightFooter"), {std::to_string(run->InFlight), std::to_string(run->Made)});
    if (missing)
        return {};
    return ChartJson(std::move(in));
}

} // namespace kvarnel::web

extern "C" {

/// Zone 1..4's chart of the last run with the laboratory's notes, from the
/// texts' templates in `textsJson` (one flat object); "null" before any run,
/// for a zone out of range or when a text is missing. With "footerOnly" in
/// the texts, the chart shown with that line alone under it.
EMSCRIPTEN_KEEPALIVE const char* kv_lab_chart(int zone, const char* textsJson)
{
    // Static, so the returned pointer stays valid until the next call, which overwrites it.
    static std::string answer;
    const std::optional<kvarnel::web::FlatObject> texts =
        kvarnel::web::ParseFlatObject(textsJson != nullptr ? textsJson : "");
    answer = texts ? kvarnel::web::LabZoneChartJson(zone, *texts) : std::string();
    if (answer.empty())
        answer = "null";
    return answer.c_str();
}

} // extern "C"
