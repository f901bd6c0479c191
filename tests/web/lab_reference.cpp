// SPDX-License-Identifier: GPL-3.0-or-later
// kvarnel-lab-reference: the journal's header and row of one seeded
// laboratory run as the desktop writes them, for the browser's tests to hold
// the page's journal against. The run is made as the page's worker makes a
// lab run: the simulator's settings and its simulated clock from --start at
// the stand's pass length, the chamber drained after the last feeding pass.
// Prints JournalHeader and JournalRow (RecordOfRun of the model's counters)
// for --when, in the language --lang names.
#include "CommandSupport.h"
#include "Journal.h"
#include "ModelRun.h"
#include "ModelState.h"
#include "ReferenceMain.h"
#include "Settings.h"
#include "SettingsOptions.h"
#include "SimulatedClock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <string>

using namespace Qt::StringLiterals;
using namespace kvarnel;

namespace {

constexpr const char* Program = "kvarnel-lab-reference";

const QCommandLineOption& WhenOption()
{
    static const QCommandLineOption option(u"when"_s, u"The row's date and time: \"yyyy-MM-dd HH:mm:ss\"."_s,
                                           u"WHEN"_s);
    return option;
}

/// A run as the demonstration makes it, for a page that does not drain.
const QCommandLineOption& NoDrainOption()
{
    static const QCommandLineOption option(u"no-drain"_s, u"End the run after its last feeding pass, undrained."_s);
    return option;
}

const QCommandLineOption& LangOption()
{
    static const QCommandLineOption option(u"lang"_s, u"The journal's language: ru (default) or en."_s, u"LANG"_s,
                                           u"ru"_s);
    return option;
}

int Run(const QCommandLineParser& p)
{
    if (!p.isSet(sim::StartOption()))
        throw sim::BadInput{u"missing option --start"_s};
    static const QRegularExpression when(
        QRegularExpression::anchoredPattern(u"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"_s));
    if (!p.isSet(WhenOption()) || !when.match(p.value(WhenOption())).hasMatch())
        throw sim::BadInput{u"--when must be given as \"yyyy-MM-dd HH:mm:ss\""_s};
    const QString lang = p.value(LangOption());
    if (lang != u"ru"_s && lang != u"en"_s)
        throw sim::BadInput{u"invalid value '%1' for --lang: expected ru or en"_s.arg(lang)};
    const bool english = lang == u"en"_s;
    const std::int64_t start = sim::StartOf(p);

    ModelStateScope model;
    if (!ApplySettings(sim::SettingsOf(p)))
        throw sim::BadInput{u"the settings were refused"_s};
    SimulatedClock hooks(start, PassPauseMs);
    hooks.DrainChamber = !p.isSet(NoDrainOption());
    hooks.Install();
    ExecuteRun(hooks);
    SetUtcClock(nullptr);
    JournalRecord record =
        RecordOfRun(p.value(WhenOption()).toStdString(), hooks.PassesMade, false, hooks.ParticlesMade);
    record.DrainPasses = hooks.DrainPassesMade;
    record.English = english;
    const std::string text = JournalHeader(english) + JournalRow(record);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(u"Makes one seeded, drained laboratory run and prints the lab journal's header and "
                                u"the run's row as `kvarnel --lab --record` writes them."_s);
    p.addHelpOption();
    p.addOptions(sim::SettingsOptions());
    p.addOption(sim::StartOption());
    p.addOption(WhenOption());
    p.addOption(LangOption());
    p.addOption(NoDrainOption());
    return reference::RunReference(Program, p, Run);
}
