// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who to contact about the program, shown in the contact box, and the
// laboratory's start settings: both may be set for every user by an
// administrator in /etc/xdg/Kvarnel/kvarnel.conf, and by a user in
// ~/.config/Kvarnel/kvarnel.conf, which wins. Without either file the
// contact lines are neutral placeholders and the laboratory starts at the
// stand's start settings.
#include "Settings.h"

#include <QString>
#include <QStringList>

namespace kvarnel {

/// The contact box's heading, the stand's own text.
QString ContactHeading();
/// The four lines below the heading: a postal address, a department, the
/// contact persons, an e-mail address ([Contact] Address, Department,
/// Persons, Email).
QStringList ContactLines();
/// The contact box text, lines separated by a carriage return.
QString ContactText();

/// The laboratory's settings at start: [Laboratory] Liquid (water, oil,
/// glycerin), Frequency (Hz), ParticleDensity (kg/m³), MaxDiameter (mm),
/// each over the stand's start settings. Settings that the stand cannot take
/// are left out, with a line on standard error that says why.
StandSettings LabStartSettings();

} // namespace kvarnel
