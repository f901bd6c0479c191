// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window program's command line, read before the application object
// exists so that --help, --version and mistakes never touch the display.

#include "Printable.h"

#include <optional>
#include <string>
#include <string_view>

namespace kvarnel {

/// What the user asked for. A new option is a field here and a row in the
/// table in CommandLine.cpp.
struct Options {
    bool Help = false;
    bool Version = false;
    /// Show the stand at the screen's own resolution instead of switching it.
    bool KeepDisplay = false;
    /// The laboratory: the stand's settings work and every zone can be charted.
    bool Lab = false;
    /// The lab journal, a CSV file that gets one row per run; empty for none.
    std::string Record;
    /// "ru" or "en" when the user chose the language; empty to follow the
    /// desktop's.
    std::string Lang;
};

struct ParsedCommandLine {
    Options Values;
    /// The value of Qt's -platform option, empty when not given.
    std::string QtPlatform;
    /// Empty when the line is valid; otherwise one line without the
    /// program's name, e.g. "unknown option '--foo'".
    std::string Error;
};

/// Reads the program's own options; Qt's options (-platform NAME,
/// -display NAME, -reverse, ...) are skipped with their values, so that the
/// application object still sees them.
ParsedCommandLine ParseCommandLine(int argc, const char* const argv[]);

/// Empty when the lab journal at `path` can be appended to (an existing
/// regular file that opens for writing as the appends open it, or a new
/// file that can be made in its folder, made and removed again), else why
/// not.
std::string CheckJournalPath(const std::string& path);

enum class Language { Russian, English };

/// The stand's language: the one `option` names ("ru", "en"), else the
/// desktop's, read as gettext reads it: LC_ALL, LC_MESSAGES, LANG give the
/// locale, and unless that is C or POSIX (which keep the stand's own
/// Russian) LANGUAGE's list comes first. English when the first of them that
/// is English or Russian is English.
/// std::getenv, for ChooseLanguage.
const char* EnvironmentVariable(const char* name);
Language ChooseLanguage(std::string_view option, const char* (*getenv)(const char*) = EnvironmentVariable);

std::string HelpText();
std::string VersionText();

/// Parses, answers --help and --version on stdout, reports a mistake in one
/// line on stderr. Returns the exit code when the program should stop now.
/// A -platform option is also put in QT_QPA_PLATFORM, so that the check for
/// a display, made before Qt starts, knows that none may be needed.
std::optional<int> HandleCommandLine(int argc, const char* const argv[], Options& options);

} // namespace kvarnel
