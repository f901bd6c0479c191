// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lab journal: one CSV row per run (comma separator, dot decimal point,
// UTF-8), appended to a file the user names, with a header when the file is
// new.
#include "ModelState.h"
#include "Settings.h"

#include <cstdint>
#include <string>

namespace kvarnel {

/// Class columns per zone: as many as the largest size range charts.
inline constexpr unsigned JournalClasses = 9;

struct JournalZone {
    std::uint32_t Caught = 0; ///< particles
    std::int32_t Mass = 0;    ///< sum of the caught particles' Size, pixels
    std::uint16_t Classes[JournalClasses] = {};
};

struct JournalRecord {
    std::string When; ///< local date and time, "2026-12-17 04:05:06"
    StandSettings Settings;
    unsigned Passes = 0;
    bool Stopped = false;
    unsigned ClassCount = JournalClasses; ///< classes charted; later cells stay empty
    JournalZone Zones[ZoneCount];         ///< hoppers I..III, then the outlet
    bool English = false;                 ///< the header's and the liquid's names in English
};

/// The record of the run that has just ended: the model's counters and the
/// settings applied, read while no run is in progress.
JournalRecord RecordOfRun(std::string when, unsigned passes, bool stopped);

/// The column names, in Russian or in English.
std::string JournalHeader(bool english = false);
std::string JournalRow(const JournalRecord& record);

/// Appends the record's row (after the header when the file is empty or new)
/// to the file at `path`, taken as it is. Returns an empty string on success,
/// else why it failed; a row that could not be written whole is taken back.
std::string AppendToJournal(const std::string& path, const JournalRecord& record);

} // namespace kvarnel
