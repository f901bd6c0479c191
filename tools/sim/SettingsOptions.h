// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stand's settings on the command line: --liquid, --density, --frequency
// and --max-diameter on every command, and efficiency's --vary, which runs
// the same series once for each of several values of one setting.
#include "Settings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kvarnel::sim {

/// --liquid, --density, --frequency, --max-diameter.
QList<QCommandLineOption> SettingsOptions();
const QCommandLineOption& VaryOption();
/// Whether any of SettingsOptions() is given, even at its start value: the
/// laboratory's way of counting is then wanted.
bool AnySettingGiven(const QCommandLineParser& p);

/// The settings the options give: the start settings, then the liquid (which
/// raises the particle density to the liquid's lowest, as the stand's
/// selector does, unless --density is given), then every other value given.
/// Throws BadInput with one line naming the value and its allowed range.
StandSettings SettingsOf(const QCommandLineParser& p);

/// SettingsOf(p), applied to the model.
StandSettings ApplyOptions(const QCommandLineParser& p);

/// The liquid, the particle density, the largest diameter and the pump, in
/// words: "glycerin (ρl 1261 kg/m³, μ 1.412 Pa·s)", "particles 1350 kg/m³",
/// "largest diameter 1.12 mm", "pump 50 Hz (540 l/h)".
QStringList SettingsParts(const StandSettings& s);
/// The same parts in few words, for a chart's legend: "glycerin",
/// "1350 kg/m³", "d ≤ 1.12 mm", "50 Hz".
QStringList SettingsShortParts(const StandSettings& s);
/// The parts, comma-separated.
QString SettingsText(const StandSettings& s);
QJsonObject SettingsJson(const StandSettings& s);

struct Variation {
    QString Name;                        ///< liquid, density, frequency or max-diameter
    QString CsvName;                     ///< the CSV column that holds the value
    QStringList Values;                  ///< as given, one per table
    std::vector<StandSettings> Settings; ///< one per value, each checked
};

/// The --vary option's settings, each the options' settings with the one
/// value changed; none when --vary is not given. Throws BadInput.
std::optional<Variation> VariationOf(const QCommandLineParser& p);

} // namespace kvarnel::sim
