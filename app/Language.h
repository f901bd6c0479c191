// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language the stand speaks, chosen once at start-up.
#include "CommandLine.h"

#include <QString>

namespace kvarnel {

/// Installs the language's texts into the application object: ours (Russian,
/// the texts' own, needs none) and Qt's for its own dialogs. Before the
/// window is created.
void UseLanguage(Language language);
Language CurrentLanguage();

/// The stand picture with its captions in the current language.
QString StandPictureResource();

} // namespace kvarnel
