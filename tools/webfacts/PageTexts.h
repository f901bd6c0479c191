// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts that only the web page says: its own keys (the language switch,
// full screen), the caption of the chart's data, and what it says when the
// browser cannot show the stand. They have no desktop counterpart, so this
// is their one home, in both languages.
#include <QJsonObject>

namespace kvarnel::webfacts {

/// The page's own texts in Russian (`english` false) or English, by key.
QJsonObject PageTexts(bool english);

} // namespace kvarnel::webfacts
