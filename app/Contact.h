// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who to contact about the program, shown in the contact box, and the
// laboratory's start settings: both may be set for every user by an
// administrator in /etc/xdg/Kvarnel/kvarnel.conf (or the Kvarnel/kvarnel.conf
// of each folder in XDG_CONFIG_DIRS), and by a user in
// ~/.config/Kvarnel/kvarnel.conf (under XDG_CONFIG_HOME), which wins key by
// key. Without any of them the contact lines are neutral placeholders and
// the laboratory starts at the stand's start settings.
#include "Settings.h"

#include <QString>
#include <QStringList>

namespace kvarnel {

/// The settings files, the user's first, then the administrator's in the
/// order they count.
QStringList SiteSettingsFiles();

/// Reads the settings files and keeps what they say for the functions
/// below; until it is called they call it themselves. Only a regular file
/// of at most 64 KiB is read, and nothing else is even opened: a file that
/// cannot be taken is left out as a whole, with a line on standard error
/// that names it.
void ReadSiteSettings();

/// The contact box's heading, the stand's own text.
QString ContactHeading();
/// The four lines below the heading: a postal address, a department, the
/// contact persons, an e-mail address ([Contact] Address, Department,
/// Persons, Email). Each is one line of at most 200 characters (a longer one
/// ends in an ellipsis) with no control or other invisible characters.
QStringList ContactLines();
/// The contact box text, lines separated by a carriage return.
QString ContactText();

/// The laboratory's settings at start: [Laboratory] Liquid (water, oil,
/// glycerin), Frequency (Hz), ParticleDensity (kg/m³), MaxDiameter (mm),
/// each over the stand's start settings. Settings that the stand cannot take
/// are left out, with a line on standard error that says why and names the
/// file that holds them.
StandSettings LabStartSettings();

} // namespace kvarnel
