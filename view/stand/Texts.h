// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stand's texts are written in Russian; their English versions come
// from the translation built into the painting library.
#include <QTranslator>

namespace artgen {

/// Loads the English texts into `translator`; false when they are missing.
bool LoadEnglishTexts(QTranslator& translator);

} // namespace artgen
