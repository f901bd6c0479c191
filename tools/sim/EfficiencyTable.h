// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The efficiency command's table (EfficiencyReport.h) written as text, CSV or
// JSON from its one list of columns.
#include "EfficiencyReport.h"

#include <QJsonObject>
#include <QString>

namespace kvarnel::sim {

QString EfficiencyText(const EfficiencyReport& report);
QString EfficiencyCsv(const EfficiencyReport& report);
QString EfficiencyJson(const EfficiencyReport& report);
QJsonObject EfficiencyJsonObject(const EfficiencyReport& report);

/// How the ideal chamber's share and cut size are worked out, in words.
QString IdealCriterionText();

} // namespace kvarnel::sim
