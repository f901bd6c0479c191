// SPDX-License-Identifier: GPL-3.0-or-later
#include "Texts.h"

namespace artgen {

bool LoadEnglishTexts(QTranslator& translator) { return translator.load(QStringLiteral(":/i18n/kvarnel_en.qm")); }

} // namespace artgen
