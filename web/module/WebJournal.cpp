// SPDX-License-Identifier: GPL-3.0-or-later
// The laboratory's journal in the browser: its header and a run's row made
// by the desktop's own journal code, so that a CSV the page gives out is
// byte for byte what `kvarnel --lab --record` would have written. The row
// reads the model's counters and settings, which stay as the last run left
// them until the next one begins.
#include "Journal.h"

#include <emscripten/emscripten.h>

#include <string>

using namespace kvarnel;

namespace {

std::string journalText; ///< the last string handed out

const char* Hand(std::string text)
{
    journalText = std::move(text);
    return journalText.c_str();
}

} // namespace

extern "C" {

/// The journal's header line (CRLF at its end), in English when `english`
/// is non-zero, else in Russian.
EMSCRIPTEN_KEEPALIVE const char* kv_journal_header(int english)
{
    try {
        return Hand(JournalHeader(english != 0));
    } catch (...) {
        return "";
    }
}

/// The row of the run that has just ended (CRLF at its end): `when` as the
/// desktop writes it ("2026-12-17 04:05:06", local time), the run's feeding
/// passes, whether it was stopped, the particles it made and its draining
/// passes. Call after kv_run_end, before any setting changes; "" on failure.
EMSCRIPTEN_KEEPALIVE const char* kv_journal_row(const char* when, int passes, int stopped, int made, int drainPasses,
                                                int english)
{
    try {
        JournalRecord record = RecordOfRun(when == nullptr ? std::string() : std::string(when),
                                           static_cast<unsigned>(passes > 0 ? passes : 0), stopped != 0,
                                           static_cast<unsigned>(made > 0 ? made : 0));
        record.DrainPasses = static_cast<unsigned>(drainPasses > 0 ? drainPasses : 0);
        record.English = english != 0;
        return Hand(JournalRow(record));
    } catch (...) {
        return "";
    }
}

} // extern "C"
