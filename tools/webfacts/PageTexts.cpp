// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageTexts.h"

namespace kvarnel::webfacts {

namespace {

struct PageText {
    const char* Key;
    const char* Russian; ///< UTF-8
    const char* English;
};

// Written as the stand's own messages are: what happened, a colon, what to
// do; no full stop at the end.
constexpr PageText Texts[] = {
    // The switch names the language it switches to, in that language.
    {"languageSwitch", "English", "Русский"},
    {"languageSwitchDescription", "Показывает стенд с надписями на английском языке",
     "Shows the stand with its captions in Russian"},
    {"fullscreen", "Во весь экран", "Full screen"},
    {"fullscreenDescription", "Показывает стенд во весь экран; Esc возвращает обычный вид",
     "Shows the stand on the whole screen; Esc brings back the usual view"},
    {"chartData", "Данные диаграммы", "Chart data"},
    {"noWebAssembly", "Этот браузер не выполняет WebAssembly: откройте стенд в современном браузере",
     "This browser cannot run WebAssembly: open the stand in a current browser"},
    {"moduleFailed",
     "Не удалось загрузить модель стенда: обновите страницу; если страницу отдаёт сервер, проверьте его",
     "The stand's model could not be loaded: reload the page; if a server serves it, check the server"},
    {"storageRefused", "Браузер не даёт хранить данные: стенд работает, но ничего не сохраняется",
     "The browser refuses to store data: the stand works, but nothing is kept"},
    {"labMenu", "Лаборатория", "Laboratory"},
    {"labMenuDescription", "Журнал опытов, анализ, ссылка на опыт, сохранение и печать диаграммы",
     "The journal of runs, the analysis, a link to the experiment, saving and printing the chart"},
    {"close", "Закрыть", "Close"},
    {"scriptsBlocked", "Стенд работает на JavaScript: разрешите его для этой страницы",
     "The stand runs on JavaScript: enable it for this page"},
};

} // namespace

QJsonObject PageTexts(bool english)
{
    QJsonObject texts;
    for (const PageText& t : Texts)
        texts.insert(QLatin1String(t.Key), QString::fromUtf8(english ? t.English : t.Russian));
    return texts;
}

} // namespace kvarnel::webfacts
