// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The typefaces the stand is lettered with, each drawn from its own font
// files, which the package depends on. Another package may install a font of
// the same family name (an older release, a look-alike), and the font
// database would be free to choose it, so the files are loaded by path under
// family names of their own that nothing else carries.
#include <QFont>
#include <QString>

namespace kvarnel::platform {

enum class Typeface { Sans, SansCondensed, Serif, Mono };

/// Where a typeface lies: absolute paths of its regular and bold files, the
/// family name those files carry and the Debian package that ships them.
struct TypefaceFiles {
    const char* Regular;
    const char* Bold;
    const char* Family;
    const char* Package;
};

TypefaceFiles FilesOf(Typeface face);

/// A font of the typeface at a pixel height, drawn from its files. A file
/// that cannot be loaded is reported once on stderr, and the family name is
/// then used as the machine has it.
QFont TypefaceFont(Typeface face, int pixels, bool bold = false);

/// The font of the window's own texts: push buttons, readings, the chart.
QFont WindowTextFont();

/// The font of the boxes, the window's or not: the plain desktop's own,
/// DejaVu Sans at 9 points (12 pixels at the 96 dots per inch the stand is
/// shown at), but from its file.
QFont BoxTextFont();

/// Loads every typeface's files (as their first font would); empty when
/// they are all in place, else which file could not be loaded.
QString LoadTypefaces();

/// Adds the font file at `path` to the application's fonts under the family
/// name `family` in place of its own; false when it cannot be read or is not
/// a single TrueType or OpenType font.
bool AddFontFileAs(const QString& path, const QString& family);

} // namespace kvarnel::platform
