// SPDX-License-Identifier: GPL-3.0-or-later
#include "Language.h"

#include "stand/Texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <cstdio>

namespace kvarnel {

namespace {

Language g_language = Language::Russian;

/// Qt's own texts (the file and print dialogs, their buttons) in the
/// stand's language, from Qt's translations, whatever the desktop speaks.
void UseQtTexts(Language language)
{
    static QTranslator qt;
    QCoreApplication::removeTranslator(&qt);
    const bool english = language == Language::English;
    const QString file = english ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_ru");
    if (qt.load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) && QCoreApplication::installTranslator(&qt))
        return;
    // Qt's texts are English already; only a Russian stand misses them.
    if (!english)
        std::fputs("kvarnel: Qt's Russian texts are missing (qt6-translations-l10n); its dialogs speak English\n",
                   stderr);
}

} // namespace

void UseLanguage(Language language)
{
    static QTranslator english;
    if (language == Language::English && g_language != Language::English) {
        if (!artgen::LoadEnglishTexts(english) || !QCoreApplication::installTranslator(&english)) {
            std::fputs("kvarnel: the English texts are missing; the stand stays Russian\n", stderr);
            language = Language::Russian;
        }
    } else if (language == Language::Russian && g_language != Language::Russian) {
        QCoreApplication::removeTranslator(&english);
    }
    g_language = language;
    UseQtTexts(language);
}

Language CurrentLanguage() { return g_language; }

QString StandPictureResource()
{
    return g_language == Language::English ? QStringLiteral(":/stand-en.png") : QStringLiteral(":/stand.png");
}

} // namespace kvarnel
