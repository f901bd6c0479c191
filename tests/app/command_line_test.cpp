// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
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
};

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
    };
    for (const Row& row : rows) {
        std::vector<const char*> argv{"kvarnel"};
        argv.insert(argv.end(), row.Args.begin(), row.Args.end());
        std::string shown;
        for (const char* a : row.Args)
            shown += std::string(" ") + a;
        SCOPED_TRACE("kvarnel" + shown);

        const auto parsed = kvarnel::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(parsed.Error, row.Error);
        if (!row.Error.empty())
            continue;
        EXPECT_EQ(parsed.Values.KeepDisplay, row.KeepDisplay);
        EXPECT_EQ(parsed.Values.Help, row.Help);
        EXPECT_EQ(parsed.Values.Version, row.Version);
        EXPECT_EQ(parsed.QtPlatform, row.QtPlatform);
        EXPECT_EQ(parsed.Values.Lab, row.Lab);
        EXPECT_EQ(parsed.Values.Record, row.Record);
    }
}

TEST(CommandLine, MessagesShowControlCharactersEscaped)
{
    EXPECT_EQ(kvarnel::Printable("a\nb\rc\td\x1b[31me\x7f/журнал"), "a\\nb\\rc\\td\\x1b[31me\\x7f/журнал");
}

TEST(CommandLine, HelpListsEveryOptionAndVersionNamesTheProgram)
{
    const std::string help = kvarnel::HelpText();
    for (const char* option : {"--keep-display", "--lab", "--record FILE.csv", "--help", "--version", "-platform"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_EQ(kvarnel::VersionText().rfind("kvarnel " KVARNEL_VERSION "\n", 0), 0u);
}

} // namespace
