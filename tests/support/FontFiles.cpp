// SPDX-License-Identifier: GPL-3.0-or-later
#include "FontFiles.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>

namespace kvarnel::testing {

::testing::AssertionResult DrawnFromFile(const QFont& font, const QString& path)
{
    // The pixel size is only needed to load the file; the tables compared below are raw bytes and
    // do not depend on it.
    const QRawFont file(path, 16);
    if (!file.isValid())
        return ::testing::AssertionFailure() << path.toStdString() << " cannot be loaded";
    // fromFont with a writing system resolves the font actually used for that script, so a
    // fallback face chosen only for Cyrillic is caught.
    for (const auto system : {QFontDatabase::Latin, QFontDatabase::Cyrillic}) {
        const QRawFont drawn = QRawFont::fromFont(font, system);
        // The first differing table ends the check, naming the requested family, the resolved
        // family and style, the table and the script.
        for (const char* tag : {"head", "glyf", "hmtx"})
            if (drawn.fontTable(tag) != file.fontTable(tag))
                return ::testing::AssertionFailure()
                       << QFontInfo(font).family().toStdString() << " (" << drawn.familyName().toStdString() << ", "
                       << drawn.styleName().toStdString() << ") is not " << path.toStdString() << ": its " << tag
                       << " table differs for " << (system == QFontDatabase::Latin ? "Latin" : "Cyrillic") << " text";
    }
    return ::testing::AssertionSuccess();
}

// Only whether the variable is set counts; its value is never read.
bool AmongLookalikeFonts() { return qEnvironmentVariableIsSet("KVARNEL_LOOKALIKE_FONTS"); }

} // namespace kvarnel::testing
