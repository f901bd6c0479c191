// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which font file a font is drawn from, told by its tables.
#include <QFont>
#include <QString>

#include <gtest/gtest.h>

namespace kvarnel::testing {

/// Whether `font` draws Latin and Cyrillic text with the glyphs of the font
/// file at `path`: its header (which carries the file's revision, dates and
/// checksum), glyph outlines and advances are that file's.
::testing::AssertionResult DrawnFromFile(const QFont& font, const QString& path);

/// Whether the fonts' family names lead to look-alikes (lookalike_fonts.sh).
bool AmongLookalikeFonts();

} // namespace kvarnel::testing
