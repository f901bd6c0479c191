// SPDX-License-Identifier: GPL-3.0-or-later
#include "Language.h"

#include "stand/Texts.h"

#include <QCoreApplication>

#include <cstdio>

namespace kvarnel {

namespace {
Language g_language = Language::Russian;
}

void UseLanguage(Language language)
{
    static QTranslator english;
    if (language == Language::English && g_language != Language::English) {
        if (!artgen::LoadEnglishTexts(english) || !QCoreApplication::installTranslator(&english)) {
            std::fputs("kvarnel: the English texts are missing; the stand stays Russian\n", stderr);
            return;
        }
    } else if (language == Language::Russian && g_language != Language::Russian) {
        QCoreApplication::removeTranslator(&english);
    }
    g_language = language;
}

Language CurrentLanguage() { return g_language; }

QString StandPictureResource()
{
    return g_language == Language::English ? QStringLiteral(":/stand-en.png") : QStringLiteral(":/stand.png");
}

} // namespace kvarnel
