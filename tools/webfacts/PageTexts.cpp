// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageTexts.h"

#include "LabMode.h"

#include <QDate>
#include <QLocale>

namespace kvarnel::webfacts {

namespace {

// One text of the page under one key, in both languages. Both tables are read through this type,
// and each entry becomes a JSON string under Key in the language asked for.
struct PageText {
    // Read through QLatin1String, so a key must be Latin-1; every shown key is plain ASCII. The
    // page looks its texts up by this name. Keys must differ across both tables and the chart-page
    // keys, since a second insert under the same key replaces the first.
    const char* Key;
    // Decoded with QString::fromUtf8, so Cyrillic and signs such as µ or the typographic quotes
    // come through as written.
    const char* Russian; ///< UTF-8
    // Also decoded as UTF-8: "Particle diameter d, µm" keeps its µ. ASCII-only entries decode the
    // same either way.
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

// ---- The laboratory's journal, link, saved and printed chart ----------------

constexpr PageText JournalTexts[] = {
    {"journal", "Журнал опытов", "Journal of runs"},
    {"journalDescription", "Показывает опыты этого браузера таблицей; её можно скачать в CSV или очистить",
     "Shows this browser's runs as a table; it can be downloaded as CSV or cleared"},
    {"journalCaption", "Опыты, записанные в этом браузере", "Runs recorded in this browser"},
    {"journalEmpty", "Опытов ещё не было", "No runs yet"},
    {"journalDownload", "Скачать CSV", "Download CSV"},
    {"journalDownloadDescription", "Сохраняет журнал файлом CSV, как его пишет kvarnel --lab --record",
     "Saves the journal as a CSV file, as kvarnel --lab --record writes it"},
    {"journalClear", "Очистить", "Clear"},
    {"journalClearDescription", "Удаляет все записи журнала после подтверждения",
     "Removes every row of the journal after asking"},
    {"journalClearAsk", "Удалить все опыты из журнала? Вернуть их будет нельзя",
     "Remove every run from the journal? They cannot be brought back"},
    {"journalClearYes", "Удалить", "Remove"},
    {"journalClearNo", "Отмена", "Cancel"},
    {"journalMemoryOnly", "Браузер не даёт хранить журнал: опыты хранятся, только пока страница открыта",
     "The browser refuses to store the journal: runs are kept only until the page is closed"},
    {"journalWriteFailed", "Не удалось записать опыт в журнал браузера: он хранится, только пока страница открыта",
     "The run could not be written to the browser's journal: it is kept only until the page is closed"},
    {"linkCopy", "Ссылка на этот опыт", "Link to this experiment"},
    {"linkCopyDescription", "Копирует ссылку, которая открывает лабораторию с этими настройками",
     "Copies a link that opens the laboratory with these settings"},
    {"linkCopied", "Ссылка на опыт скопирована: %1", "The link to the experiment is copied: %1"},
    {"linkCopyByHand", "Браузер не даёт копировать: скопируйте ссылку сами",
     "The browser refuses to copy: copy the link yourself"},
    {"linkBad", "Некоторые настройки ссылки не применены:", "Some of the link's settings are not applied:"},
    {"linkOutOfRange", "%1 = %2: вне пределов от %3 до %4", "%1 = %2: outside the limits %3 to %4"},
    {"linkOffStep", "%1 = %2: не кратно шагу %3 от %4", "%1 = %2: not on the step of %3 from %4"},
    {"linkUnknown", "%1 = %2: неизвестное значение; возможны: %3", "%1 = %2: unknown value; possible: %3"},
    {"linkNotNumber", "%1 = %2: не число", "%1 = %2: not a number"},
    {"linkRefused", "%1 = %2: модель не приняла", "%1 = %2: the model refused it"},
    {"chartSave", "Сохранить диаграмму", "Save the chart"},
    {"chartSaveDescription", "Сохраняет диаграмму последнего опыта с подписью рисунком PNG",
     "Saves the last run's chart with its caption as a PNG picture"},
    {"chartPrint", "Печать", "Print"},
    {"chartPrintDescription", "Печатает диаграмму последнего опыта с подписью на одной странице",
     "Prints the last run's chart with its caption on one page"},
};

/// The journal's and the chart page's texts; the chart page's are the
/// desktop's own, taken from the laboratory in the language installed now.
void AddLabJournalTexts(QJsonObject& texts, bool english)
{
    // The journal's entries go in the same way as the general table's. Each key is new here, so
    // nothing from Texts is replaced.
    for (const PageText& t : JournalTexts)
        texts.insert(QLatin1String(t.Key), QString::fromUtf8(english ? t.English : t.Russian));
    // The caption formats come in whatever language is installed when this runs, not the one
    // `english` names. The caller has to install the matching language first, or the chart page's
    // captions would differ in language from the rest of the texts.
    const TLabMode::CaptionFormats formats = TLabMode::ChartCaptionFormats();
    // The formats go into the JSON as strings, placeholders and all, so the page fills them in
    // itself and writes each caption as the desktop does.
    texts.insert(QStringLiteral("chartPageTitle"), formats.Title);
    texts.insert(QStringLiteral("chartPageZone"), formats.Zone);
    texts.insert(QStringLiteral("chartPageLiquid"), formats.Liquid);
    texts.insert(QStringLiteral("chartPageParticles"), formats.Particles);
    texts.insert(QStringLiteral("chartPagePump"), formats.Pump);
    texts.insert(QStringLiteral("chartPageLaws"), formats.Laws);
    texts.insert(QStringLiteral("chartPageEnded"), formats.Ended);
    texts.insert(QStringLiteral("chartPageStopped"), formats.Stopped);
    texts.insert(QStringLiteral("chartPageWhen"), formats.When);
    texts.insert(QStringLiteral("chartPageFlowCaption"), formats.FlowCaption);
    // Flows[0] is stored as the stand's legend and Flows[1] as the ideal chamber's. The page
    // therefore depends on that order inside the formats: swapping them would swap the two lines'
    // names in the printed and saved chart.
    texts.insert(QStringLiteral("chartPageFlowStand"), formats.Flows[0]);
    texts.insert(QStringLiteral("chartPageFlowIdeal"), formats.Flows[1]);
    texts.insert(QStringLiteral("chartPageDragCaption"), formats.DragCaption);
    // The same holds for the drag legends: index 0 is the stand's curve and index 1 the standard
    // one.
    texts.insert(QStringLiteral("chartPageDragStand"), formats.Drags[0]);
    texts.insert(QStringLiteral("chartPageDragStandard"), formats.Drags[1]);
    // The months as the desktop's caption writes them, after the day (a
    // language may decline the month there).
    const QLocale locale(english ? QLocale::English : QLocale::Russian);
    // For each month the locale writes the first of that month as "d MMMM", and the first two
    // characters are cut off. The day is always 1, a single digit, so those two characters are the
    // day and its space, and only the month is left. For example, in English, 2001-03-01 gives "1
    // March", which becomes "March", stored as chartPageMonth3. In Russian the month keeps the
    // form it takes after a day number. The year plays no part in the month's name.
    for (int month = 1; month <= 12; ++month)
        texts.insert(QStringLiteral("chartPageMonth%1").arg(month),
                     locale.toString(QDate(2001, month, 1), QStringLiteral("d MMMM")).sliced(2));
}

} // namespace

// Builds a new object on each call, so no state is shared between the two languages' calls. The
// general texts go in first, then the journal's, then the desktop's chart-page formats and month
// names.
QJsonObject PageTexts(bool english)
{
    QJsonObject texts;
    // The entries go in the order of the table. A key repeated within the table would keep only
    // its last entry's text.
    for (const PageText& t : Texts)
        texts.insert(QLatin1String(t.Key), QString::fromUtf8(english ? t.English : t.Russian));
    // This runs after the general table, so any key it shares with Texts would take the journal's
    // or the desktop's value. It also reads the installed language, as noted in
    // AddLabJournalTexts.
    AddLabJournalTexts(texts, english);
    // The result is one flat object of strings, one per key. The page receives one such object for
    // each language.
    return texts;
}

} // namespace kvarnel::webfacts
