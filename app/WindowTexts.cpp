// SPDX-License-Identifier: GPL-3.0-or-later
// What the window says: its notice and banner, and what screen readers hear
// of its keys and displays. Texts are looked up when shown, so that they
// follow the language chosen at start-up.
#include "MainUnit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace kvarnel {

// Looked up at each call under the "Stand" context, so the text follows whatever translator is
// installed at that moment; the "\r" is part of the source text, so a translation is found only
// when its key matches it exactly.
QString NoticeText()
{
    return QCoreApplication::translate("Stand", "Данная настройка недоступна \r в демонстрационном режиме");
}

QString BannerText()
{
    return QCoreApplication::translate("Stand", "Осаждение твёрдых частиц в горизонтальной отстойной камере");
}

// The table's texts are only marked for extraction by QT_TRANSLATE_NOOP; they are translated in
// the loop below, so this must run after the language is installed.
void TKVARNEL::DescribeControls()
{
    // A null Name leaves that control's accessible name as it already was; Control must not be
    // null when the loop runs.
    struct Key {
        QWidget* Control;
        const char* Name;
        const char* Description;
    };
    // Shared as the description of eight entries: the six pump and particle keys and Button2 and
    // Button3.
    const char* const notice = QT_TRANSLATE_NOOP("Stand", "Настройка недоступна в демонстрационном режиме");
    const Key keys[] = {
        {SpeedButton1, QT_TRANSLATE_NOOP("Stand", "Пуск"), QT_TRANSLATE_NOOP("Stand", "Начинает опыт")},
        {SpeedButton2, QT_TRANSLATE_NOOP("Stand", "Стоп"), QT_TRANSLATE_NOOP("Stand", "Останавливает опыт")},
        {SpeedButton3, QT_TRANSLATE_NOOP("Stand", "Частота насоса: больше"), notice},
        {SpeedButton4, QT_TRANSLATE_NOOP("Stand", "Частота насоса: меньше"), notice},
        {SpeedButton5, QT_TRANSLATE_NOOP("Stand", "Плотность частиц: больше"), notice},
        {SpeedButton6, QT_TRANSLATE_NOOP("Stand", "Диаметр частиц: больше"), notice},
        {SpeedButton7, QT_TRANSLATE_NOOP("Stand", "Плотность частиц: меньше"), notice},
        {SpeedButton8, QT_TRANSLATE_NOOP("Stand", "Диаметр частиц: меньше"), notice},
        {Button1, nullptr, QT_TRANSLATE_NOOP("Stand", "На мониторе всегда бункер I")},
        {Button2, nullptr, notice},
        {Button3, nullptr, notice},
        {Button4, nullptr, QT_TRANSLATE_NOOP("Stand", "На мониторе всегда бункер I")},
        {Button5, nullptr, QT_TRANSLATE_NOOP("Stand", "Завершает работу программы")},
        {Image1, QT_TRANSLATE_NOOP("Stand", "Лабораторный стенд"),
         QT_TRANSLATE_NOOP("Stand", "Щелчок по стенду показывает, к кому обращаться")},
    };
    for (const Key& k : keys) {
        if (k.Name != nullptr)
            k.Control->setAccessibleName(QCoreApplication::translate("Stand", k.Name));
        // Every entry has a description, so each control gets one, even those that get no name.
        k.Control->setAccessibleDescription(QCoreApplication::translate("Stand", k.Description));
    }
    // The chart gets a name only, no description.
    Chart1->setAccessibleName(QCoreApplication::translate("Stand", "Результаты опыта: частицы по размерам"));
}

// Each reading label is named "caption: value" and described by the value alone. tr() looks these
// up under the class's own translation context, not under "Stand" as the texts above are.
void TKVARNEL::DescribeReadings(const artgen::StandReadings& r, const QString& flow)
{
    auto describe = [](QLabel* label, const QString& caption, const QString& value) {
        label->setAccessibleName(caption + QStringLiteral(": ") + value);
        label->setAccessibleDescription(value);
    };
    // The one arg call fills %1, %2 and %3 in a single pass, so a value that contains "%" cannot
    // be taken for a later marker.
    describe(
        LiquidReading, tr("Жидкость"),
        tr("%1, плотность %2 кг/м³, вязкость %3 Па·с")
            .arg(artgen::LiquidName(r.LiquidPosition), r.LiquidDensity, artgen::WithDecimalMark(r.LiquidViscosity)));
    describe(FrequencyReading, tr("Частота насоса"), tr("%1 Гц").arg(artgen::WithDecimalMark(r.Frequency)));
    describe(DensityReading, tr("Плотность частиц"), tr("%1 кг/м³").arg(r.ParticleDensity));
    describe(DiameterReading, tr("Диаметр частиц"), tr("%1 мм").arg(artgen::WithDecimalMark(r.Diameter)));
    // Leading and trailing whitespace in flow is dropped before it goes into the text that is read
    // aloud.
    describe(StaticText2, tr("Расход"), tr("%1 л/ч").arg(flow.trimmed()));
}

} // namespace kvarnel
