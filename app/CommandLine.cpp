// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include "Journal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <variant>

#include <sys/stat.h>
#include <unistd.h>

namespace kvarnel {
namespace {

// One row per option of our own; OptionTable holds all of them, and both the parser and HelpText
// read that table, so a new option needs only a row here and a field in Options.
struct OptionRow {
    std::string_view Name;      // without the leading "--"
    std::string_view ValueName; // empty for a flag
    std::string_view Help;
    // A bool member makes the option a flag that is set to true when it is present; a string
    // member makes it an option that takes a value, given after "=" or as the next argument.
    std::variant<bool Options::*, std::string Options::*> Field;
};

constexpr std::array OptionTable{
    OptionRow{"keep-display", "", "keep the screen resolution and scale the stand to the screen",
              &Options::KeepDisplay},
    OptionRow{"lab", "", "laboratory mode: working settings, every hopper charted", &Options::Lab},
    OptionRow{"record", "FILE.csv", "with --lab, add a row per run to the lab journal FILE.csv", &Options::Record},
    OptionRow{"lang", "ru|en", "the stand's language: Russian or English (default: the desktop's)", &Options::Lang},
    OptionRow{"help", "", "show this help and exit", &Options::Help},
    OptionRow{"version", "", "show the version and exit", &Options::Version},
};

// Options that QGuiApplication, QApplication and the X11 platform read
// themselves, written with one dash or two. The first group takes a value.
constexpr std::array<std::string_view, 17> QtOptionsWithValue{"platform",
                                                              "platformpluginpath",
                                                              "platformtheme",
                                                              "plugin",
                                                              "qwindowgeometry",
                                                              "qwindowicon",
                                                              "qwindowtitle",
                                                              "geometry",
                                                              "title",
                                                              "icon",
                                                              "session",
                                                              "style",
                                                              "stylesheet",
                                                              "display",
                                                              "name",
                                                              "visual",
                                                              "qmljsdebugger"};
constexpr std::array<std::string_view, 5> QtFlags{"reverse", "testability", "widgetcount", "dograb", "nograb"};
// These carry their value in the same word, as in -style=fusion, so they are matched by prefix and
// take no next argument.
constexpr std::array<std::string_view, 3> QtOptionsWithGluedValue{"style=", "stylesheet=", "qmljsdebugger="};

template <typename List> bool Contains(const List& list, std::string_view word)
{
    return std::find(list.begin(), list.end(), word) != list.end();
}

enum class QtOption { None, Alone, WithValue };

/// Whether a word (without its dashes) is one of Qt's options, and whether
/// the next argument is its value.
QtOption ClassifyQtOption(std::string_view qtName)
{
    // The glued forms are tried before the list that takes a value: "style=fusion" starts with
    // "style=" and so stands alone, while a bare "style" is found in QtOptionsWithValue and takes
    // the next word.
    if (Contains(QtFlags, qtName) || std::any_of(QtOptionsWithGluedValue.begin(), QtOptionsWithGluedValue.end(),
                                                 [qtName](std::string_view p) { return qtName.starts_with(p); }))
        return QtOption::Alone;
    return Contains(QtOptionsWithValue, qtName) ? QtOption::WithValue : QtOption::None;
}

/// Whether a word is one of the options, ours or Qt's: given where a value
/// belongs, it is a value forgotten. (Other words starting with a dash may
/// be values, such as a geometry of -0-0.)
bool IsOptionWord(std::string_view word)
{
    // The part after "=" is cut off first, so "--record=x" is looked up as "record" and counts as
    // an option word.
    if (word.starts_with("--")) {
        std::string_view name = word.substr(2);
        name = name.substr(0, name.find('='));
        if (std::any_of(OptionTable.begin(), OptionTable.end(), [name](const OptionRow& r) { return r.Name == name; }))
            return true;
    }
    // A bare "-" or a word without a dash is never an option. "-0-0" passes this test, but
    // ClassifyQtOption("0-0") gives None, so it can still serve as a value.
    if (!word.starts_with("-") || word.size() < 2)
        return false;
    return ClassifyQtOption(word.substr(word.starts_with("--") ? 2 : 1)) != QtOption::None;
}

// Quotes inside the text are not escaped; HandleCommandLine passes the whole error line through
// Printable before printing it.
std::string Quoted(std::string_view text)
{
    std::string quoted(1, '\'');
    quoted += text;
    quoted += '\'';
    return quoted;
}

/// One of the program's own options at argv[i] (i moves past a separate
/// value); an error line when it is unknown, repeated or badly given.
std::string TakeOwnOption(std::string_view arg, int& i, int argc, const char* const argv[],
                          std::set<std::string_view>& seen, Options& values)
{
    // This is reached only after the Qt check has failed, and our own options are written only
    // with two dashes, so any single-dash word here is unknown.
    if (!arg.starts_with("--"))
        return "unknown option " + Quoted(arg);
    std::string_view name = arg.substr(2);
    std::optional<std::string_view> glued;
    // "--lang=en" gives the name "lang" and the glued value "en". "--lang=" gives an empty glued
    // value, which fails below as a missing value.
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
        glued = name.substr(eq + 1);
        name = name.substr(0, eq);
    }
    const auto row =
        std::find_if(OptionTable.begin(), OptionTable.end(), [name](const OptionRow& r) { return r.Name == name; });
    if (row == OptionTable.end())
        return "unknown option " + Quoted(arg);
    const std::string shown = "--" + std::string(name);
    // The key is the row's name, so "--lang=ru" and "--lang en" count as the same option given
    // twice.
    if (!seen.insert(row->Name).second)
        return "option " + shown + " given more than once";

    if (auto flag = std::get_if<bool Options::*>(&row->Field)) {
        if (glued)
            return "option " + shown + " takes no value";
        values.*(*flag) = true;
        return {};
    }
    // The value stays empty when there is neither a glued value nor a next argument, for example
    // when "--record" is the last word.
    std::string_view value;
    if (glued) {
        value = *glued;
    } else if (i + 1 < argc) {
        // An option where the value belongs is a value forgotten; a file
        // really named so is given as ./--lab or --record=--lab.
        if (IsOptionWord(argv[i + 1]))
            return "option " + shown + " needs a value, not the option " + Quoted(argv[i + 1]);
        // Moving i past the value makes the loop in ParseCommandLine skip that value.
        value = argv[++i];
    }
    if (value.empty())
        return "option " + shown + " needs a value";
    // The row is not a flag here, so its field holds the string member.
    values.*std::get<std::string Options::*>(row->Field) = std::string(value);
    return {};
}

} // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const argv[])
{
    ParsedCommandLine result;
    std::set<std::string_view> seen;
    // The result is returned with the values read so far; callers look only at Error.
    auto fail = [&result](std::string message) {
        result.Error = std::move(message);
        return result;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The program takes no plain arguments. A word without a leading dash, or a lone "-", ends
        // the parse with an error.
        if (arg.size() < 2 || arg[0] != '-')
            return fail("unexpected argument " + Quoted(arg));
        // "--" ends the options. It is accepted only as the last word, because any word after it
        // would be a plain argument.
        if (arg == "--") {
            if (i + 1 < argc)
                return fail("unexpected argument " + Quoted(argv[i + 1]));
            break;
        }

        // Qt's own options: Qt itself drops one dash of a double-dash form.
        const std::string_view qtName = arg.substr(arg.starts_with("--") ? 2 : 1);
        const QtOption qt = ClassifyQtOption(qtName);
        if (qt == QtOption::Alone)
            continue;
        // For example "-display :1": the ":1" is skipped for Qt to read, and only the value of
        // -platform is kept.
        if (qt == QtOption::WithValue) {
            if (++i >= argc)
                return fail("option " + Quoted(arg) + " needs a value");
            // This refuses "-display --lab" instead of quietly taking "--lab" as the name of a
            // display.
            if (IsOptionWord(argv[i]))
                return fail("option " + Quoted(arg) + " needs a value, not the option " + Quoted(argv[i]));
            if (qtName == "platform")
                result.QtPlatform = argv[i];
            continue;
        }

        if (std::string error = TakeOwnOption(arg, i, argc, argv, seen, result.Values); !error.empty())
            return fail(std::move(error));
    }
    // These checks run after the loop, so the order of the options does not matter. With --help or
    // --version nothing runs, so --record is allowed there without --lab.
    if (!result.Values.Record.empty() && !result.Values.Lab && !result.Values.Help && !result.Values.Version)
        return fail("option --record needs --lab");
    if (const std::string& lang = result.Values.Lang; !lang.empty() && lang != "ru" && lang != "en")
        return fail("option --lang takes ru or en, not " + Quoted(lang));
    return result;
}

const char* EnvironmentVariable(const char* name) { return std::getenv(name); }

// The getenv parameter lets a caller supply its own lookup in place of the process environment.
Language ChooseLanguage(std::string_view option, const char* (*getenv)(const char*))
{
    if (option == "en")
        return Language::English;
    if (option == "ru")
        return Language::Russian;
    // An unset variable and an empty one are treated the same.
    auto set = [getenv](const char* name) -> std::string_view {
        const char* value = getenv(name);
        return value != nullptr ? value : "";
    };
    // The first one that is not empty wins, in the order LC_ALL, then LC_MESSAGES, then LANG.
    std::string_view locale = set("LC_ALL");
    if (locale.empty())
        locale = set("LC_MESSAGES");
    if (locale.empty())
        locale = set("LANG");
    // Which of ours a name like "en_GB.UTF-8" or "ru" asks for, if either.
    auto ours = [](std::string_view name) -> std::optional<Language> {
        // The code is the part before "_", "." or "@": "en_GB.UTF-8" gives "en", and "de_DE" gives
        // neither language.
        const std::string_view code = name.substr(0, name.find_first_of("_.@"));
        if (code == "en")
            return Language::English;
        if (code == "ru")
            return Language::Russian;
        return std::nullopt;
    };
    // "C.UTF-8" reduces to "C", so the stand stays Russian without looking at LANGUAGE.
    const std::string_view plain = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || plain == "C" || plain == "POSIX")
        return Language::Russian;
    // LANGUAGE is a colon-separated list. With "de:en:ru", "de" is passed over and English is
    // returned; empty entries match neither language.
    std::string_view list = set("LANGUAGE");
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        if (const auto language = ours(list.substr(0, colon)))
            return *language;
        // The last entry has no colon after it, so the list becomes empty and the loop ends.
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    // This is reached when LANGUAGE is unset or names neither language; then the locale decides,
    // and LANG=fr_FR gives Russian.
    return ours(locale).value_or(Language::Russian);
}

std::string HelpText()
{
    std::string text = "Usage: kvarnel [OPTION]... [QT-OPTION]...\n"
                       "Laboratory stand: gravity settling of particles in a horizontal settling chamber.\n"
                       "\n"
                       "Shows the stand full-screen and switches the display to 800 x 600 while it runs.\n"
                       "\n"
                       "Options:\n";
    for (const OptionRow& row : OptionTable) {
        std::string left = "  --";
        left += row.Name;
        if (!row.ValueName.empty()) {
            left += ' ';
            left += row.ValueName;
        }
        // The option column is padded to 22 characters, with at least two spaces before the help
        // text: "  --record FILE.csv" has 19 characters and gets 3 spaces, while a 21-character
        // entry would get 2.
        left.resize(std::max<std::size_t>(left.size() + 2, 22), ' ');
        text += left;
        text += row.Help;
        text += '\n';
    }
    text += "\n"
            "Qt's own options, such as -platform NAME, -display DISPLAY or -style NAME, are\n"
            "passed on to Qt.\n"
            "\n"
            "The stand speaks English when the desktop's language (LANGUAGE, LC_ALL,\n"
            "LC_MESSAGES, LANG) is English, and Russian otherwise.\n"
            "\n"
            "Exit status: 0 when the window was closed or a running stand was brought\n"
            "forward, 1 when it could not start, 2 for a wrong command line, 128 + N\n"
            "when ended by signal N.\n";
    return text;
}

std::string VersionText()
{
    return "kvarnel " KVARNEL_VERSION "\n"
           "Copyright (C) 2026 Kvarnel developers\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string CheckJournalPath(const std::string& path)
{
    // Opened as every row will be, so that what refuses the rows refuses
    // the start; a file made here is taken away again: the first run's row
    // makes it for good.
    bool made = false;
    // OpenJournal opens the file the same way each run's row will, and sets made when it had to
    // create the file.
    const int fd = OpenJournal(path, made);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st {};
    // fstat works on the open descriptor, so the type is checked on the same file that was opened.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    // A file created by this check is removed again, so the first run's row is what creates the
    // journal.
    if (made)
        ::unlink(path.c_str());
    return regular ? std::string() : std::string("not a regular file");
}

std::optional<int> HandleCommandLine(int argc, const char* const argv[], Options& options)
{
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (!parsed.Error.empty()) {
        // The error line can contain words taken from argv, so it is passed through Printable
        // before it reaches the terminal.
        std::fprintf(stderr, "kvarnel: %s (see kvarnel --help)\n", Printable(parsed.Error).c_str());
        return 2;
    }
    // Before the display changes: a journal that cannot be written would
    // otherwise be found out only when the first run ends.
    const Options& given = parsed.Values;
    // The journal is not checked with --help or --version, because those exit before any row is
    // written.
    if (!given.Record.empty() && !given.Help && !given.Version) {
        if (const std::string why = CheckJournalPath(given.Record); !why.empty()) {
            std::fprintf(stderr, "kvarnel: cannot write the lab journal %s: %s\n",
                         Printable(Quoted(given.Record)).c_str(), why.c_str());
            return 2;
        }
        // The header check is given the language the run will use, chosen by ChooseLanguage from
        // --lang or the environment.
        const bool english = ChooseLanguage(given.Lang) == Language::English;
        if (const std::string why = CheckJournalHeader(given.Record, english); !why.empty()) {
            std::fprintf(stderr, "kvarnel: will not add to the lab journal %s: %s\n",
                         Printable(Quoted(given.Record)).c_str(), why.c_str());
            return 2;
        }
    }
    options = parsed.Values;
    if (!parsed.QtPlatform.empty())
        setenv("QT_QPA_PLATFORM", parsed.QtPlatform.c_str(), 1);
    if (!options.Help && !options.Version)
        return std::nullopt;
    const std::string text = options.Help ? HelpText() : VersionText();
    // A failed write, for example to a closed standard output, is reported and gives exit status 2
    // instead of 0.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::perror("kvarnel: standard output");
        return 2;
    }
    return 0;
}

} // namespace kvarnel
