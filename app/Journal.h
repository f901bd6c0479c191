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

/// Class columns per zone: one per diameter the largest size range makes,
/// 80 µm up to 1120 µm (Size 1 up to MaxSizeRange − 1).
inline constexpr unsigned JournalClasses = MaxSizeRange - 1;

struct JournalZone {
    std::uint32_t Caught = 0;                   ///< particles
    double MassMg = 0;                          ///< the caught particles' mass, mg
    std::uint32_t Classes[JournalClasses] = {}; ///< caught of diameter (c + 1) × 80 µm
};

struct JournalRecord {
    std::string When; ///< local date and time, "2026-12-17 04:05:06"
    StandSettings Settings;
    unsigned Passes = 0;
    bool Stopped = false;
    unsigned Made = 0;                    ///< particles made in the run
    unsigned InFlight = 0;                ///< of them, still in flight when it ended
    unsigned DrainPasses = 0;             ///< passes made while the chamber drained
    unsigned ZeroDiameterMade = 0;        ///< of the particles made, those of no diameter (in no class)
    unsigned ClassCount = JournalClasses; ///< diameters the run makes; later cells stay empty
    JournalZone Zones[ZoneCount];         ///< hoppers I..III, then the outlet
    bool English = false;                 ///< the header's and the liquid's names in English
};

/// The record of the run that has just ended: the model's counters and the
/// settings applied, read while no run is in progress.
JournalRecord RecordOfRun(std::string when, unsigned passes, bool stopped, unsigned made);

/// The column names, in Russian or in English.
std::string JournalHeader(bool english = false);
std::string JournalRow(const JournalRecord& record);

/// Empty when the file at `path` is empty, missing or begins with the
/// header this program writes in the language given; else why its rows
/// would go under other columns. Read before the first run, so that rows
/// never go under the wrong header.
std::string CheckJournalHeader(const std::string& path, bool english);

/// Opens the journal at `path` for appending, as every append does, so that
/// a check at start meets the kernel's rules as the rows will: with O_CREAT
/// (which, in a shared sticky folder, refuses another user's file) and
/// without blocking. `created` says whether this call made the file.
/// Returns the descriptor, or -1 with errno set.
int OpenJournal(const std::string& path, bool& created);

/// How long an append waits for another stand's append to the same journal
/// before it gives up, ms: the window waits meanwhile.
inline constexpr int JournalLockWaitMs = 2000;

/// Appends the record's row (after the header when the file is empty or new)
/// to the file at `path`, taken as it is, holding the journal's lock so that
/// stands sharing it write one after another; a file that does not end in a
/// line break gets one first. Returns an empty string on success, else why
/// it failed; a row that could not be written whole is taken back as far as
/// this append began, and a file this append made is removed again.
std::string AppendToJournal(const std::string& path, const JournalRecord& record);

} // namespace kvarnel
