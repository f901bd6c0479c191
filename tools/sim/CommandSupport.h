// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the simulator's commands share: the command record, the options
// several commands take, reading values, and the plain-text table.
#include "ModelState.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace kvarnel::sim {

inline const QString Program = QStringLiteral("kvarnel-sim");

/// Bad command line: one line on stderr, exit 2.
struct BadInput {
    QString Message;
};

struct Command {
    QString Name;
    QString Summary;
    QString Usage;
    QString Description;
    QList<QCommandLineOption> Options;
    /// Runs the command; returns what goes to stdout.
    std::function<QString(const QCommandLineParser&)> Execute;
};

Command TraceCommand();
Command RunCommand();
Command EfficiencyCommand();

// ---- Options more than one command takes --------------------------------------------
const QCommandLineOption& JsonOption();
const QCommandLineOption& StartOption();
const QCommandLineOption& PassMsOption();
/// --drain: a run goes on without feeding until the chamber is empty.
const QCommandLineOption& DrainOption();

// ---- Values -------------------------------------------------------------------------
/// The option's whole number in low..high, or `fallback` when it is not
/// given. Throws BadInput.
std::uint64_t NumberOption(const QCommandLineParser& p, const QCommandLineOption& option, std::uint64_t low,
                           std::uint64_t high, std::uint64_t fallback);
std::uint64_t RequiredNumber(const QCommandLineParser& p, const QCommandLineOption& option, std::uint64_t low,
                             std::uint64_t high);
/// --start as the millisecond of the day, the current UTC time if absent.
std::int64_t StartOf(const QCommandLineParser& p);
/// --pass-ms, 5 if absent.
std::uint64_t PassMsOf(const QCommandLineParser& p);

/// HH:MM:SS.mmm
QString FormatTime(std::int64_t msOfDay);
/// 9 significant digits: enough for the value to read back as the same
/// 32-bit float, and what the JSON writer then prints.
double FloatForJson(float f);
/// Compact JSON and a line break.
QString JsonText(const QJsonObject& o);
/// Fills lines to `width` columns, keeping the given line breaks.
QString Wrap(const QString& text, qsizetype width = 79);

/// Zone 1..4's English name as it reads inside a sentence: "hopper I", "outlet".
QString ZoneInText(int zone);
/// Short zone names, zones 1..4 at index 0..3.
extern const QString ZoneShort[ZoneCount];

// ---- Plain-text tables ---------------------------------------------------------------
struct Column {
    QString Header;
    int Width;
    bool Left = false;
};

/// One row, cells padded to the columns' widths, two spaces apart, no
/// trailing blanks.
QString TableLine(const QList<Column>& columns, const QStringList& cells);
QString TableHeader(const QList<Column>& columns);

} // namespace kvarnel::sim
