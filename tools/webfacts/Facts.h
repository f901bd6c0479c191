// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every fact the web page takes from the desktop, from its one home there:
// the stand's geometry, the main window's controls with what they tell a
// screen reader in Russian and in English, the texts of the stand's boxes
// and readings, the settings' limits and the pictures' names.
#include <QJsonObject>

namespace kvarnel::webfacts {

/// facts.json's content, read from real main windows made in each language.
/// The application object must exist. The desktop's start-up is not run
/// (nothing switches the display or raises the priority), no site settings
/// are read (the contact box keeps the stand's own lines), message boxes are
/// recorded instead of shown, and the language is Russian again at the end.
/// Raises std::runtime_error naming a fact that could not be gathered whole.
QJsonObject GatherFacts();

} // namespace kvarnel::webfacts
