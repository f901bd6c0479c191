// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of the laboratory: the keys it adds and owns, and the
// methods through which the lab shows its settings and its chart.
#include "MainUnit.h"

#include "ModelThread.h"
#include "stand/Layout.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace kvarnel {

using namespace platform;

// Creates the laboratory's own keys as children of the window and connects each click to a window
// signal, so TLabMode hears of them without knowing the widgets. It then sets their tab order and
// accessible texts, adds the Save and Print shortcuts, and turns the four zone buttons into an
// exclusive checkable group whose ids are the zone numbers.
void TKVARNEL::AddLabKeys()
{
    // A second call returns here, so the keys, their connections and the zone group are made only
    // once.
    if (HasLabKeys())
        return;
    // Translates in the "Lab" context at run time; texts stored as plain sources (the captions,
    // the QT_TRANSLATE_NOOP entries below) are only marked elsewhere and turned into the current
    // language here.
    const auto labText = [](const char* text) { return QCoreApplication::translate("Lab", text); };
    // Each key has the window as parent, so the window deletes it. Its rectangle comes from the
    // stand's layout, and its object name lets it be found by name.
    const auto makeKey = [this](const QString& name, const QRect& place) {
        auto* key = new TSpeedButton(this);
        key->setObjectName(name);
        key->setGeometry(place);
        return key;
    };
    KnobKey = makeKey(QStringLiteral("KnobKey"), artgen::KnobKey());
    connect(KnobKey, &QAbstractButton::clicked, this, [this] { emit KnobKeyPressed(); });
    // The index is captured by value, so each liquid key emits its own number, 0 up to LiquidCount
    // − 1.
    for (int i = 0; i < LiquidCount; ++i) {
        LiquidKeys[i] = makeKey(QStringLiteral("LiquidKey%1").arg(i), artgen::LiquidNameKey(i));
        connect(LiquidKeys[i], &QAbstractButton::clicked, this, [this, i] { emit LiquidKeyPressed(i); });
    }
    FlowSwitchKey = makeKey(QStringLiteral("FlowSwitchKey"), artgen::FlowSwitchKey);
    connect(FlowSwitchKey, &QAbstractButton::clicked, this, [this] { emit FlowSwitchKeyPressed(); });
    DragSwitchKey = makeKey(QStringLiteral("DragSwitchKey"), artgen::DragSwitchKey);
    connect(DragSwitchKey, &QAbstractButton::clicked, this, [this] { emit DragSwitchKeyPressed(); });
    // Above the picture, like the stand's other keys, and first from the
    // keyboard: the selector is the stand's top-left panel.
    KnobKey->show();
    // Keys made after the window is already visible stay hidden until shown, so each is shown
    // explicitly.
    for (TSpeedButton* key : LiquidKeys)
        key->show();
    FlowSwitchKey->show();
    DragSwitchKey->show();
    // The knob and then the liquid keys head the tab chain, matching the selector's place on the
    // stand.
    PutFirstInTabOrder({KnobKey, LiquidKeys[0], LiquidKeys[1], LiquidKeys[2]});
    // The switch panel lies under the particles' panel: its keys follow the
    // diameter's keys.
    QWidget::setTabOrder(SpeedButton8, FlowSwitchKey);
    // The chain runs SpeedButton8, flow switch, drag switch; ShowChartAnnotations continues it
    // from DragSwitchKey.
    QWidget::setTabOrder(FlowSwitchKey, DragSwitchKey);
    // The same captions head the journal's flow and drag columns, so screen readers and the
    // journal use one name for each switch.
    FlowSwitchKey->setAccessibleName(labText(FlowModelCaption));
    DragSwitchKey->setAccessibleName(labText(DragLawCaption));
    const QString flowHelp = QCoreApplication::translate(
        "Lab", "«стенд»: поток стенда, который у перегородок изгибается вниз и несёт частицы к ним; "
               "«идеальный»: идеальная камера, равномерный поток, в котором частицы только оседают");
    const QString dragHelp = QCoreApplication::translate(
        "Lab", "«стенд»: закон Стокса и переходная зависимость Re от Ar, как на стенде; «стандартное»: "
               "стандартная кривая сопротивления шара, Cd = 24/Re·(1 + 0,15·Re^0,687) до Re 1000, выше 0,44");
    FlowSwitchKey->setToolTip(flowHelp);
    FlowSwitchKey->setAccessibleDescription(flowHelp);
    DragSwitchKey->setToolTip(dragHelp);
    DragSwitchKey->setAccessibleDescription(dragHelp);
    KnobKey->setAccessibleName(QCoreApplication::translate("Lab", "Жидкость: следующая"));
    KnobKey->setAccessibleDescription(QCoreApplication::translate("Lab", "Поворачивает ручку к следующей жидкости"));
    for (int i = 0; i < LiquidCount; ++i) {
        LiquidKeys[i]->setAccessibleName(QCoreApplication::translate("Lab", "Жидкость: %1").arg(artgen::LiquidName(i)));
        LiquidKeys[i]->setAccessibleDescription(QCoreApplication::translate("Lab", "Выбирает эту жидкость"));
    }
    // Each stand control is paired with the source of its description. QT_TRANSLATE_NOOP only
    // marks the text for the translation's list; the loop below translates it.
    const std::pair<QWidget*, const char*> keyWork[] = {
        {SpeedButton3, QT_TRANSLATE_NOOP("Lab", "Повышает частоту насоса на 5 Гц")},
        {SpeedButton4, QT_TRANSLATE_NOOP("Lab", "Понижает частоту насоса на 5 Гц")},
        {SpeedButton5, QT_TRANSLATE_NOOP("Lab", "Повышает плотность частиц на 50 кг/м³")},
        {SpeedButton7, QT_TRANSLATE_NOOP("Lab", "Понижает плотность частиц на 50 кг/м³")},
        {SpeedButton6, QT_TRANSLATE_NOOP("Lab", "Увеличивает наибольший диаметр частиц на 0,08 мм")},
        {SpeedButton8, QT_TRANSLATE_NOOP("Lab", "Уменьшает наибольший диаметр частиц на 0,08 мм")},
        {Button1, QT_TRANSLATE_NOOP("Lab", "Показывает на мониторе бункер I")},
        {Button2, QT_TRANSLATE_NOOP("Lab", "Показывает на мониторе бункер II")},
        {Button3, QT_TRANSLATE_NOOP("Lab", "Показывает на мониторе бункер III")},
        {Button4, QT_TRANSLATE_NOOP("Lab", "Показывает на мониторе частицы на выходе")},
    };
    for (const auto& [control, work] : keyWork)
        control->setAccessibleDescription(labText(work));

    // A result to keep: the chart's page saved or printed.
    auto* save = new QShortcut(QKeySequence::Save, this, [this] { emit SaveChartAsked(); });
    // WindowShortcut lets Ctrl+S and Ctrl+P (or the platform's keys) work whichever child of the
    // window has the focus.
    auto* print = new QShortcut(QKeySequence::Print, this, [this] { emit PrintChartAsked(); });
    save->setContext(Qt::WindowShortcut);
    print->setContext(Qt::WindowShortcut);

    // The ids are the zone numbers 1 up to ZoneCount, which is what lets PressZoneButton find a
    // button by its zone.
    zoneButtons_ = new QButtonGroup(this);
    QPushButton* zones[] = {Button1, Button2, Button3, Button4};
    for (int zone = 1; zone <= ZoneCount; ++zone) {
        zones[zone - 1]->setCheckable(true);
        zoneButtons_->addButton(zones[zone - 1], zone);
    }
    zoneButtons_->setExclusive(true);
    Button1->setChecked(true);
    // Zones II and III come through the demonstration's notice handler.
    connect(Button1, &QAbstractButton::clicked, this, [this] { emit ZoneButtonPressed(1); });
    connect(Button4, &QAbstractButton::clicked, this, [this] { emit ZoneButtonPressed(4); });
}

// Replaces the whole stand picture; TLabMode paints the readings onto a fresh copy before passing
// it here.
void TKVARNEL::ShowStandPicture(const QImage& picture) { Image1->SetPicture(picture); }

void TKVARNEL::ShowFlowReading(const QString& text)
{
    // The demonstration greys its fixed reading; the laboratory's is live.
    StaticText2->setEnabled(true);
    StaticText2->setText(text);
}

// setChecked emits toggled, not clicked, so pressing the button from code never emits
// ZoneButtonPressed again and cannot loop back into ChooseZone. Exclusivity unchecks the other
// zones. A zone with no button, or a call before AddLabKeys, changes nothing.
void TKVARNEL::PressZoneButton(int zone)
{
    if (QAbstractButton* button = zoneButtons_ != nullptr ? zoneButtons_->button(zone) : nullptr)
        button->setChecked(true);
}

// Fills the bars only up to the run's size range, then sets the caption. The annotations come last
// because they rebuild the focusable note labels.
void TKVARNEL::ShowDiameterChart(const std::uint32_t (&bySize)[SizeSlots], std::uint8_t sizeRange,
                                 const QString& caption, const TChart::Annotations& annotations)
{
    FillDiameterChart(*Chart1, bySize, sizeRange);
    Chart1->SetCaption(caption);
    ShowChartAnnotations(annotations);
}

// Besides painting the notes, this rebuilds one invisible focusable label per note that has help
// text.
void TKVARNEL::ShowChartAnnotations(const TChart::Annotations& annotations)
{
    Chart1->SetAnnotations(annotations);
    // The painted notes cannot take the focus: a label that paints nothing
    // lies on each note that has a meaning to tell, for Tab, tooltips and
    // screen readers.
    const bool hadFocus =
        std::any_of(chartNotes_.begin(), chartNotes_.end(), [](const QLabel* note) { return note->hasFocus(); });
    // The old labels are deleted every time, so repeated runs and zone changes never pile up
    // labels.
    qDeleteAll(chartNotes_);
    chartNotes_.clear();
    // Before AddLabKeys has made the drag switch, the notes follow SpeedButton8 instead.
    QWidget* before = DragSwitchKey != nullptr ? DragSwitchKey : SpeedButton8;
    // Bounded by the shorter list. The draining notice has only a footer, so it leaves no labels,
    // and the chain goes straight from the switch to Button1.
    for (int i = 0; i < annotations.Notes.size() && i < annotations.NoteHelp.size(); ++i) {
        if (annotations.NoteHelp[i].isEmpty())
            continue;
        auto* note = new QLabel(this);
        note->setObjectName(QStringLiteral("ChartNote%1").arg(i + 1));
        // NoteRect is in the chart's coordinates. It is moved by the chart's position into the
        // window's coordinates and widened by a pixel on each side, so the dotted focus frame
        // clears the text.
        note->setGeometry(Chart1->NoteRect(i).translated(Chart1->pos()).adjusted(-1, 0, 1, 0));
        note->setFocusPolicy(Qt::TabFocus);
        note->setStyleSheet(
            QStringLiteral("QLabel { background: transparent; } QLabel:focus { border: 1px dotted black; }"));
        note->setToolTip(annotations.NoteHelp[i]);
        note->setAccessibleName(annotations.Notes[i]);
        note->setAccessibleDescription(annotations.NoteHelp[i]);
        note->show();
        QWidget::setTabOrder(before, note);
        before = note;
        chartNotes_.push_back(note);
    }
    // The last note, or the switch when there are no notes, leads to the zone buttons.
    QWidget::setTabOrder(before, Button1);
    if (hadFocus && !chartNotes_.empty())
        chartNotes_.front()->setFocus(Qt::TabFocusReason);
}

// With the device pixel ratio set to scale, render draws the chart's logical size at scale times
// the pixels: a 400×300 chart at scale 2 gives an 800×600 picture. The white fill covers the
// pixels the chart leaves unpainted. The ratio is set back to 1, so the receiver sees the picture
// at its pixel size.
QImage TKVARNEL::ChartPicture(int scale)
{
    QImage picture(Chart1->size() * scale, QImage::Format_RGB32);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::white);
    Chart1->render(&picture);
    picture.setDevicePixelRatio(1);
    return picture;
}

// Closing the window ends the program from the laboratory too.
void TKVARNEL::Button5Click() { close(); }

} // namespace kvarnel
