// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Row {
    std::vector<const char*> Args; // after the program's name
    std::string Error;             // expected start of the error, empty when valid
    bool KeepDisplay = false;
    bool Help = false;
    bool Version = false;
    std::string QtPlatform = "";
    bool Lab = false;
    std::string Record = "";
    std::string Lang = "";
};

// Aggregate initialisation fills a Row's fields in declaration order, so a row names only as many
// values as it needs and the rest keep their defaults. For example, {{"--lab", "--record",
// "journal.csv"}, "", false, false, false, "", true, "journal.csv"} expects no error, Lab set and
// Record "journal.csv". The rows cover our own options, Qt's options passed through with their
// values, and each kind of mistake with its message.
TEST(CommandLine, ProgramOptionsQtOptionsAndMistakes)
{
    const Row rows[] = {
        {{}, ""},
        {{"--keep-display"}, "", true},
        {{"--help"}, "", false, true},
        {{"--version"}, "", false, false, true},
        {{"--help", "--version"}, "", false, true, true},
        // Qt's options pass with their values, in either dash form.
        {{"-platform", "offscreen", "--keep-display"}, "", true, false, false, "offscreen"},
        {{"--platform", "xcb"}, "", false, false, false, "xcb"},
        {{"-display", ":1", "-geometry", "800x600+0+0", "-qwindowtitle", "Стенд"}, ""},
        {{"-style", "Fusion", "-style=Fusion", "-reverse", "-nograb"}, ""},
        // A Qt option's value is never read as one of ours.
        {{"-qwindowtitle", "--bogus"}, ""},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-keep-display"}, "unknown option '-keep-display'"},
        {{"--keep"}, "unknown option '--keep'"},
        {{"--keep-display", "--keep-display"}, "option --keep-display given more than once"},
        {{"--version", "--version=x"}, "option --version given more than once"},
        {{"--help=yes"}, "option --help takes no value"},
        {{"-platform"}, "option '-platform' needs a value"},
        {{"stand.bmp"}, "unexpected argument 'stand.bmp'"},
        {{"-"}, "unexpected argument '-'"},
        {{"--", "--help"}, "unexpected argument '--help'"},
        {{"--keep-display", "--"}, "", true},
        // The laboratory and its journal; the file name is taken as it is.
        {{"--lab"}, "", false, false, false, "", true},
        {{"--lab", "--record", "journal.csv"}, "", false, false, false, "", true, "journal.csv"},
        {{"--record=$(rm -rf ~).csv", "--lab"}, "", false, false, false, "", true, "$(rm -rf ~).csv"},
        {{"--lab", "--record", "-x.csv"}, "", false, false, false, "", true, "-x.csv"},
        {{"--record", "journal.csv"}, "option --record needs --lab"},
        {{"--lab", "--record"}, "option --record needs a value"},
        {{"--lab", "--record="}, "option --record needs a value"},
        {{"--lab=1"}, "option --lab takes no value"},
        // An option where a value belongs is a value forgotten, not a name.
        {{"--lab", "--record", "--keep-display"}, "option --record needs a value, not the option '--keep-display'"},
        {{"--lab", "--record", "--help"}, "option --record needs a value, not the option '--help'"},
        {{"--lab", "--record", "-platform", "xcb"}, "option --record needs a value, not the option '-platform'"},
        {{"-style", "--lab"}, "option '-style' needs a value, not the option '--lab'"},
        {{"--lab", "--record=--keep-display"}, "", false, false, false, "", true, "--keep-display"},
        {{"-geometry", "-0-0"}, ""},
        {{"--help", "junk"}, "unexpected argument 'junk'"},
        {{"--lang", "en"}, "", false, false, false, "", false, "", "en"},
        {{"--lang=ru", "--lab"}, "", false, false, false, "", true, "", "ru"},
        {{"--lang", "de"}, "option --lang takes ru or en, not 'de'"},
        {{"--lang", "EN"}, "option --lang takes ru or en, not 'EN'"},
    };
    // Each row becomes a real argv with the program's name in front, so the row's Args start at
    // argv[1] as they would from a shell.
    for (const Row& row : rows) {
        std::vector<const char*> argv{"kvarnel"};
        // argv holds pointers into the rows' string literals, which live for the whole program, so
        // argv.data() stays valid during the parse.
        argv.insert(argv.end(), row.Args.begin(), row.Args.end());
        std::string shown;
        for (const char* a : row.Args)
            shown += std::string(" ") + a;
        // Any failure in this iteration is reported with the whole command line, e.g. "kvarnel
        // --lab --record", so a failing row can be told apart from the others.
        SCOPED_TRACE("kvarnel" + shown);

        const auto parsed = kvarnel::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        // The error is compared whole with EXPECT_EQ, so an expected message must match exactly,
        // quotes and all; an empty expected error means the parse must succeed.
        EXPECT_EQ(parsed.Error, row.Error);
        // For a row that expects an error, only the message is checked; the values parsed before
        // the mistake are not compared.
        if (!row.Error.empty())
            continue;
        EXPECT_EQ(parsed.Values.KeepDisplay, row.KeepDisplay);
        EXPECT_EQ(parsed.Values.Help, row.Help);
        EXPECT_EQ(parsed.Values.Version, row.Version);
        // QtPlatform is read from the result itself rather than from Values; for example,
        // "-platform offscreen" must give "offscreen" while still letting --keep-display through.
        EXPECT_EQ(parsed.QtPlatform, row.QtPlatform);
        EXPECT_EQ(parsed.Values.Lab, row.Lab);
        EXPECT_EQ(parsed.Values.Record, row.Record);
        EXPECT_EQ(parsed.Values.Lang, row.Lang);
    }
}

// The desktop's language as gettext reads it; the option wins over it.
TEST(CommandLine, LanguageFromTheOptionElseTheDesktop)
{
    using kvarnel::Language;
    // This Row is local to the test and hides the outer one. Option is the --lang value, with ""
    // meaning none was given. Environment lists only the variables that are set, and Expected is
    // the language to be chosen.
    struct Row {
        const char* Option;
        std::vector<std::pair<const char*, const char*>> Environment;
        Language Expected;
    };
    // Russian is the default in these rows: no variables, an unknown language such as de_DE, and
    // the C and POSIX locales all give Russian. Only an English locale, English in LANGUAGE, or
    // --lang en gives English.
    const Row rows[] = {
        {"", {}, Language::Russian},
        {"", {{"LANG", "en_US.UTF-8"}}, Language::English},
        {"", {{"LANG", "en_GB"}}, Language::English},
        {"", {{"LANG", "ru_RU.UTF-8"}}, Language::Russian},
        {"", {{"LANG", "de_DE.UTF-8"}}, Language::Russian},
        {"", {{"LANG", "C"}}, Language::Russian},
        {"", {{"LANG", "C.UTF-8"}}, Language::Russian},
        {"", {{"LANG", "POSIX"}}, Language::Russian},
        // LC_ALL over LC_MESSAGES over LANG.
        {"", {{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, Language::English},
        {"", {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}}, Language::Russian},
        {"", {{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, Language::English},
        {"", {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, Language::Russian},
        // LANGUAGE's list first, unless the locale is C or POSIX.
        {"", {{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "en"}}, Language::English},
        {"", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:en_GB:ru"}}, Language::English},
        {"", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:ru"}}, Language::Russian},
        {"", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr"}}, Language::English},
        {"", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "en"}}, Language::Russian},
        {"", {{"LANGUAGE", "en"}}, Language::Russian},
        {"ru", {{"LANG", "en_US.UTF-8"}}, Language::Russian},
        {"en", {{"LANG", "C"}}, Language::English},
    };
    // The lambda captures nothing and reaches the current row's variables only through this static
    // pointer. The pointer is moved to each row before ChooseLanguage is called.
    static const std::vector<std::pair<const char*, const char*>>* environment = nullptr;
    for (const Row& row : rows) {
        environment = &row.Environment;
        // The lookup behaves like getenv over the row's list: the first key that matches gives its
        // value, and an unset name gives nullptr.
        auto lookup = [](const char* name) -> const char* {
            for (const auto& [key, value] : *environment)
                if (std::string(key) == name)
                    return value;
            return nullptr;
        };
        // On failure the row is shown as its option followed by its variables, e.g. "ru
        // LANG=en_US.UTF-8".
        std::string shown = row.Option;
        for (const auto& [key, value] : row.Environment)
            shown += std::string(" ") + key + "=" + value;
        EXPECT_EQ(kvarnel::ChooseLanguage(row.Option, lookup), row.Expected) << shown;
    }
}

// Printable must leave valid printable UTF-8 as it is and show C0 controls, DEL, C1 controls and
// invalid bytes escaped. A C1 control is shown as one \xHH for its code point, even though UTF-8
// spends two bytes on it. Invalid bytes are escaped one by one. After ESC, only the ESC byte is
// escaped, so "\x1b[31m" shows as "\x1b[31m" with its text left as it was.
TEST(CommandLine, MessagesShowControlCharactersEscaped)
{
    // Some literals are split in two because a hex escape swallows every hex digit that follows
    // it. Written together, "\x9b" "b" would be read as the single escape \x9bb, and "\x9b" "2J"
    // as \x9b2.
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"a\nb\rc\td\x1b[31me\x7f/журнал", "a\\nb\\rc\\td\\x1b[31me\\x7f/журнал"},
        // C1 controls as UTF-8: CSI, NEL, and the first and last of them.
        {"--bad\xc2\x9b"
         "2Jname",
         "--bad\\x9b2Jname"},
        {"\xc2\x85\xc2\x80\xc2\x9f", "\\x85\\x80\\x9f"},
        // The first characters past them, and one of each longer length.
        {"\xc2\xa0\xc2\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80", "\xc2\xa0\xc2\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80"},
        // Bytes that are no UTF-8, one by one: a lone CSI byte, a lone lead
        // byte, a sequence cut short, an overlong slash, a surrogate.
        {"a\x9b"
         "b\xfe",
         "a\\x9bb\\xfe"},
        {"\xd0", "\\xd0"},
        {"\xe2\x80/", "\\xe2\\x80/"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
    };
    // On failure the raw input is streamed as it is, next to the two differing strings.
    for (const auto& [text, shown] : rows)
        EXPECT_EQ(kvarnel::Printable(text), shown) << text;
}

// The limits the manual gives for the laboratory's keys and for the settings
// file are those the stand takes.
TEST(Manual, StatesTheSettingsLimitsThatHold)
{
    // KVARNEL_MANUAL is the path of the manual's troff source. The test reads the whole file and
    // looks for phrases built from the code's own constants, so the manual cannot state a limit
    // the code does not keep.
    std::ifstream in(KVARNEL_MANUAL);
    ASSERT_TRUE(in) << KVARNEL_MANUAL;
    std::ostringstream source;
    source << in.rdbuf();
    // The text as a reader sees it: one line, the unbreakable spaces and
    // escapes as what they show.
    std::string text;
    // Newlines become spaces so that a phrase wrapped across source lines still matches. Runs of
    // spaces are not merged, so a phrase must break only at single spaces.
    for (const char c : source.str())
        text += c == '\n' ? ' ' : c;
    // Each troff escape is replaced where it is found, and the next search starts at the same
    // position. This cannot loop, because neither replacement contains the escape it replaces.
    for (const auto& [troff, shown] : {std::pair<std::string, std::string>{"\\~", " "}, {"\\(S3", "³"}}) {
        for (std::size_t at = text.find(troff); at != std::string::npos; at = text.find(troff, at))
            text.replace(at, troff.size(), shown);
    }
    using kvarnel::Liquid;
    // n writes integers with std::to_string, and mm writes diameters with two decimals as the
    // manual does, e.g. 1.5 as "1.50".
    auto n = [](auto value) { return std::to_string(value); };
    auto mm = [](double value) {
        char shown[16];
        std::snprintf(shown, sizeof shown, "%.2f", value);
        return std::string(shown);
    };
    using kvarnel::MaxDiameterMm;
    // The frequency phrase appears twice, under --lab and in the settings file, so it is built
    // once and the two uses cannot drift apart.
    const std::string frequencies = n(kvarnel::MinPumpFrequency) + " to " + n(kvarnel::MaxPumpFrequency) +
                                    " Hz in steps of " + n(kvarnel::PumpFrequencyStep);
    // The diameter step is taken as the gap between the first two size ranges. This assumes the
    // ranges are evenly spaced, which the manual's "in steps of" wording states.
    const std::uint8_t low = kvarnel::MinSizeRange;
    const std::string diameters = mm(MaxDiameterMm(low)) + " to " + mm(MaxDiameterMm(kvarnel::MaxSizeRange)) +
                                  " mm in steps of " + mm(MaxDiameterMm(low + 1) - MaxDiameterMm(low));
    // The start values come from StartSettings, so the manual's sentence about how the laboratory
    // starts follows any change to them.
    const kvarnel::StandSettings start = kvarnel::StartSettings();
    const std::string phrases[] = {
        // --lab
        "the pump frequency (" + frequencies + ";",
        "the particle density (in steps of " + n(kvarnel::ParticleDensityStep) + " from the liquid's lowest up to " +
            n(kvarnel::MaxParticleDensity) + " kg/m³, steel)",
        "the largest particle diameter (" + diameters + ")",
        // The settings file.
        "the laboratory starts with water, " + n(start.particleDensity) + " kg/m³, " + n(start.pumpFrequency) +
            " Hz and " + mm(MaxDiameterMm(start.sizeRange)) + " mm",
        "Frequency " + frequencies + ";",
        "ParticleDensity in steps of " + n(kvarnel::ParticleDensityStep) + " from the first multiple of " +
            n(kvarnel::ParticleDensityStep) + " at least " + n(kvarnel::MinDensityAboveLiquid) +
            " kg/m³ above the liquid's density (" + n(kvarnel::MinParticleDensity(Liquid::Water)) + " in water, " +
            n(kvarnel::MinParticleDensity(Liquid::Oil)) + " in oil, " +
            n(kvarnel::MinParticleDensity(Liquid::Glycerin)) + " in glycerin) up to " + n(kvarnel::MaxParticleDensity) +
            " kg/m³;",
        "MaxDiameter " + diameters + ".",
    };
    // Each phrase must appear word for word in the flattened text; a failure prints the phrase
    // that was not found.
    for (const std::string& phrase : phrases)
        EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
}

// The help text must name every option, including Qt's -platform.
TEST(CommandLine, HelpListsEveryOptionAndVersionNamesTheProgram)
{
    const std::string help = kvarnel::HelpText();
    for (const char* option :
         {"--keep-display", "--lab", "--record FILE.csv", "--lang ru|en", "--help", "--version", "-platform"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // rfind(..., 0) returns 0 only when the string starts with the pattern, so the version text
    // must begin with "kvarnel", the build's KVARNEL_VERSION and a newline.
    EXPECT_EQ(kvarnel::VersionText().rfind("kvarnel " KVARNEL_VERSION "\n", 0), 0u);
}

} // namespace
