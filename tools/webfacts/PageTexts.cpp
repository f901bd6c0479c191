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
    // The laboratory's analysis: grade efficiency over many runs
    // (kvarnel-analysis.js). %1, %2 stand for the values the page puts in.
    {"analysis", "Анализ", "Analysis"},
    {"analysisDescription", "Эффективность улавливания по крупности частиц за много опытов при текущих настройках",
     "Grade efficiency by particle size over many runs at the current settings"},
    {"analysisTitle", "Анализ: эффективность улавливания по крупности частиц",
     "Analysis: grade efficiency by particle size"},
    {"analysisRuns", "Число опытов", "Number of runs"},
    {"analysisRunsHint", "от 10 до 10 000", "10 to 10,000"},
    {"analysisRunsBad", "Число опытов должно быть целым числом от 10 до 10 000: исправьте его",
     "The number of runs must be a whole number from 10 to 10,000: correct it"},
    {"analysisStartTime", "Начало (UTC)", "Start (UTC)"},
    {"analysisStartHint", "ЧЧ:ММ:СС.ммм, как --start у kvarnel-sim", "HH:MM:SS.mmm, as kvarnel-sim's --start"},
    {"analysisStartBad", "Время начала пишется как ЧЧ:ММ:СС.ммм, от 00:00:00.000 до 23:59:59.999: исправьте его",
     "The start time is written HH:MM:SS.mmm, from 00:00:00.000 to 23:59:59.999: correct it"},
    {"analysisStart", "Пуск", "Start"},
    {"analysisCancel", "Отмена", "Cancel"},
    {"analysisDownload", "Скачать CSV", "Download CSV"},
    {"analysisProgress", "Ход анализа", "Progress of the analysis"},
    {"analysisProgressValue", "%1 из %2 опытов", "%1 of %2 runs"},
    {"analysisRunning", "Идёт анализ: %1 опытов в %2 потоках", "Analysing: %1 runs in %2 workers"},
    {"analysisDone", "Готово: %1 опытов за %2 с", "Done: %1 runs in %2 s"},
    {"analysisCancelled", "Анализ отменён", "The analysis was cancelled"},
    {"analysisFailed", "Анализ не удался: %1", "The analysis failed: %1"},
    {"analysisPlotTitle", "Эффективность по крупности: %1 опытов с %2 UTC", "Grade efficiency: %1 runs from %2 UTC"},
    {"analysisAxisDiameter", "Диаметр частиц d, мкм", "Particle diameter d, µm"},
    {"analysisAxisShare", "Доля завершивших путь частиц, %", "Share of the finished particles, %"},
    {"analysisIdeal", "Идеальная камера, бункер I", "Ideal chamber, hopper I"},
    {"analysisCutLine", "Граничный размер (идеальная)", "Cut size (ideal)"},
    {"analysisCutSize", "граничный размер %1 мкм", "cut size %1 µm"},
    {"analysisNoCutSize", "Идеальная камера не улавливает полностью ни один размер: граничного размера нет",
     "The ideal chamber catches no size completely: there is no cut size"},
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
