// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunResultJson.h"

#include "Clock.h"
#include "SettlingLaw.h"

#include <cstdio>

namespace kvarnel::web {

namespace {

// Writes any sequence of integer counts as one JSON array, each value cast to a signed 64-bit
// integer; an empty sequence gives [].
template <typename Values> void Integers(JsonWriter& json, const Values& values)
{
    json.BeginArray();
    for (auto v : values)
        json.Integer(static_cast<std::int64_t>(v));
    json.EndArray();
}

} // namespace

std::string FormatTimeOfDay(std::int64_t msOfDay)
{
    const TimeOfDay t = utc::TimeOfDayFromMs(msOfDay);
    // Sixteen bytes hold the twelve characters of HH:MM:SS.mmm and the terminator; snprintf cuts a
    // wider field short instead of writing past the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t.Hour, t.Minute, t.Second, t.Millisecond);
    return text;
}

// Writes only members, so the caller must have opened the object and must close it after adding
// its own keys.
void WriteRunResultMembers(JsonWriter& json, const sim::RunResult& run, std::int64_t startMs, std::uint64_t passMs)
{
    json.Key("start").String(FormatTimeOfDay(startMs));
    json.Key("pass_ms").Integer(static_cast<std::int64_t>(passMs));
    json.Key("passes").Integer(run.Passes);
    json.Key("drain").Bool(run.Drained);
    json.Key("drain_passes").Integer(run.DrainPasses);
    json.Key("made").Integer(run.Made);
    // Size 0 is reported on its own; an empty MadeBySize gives 0 here and two empty arrays below.
    json.Key("zero_diameter_made").Integer(run.MadeBySize.empty() ? 0 : run.MadeBySize[0]);
    // Size 1 up to the run's largest: the laboratory's classes.
    json.Key("diameters_um").BeginArray();
    // Both arrays start at size 1, so entry i of diameters_um names the class counted in entry i
    // of made_by_diameter; size s gives s × DiameterMicrometresPerSizePixel micrometres.
    for (std::size_t s = 1; s < run.MadeBySize.size(); ++s)
        json.Integer(static_cast<std::int64_t>(s * DiameterMicrometresPerSizePixel));
    json.EndArray();
    json.Key("made_by_diameter").BeginArray();
    for (std::size_t s = 1; s < run.MadeBySize.size(); ++s)
        json.Integer(run.MadeBySize[s]);
    json.EndArray();
    json.Key("in_flight").Integer(run.InFlight());
    json.Key("counted").Integer(run.Counted());
    json.Key("ideal_cut_um").Optional(run.IdealCutUm);
    json.Key("run_cut_um").Optional(run.RunCutUm);
    json.Key("zones").BeginArray();
    // Zones are numbered from 1 in the JSON and in SharePct and MassSharePct, but Zones is indexed
    // from 0, hence k - 1; a share without a value is written as null.
    for (int k = 1; k <= ZoneCount; ++k) {
        const sim::ZoneResult& z = run.Zones[static_cast<std::size_t>(k - 1)];
        json.BeginObject();
        json.Key("zone").Integer(k);
        json.Key("caught").Integer(z.Caught);
        json.Key("mass").Integer(z.Mass);
        json.Key("mass_mg").Number(z.MassMg);
        json.Key("top").Integer(z.Top);
        json.Key("height").Integer(z.Height);
        json.Key("classes");
        Integers(json, z.Classes);
        json.Key("by_diameter");
        Integers(json, z.ByDiameter);
        json.Key("share_pct").Optional(run.SharePct(k));
        json.Key("mass_share_pct").Optional(run.MassSharePct(k));
        json.EndObject();
    }
    json.EndArray();
}

} // namespace kvarnel::web
