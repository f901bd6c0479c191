// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainUnit.h"

#include "Contact.h"
#include "DataFile.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Language.h"
#include "ModelThread.h"
#include "Priority.h"
#include "stand/Layout.h"
#include "ui_MainUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <exception>

namespace kvarnel {

using namespace platform;

DEVMODEA WorkMode;
DEVMODEA SavedMode;
bool RunInProgress = false;
TModelThread* ModelThread = nullptr;
TKVARNEL* KVARNEL = nullptr;
bool KeepDisplay = false;

namespace {

const QString DisplayMessage = QStringLiteral("the program can\"t set the resolution 800x600\rtry to do it manually");
const QString PriorityMessage = QStringLiteral("Error setting priority class");
// Texts are looked up when shown, so that they follow the language chosen
// at start-up.
QString NoticeText()
{
    return QCoreApplication::translate("Stand", "Данная настройка недоступна \r в демонстрационном режиме");
}
QString BannerText()
{
    return QCoreApplication::translate("Stand", "Осаждение твёрдых частиц в горизонтальной отстойной камере");
}

/// A text for screen readers only: it paints nothing and lets clicks
/// through to the picture, which it lies on.
QLabel* Reading(QWidget* window, const QRect& place, const char* name)
{
    auto* label = new QLabel(window);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// What the platform's event handling does with an error that escapes a
// handler: one standard error box, then the event loop goes on.
template <class Fn> void Guarded(Fn&& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        ShowMessageBox(MessageKind::Error, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

void InitMainUnit()
{
    EnumDisplaySettingsA(nullptr, 0, &WorkMode);
    EnumDisplaySettingsA(nullptr, 0, &SavedMode);
    WorkMode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    SavedMode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    SavedMode.dmPelsWidth = static_cast<std::uint32_t>(ScreenWidth());
    SavedMode.dmPelsHeight = static_cast<std::uint32_t>(ScreenHeight());
    WorkMode.dmPelsWidth = static_cast<std::uint32_t>(artgen::StandSize.width());
    WorkMode.dmPelsHeight = static_cast<std::uint32_t>(artgen::StandSize.height());
    if (!KeepDisplay && ChangeDisplaySettingsA(&WorkMode, 0) == DISP_CHANGE_FAILED)
        ShowMessageBox(MessageKind::Plain, DisplayMessage);
    SetModelParameters();
    if (!SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS))
        ShowMessageBox(MessageKind::Plain, PriorityMessage);
}

void RestoreDisplayMode()
{
    if (!KeepDisplay)
        ChangeDisplaySettingsA(&SavedMode, 0);
}

void ReleaseSceneResources()
{
    if (SceneLock != nullptr) {
        CloseHandle(SceneLock);
        SceneLock = nullptr;
    }
    delete SceneBackground;
    SceneBackground = nullptr;
    delete SceneBuffer;
    SceneBuffer = nullptr;
    ForgetLastFrame();
}

TKVARNEL::TKVARNEL(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TKVARNEL>())
{
    KVARNEL = this;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setFont(WindowTextFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);

    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("KVARNEL"));
    Image1 = ui_->Image1;
    SpeedButton1 = ui_->SpeedButton1;
    SpeedButton2 = ui_->SpeedButton2;
    SpeedButton3 = ui_->SpeedButton3;
    SpeedButton4 = ui_->SpeedButton4;
    SpeedButton5 = ui_->SpeedButton5;
    SpeedButton6 = ui_->SpeedButton6;
    SpeedButton7 = ui_->SpeedButton7;
    SpeedButton8 = ui_->SpeedButton8;
    StaticText1 = ui_->StaticText1;
    Chart1 = ui_->Chart1;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;
    Button3 = ui_->Button3;
    Button4 = ui_->Button4;
    Button5 = ui_->Button5;
    StaticText2 = ui_->StaticText2;

    Image1->SetPicture(QImage(StandPictureResource()));
    Image1->SetPresentationRect(
        QRect(ChamberWindow.Left, ChamberWindow.Top, ChamberWindow.Width(), ChamberWindow.Height()));
    StaticText1->setFont(TypefaceFont(Typeface::Serif, 19)); // Times New Roman's metric twin
    StaticText1->setText(BannerText());
    StaticText1->adjustSize();
    StaticText2->setFocusPolicy(Qt::NoFocus);
    StaticText2->setAttribute(Qt::WA_TransparentForMouseEvents);
    StaticText2->setTextInteractionFlags(Qt::NoTextInteraction);

    // The painted displays, for screen readers; just above the picture.
    LiquidReading = Reading(this, artgen::SelectorPanel, "LiquidReading");
    FrequencyReading = Reading(this, artgen::FrequencyDisplay, "FrequencyReading");
    DensityReading = Reading(this, artgen::DensityDisplay, "DensityReading");
    DiameterReading = Reading(this, artgen::DiameterDisplay, "DiameterReading");
    for (QLabel* r : {LiquidReading, FrequencyReading, DensityReading, DiameterReading})
        r->stackUnder(SpeedButton1);
    DescribeReadings(artgen::StandReadings{}, StaticText2->text());
    DescribeControls();

    // The keyboard: every key in the stand's reading order; Space and Enter
    // press the focused one. Focus cues show once a key has been pressed.
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5})
        PressOnEnter(b);
    ChainKeys({});
    qApp->installEventFilter(this);

    Timer1 = new TTimer(this);
    Timer1->SetInterval(10);
    Timer1->OnTimer = [this] { Timer1Timer(); };

    connect(Image1, &TImage::clicked, this, [this] { Button1Click(); });
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { SpeedButton2Click(); });
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(SpeedButton3), static_cast<QAbstractButton*>(SpeedButton4),
                               static_cast<QAbstractButton*>(SpeedButton5), static_cast<QAbstractButton*>(SpeedButton6),
                               static_cast<QAbstractButton*>(SpeedButton7), static_cast<QAbstractButton*>(SpeedButton8),
                               static_cast<QAbstractButton*>(Button2), static_cast<QAbstractButton*>(Button3)})
        connect(b, &QAbstractButton::clicked, this, [this, b] { SpeedButton3Click(b); });
    connect(Button5, &QAbstractButton::clicked, this, [this] { Button5Click(); });

    FormCreate();
}

TKVARNEL::~TKVARNEL()
{
    qApp->removeEventFilter(this);
    if (KVARNEL == this)
        KVARNEL = nullptr;
}

void TKVARNEL::FormCreate()
{
    // A picture that cannot be read is reported once; the window still
    // opens, nothing is composed and the stop key stays unavailable.
    Guarded([] {
        const QString picture = FindDataFile(QString::fromLatin1(ScenePictureFile));
        std::unique_ptr<TBitmap> background = std::make_unique<TBitmap>();
        LoadScenePicture(*background, picture);
        std::unique_ptr<TBitmap> buffer = std::make_unique<TBitmap>();
        LoadScenePicture(*buffer, picture);
        SceneBackground = background.release();
        SceneBuffer = buffer.release();
        ForgetLastFrame();
        SceneLock = CreateMutexA(nullptr, false, nullptr);
    });
    if (SceneLock != nullptr)
        Timer1->SetEnabled(true);
    SpeedButton2->setEnabled(false);
}

void TKVARNEL::FormActivate() { Timer1->SetEnabled(true); }

void TKVARNEL::Timer1Timer()
{
    Timer1->SetEnabled(false);
    RedrawScene();
}

void TKVARNEL::DescribeControls()
{
    struct Key {
        QWidget* Control;
        const char* Name;
        const char* Description;
    };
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
        k.Control->setAccessibleDescription(QCoreApplication::translate("Stand", k.Description));
    }
    Chart1->setAccessibleName(QCoreApplication::translate("Stand", "Результаты опыта: частицы по размерам"));
}

void TKVARNEL::DescribeReadings(const artgen::StandReadings& r, const QString& flow)
{
    auto describe = [](QLabel* label, const QString& caption, const QString& value) {
        label->setAccessibleName(caption + QStringLiteral(": ") + value);
        label->setAccessibleDescription(value);
    };
    describe(
        LiquidReading, tr("Жидкость"),
        tr("%1, плотность %2 кг/м³, вязкость %3 Па·с")
            .arg(artgen::LiquidName(r.LiquidPosition), r.LiquidDensity, artgen::WithDecimalMark(r.LiquidViscosity)));
    describe(FrequencyReading, tr("Частота насоса"), tr("%1 Гц").arg(artgen::WithDecimalMark(r.Frequency)));
    describe(DensityReading, tr("Плотность частиц"), tr("%1 кг/м³").arg(r.ParticleDensity));
    describe(DiameterReading, tr("Диаметр частиц"), tr("%1 мм").arg(artgen::WithDecimalMark(r.Diameter)));
    describe(StaticText2, tr("Расход"), tr("%1 л/ч").arg(flow.trimmed()));
}

void TKVARNEL::Button1Click() { ShowMessageBox(MessageKind::Information, ContactText()); }

void TKVARNEL::SpeedButton3Click(QObject* sender)
{
    if (HasLabKeys()) {
        if (sender == Button2 || sender == Button3) {
            emit ZoneButtonPressed(sender == Button2 ? 2 : 3);
            return;
        }
        struct Key {
            QObject* Button;
            TSetting Setting;
            int Direction;
        };
        const Key keys[] = {
            {SpeedButton3, TSetting::PumpFrequency, +1},   {SpeedButton4, TSetting::PumpFrequency, -1},
            {SpeedButton5, TSetting::ParticleDensity, +1}, {SpeedButton7, TSetting::ParticleDensity, -1},
            {SpeedButton6, TSetting::Diameter, +1},        {SpeedButton8, TSetting::Diameter, -1},
        };
        for (const Key& key : keys) {
            if (sender == key.Button) {
                emit SettingKeyPressed(key.Setting, key.Direction);
                return;
            }
        }
    }
    ShowMessageBox(MessageKind::Warning, NoticeText());
}

void TKVARNEL::AddLabKeys()
{
    if (HasLabKeys())
        return;
    const auto labText = [](const char* text) { return QCoreApplication::translate("Lab", text); };
    const auto makeKey = [this](const QString& name, const QRect& place) {
        auto* key = new TSpeedButton(this);
        key->setObjectName(name);
        key->setGeometry(place);
        return key;
    };
    KnobKey = makeKey(QStringLiteral("KnobKey"), artgen::KnobKey());
    connect(KnobKey, &QAbstractButton::clicked, this, [this] { emit KnobKeyPressed(); });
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
    for (TSpeedButton* key : LiquidKeys)
        key->show();
    FlowSwitchKey->show();
    DragSwitchKey->show();
    PutFirstInTabOrder({KnobKey, LiquidKeys[0], LiquidKeys[1], LiquidKeys[2]});
    // The switch panel lies under the particles' panel: its keys follow the
    // diameter's keys.
    QWidget::setTabOrder(SpeedButton8, FlowSwitchKey);
    QWidget::setTabOrder(FlowSwitchKey, DragSwitchKey);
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
    auto* print = new QShortcut(QKeySequence::Print, this, [this] { emit PrintChartAsked(); });
    save->setContext(Qt::WindowShortcut);
    print->setContext(Qt::WindowShortcut);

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

void TKVARNEL::ShowStandPicture(const QImage& picture) { Image1->SetPicture(picture); }

void TKVARNEL::ShowFlowReading(const QString& text)
{
    // The demonstration greys its fixed reading; the laboratory's is live.
    StaticText2->setEnabled(true);
    StaticText2->setText(text);
}

void TKVARNEL::PressZoneButton(int zone)
{
    if (QAbstractButton* button = zoneButtons_ != nullptr ? zoneButtons_->button(zone) : nullptr)
        button->setChecked(true);
}

void TKVARNEL::ShowDiameterChart(const std::uint32_t (&bySize)[SizeSlots], std::uint8_t sizeRange,
                                 const QString& caption, const TChart::Annotations& annotations)
{
    FillDiameterChart(*Chart1, bySize, sizeRange);
    Chart1->SetCaption(caption);
    ShowChartAnnotations(annotations);
}

void TKVARNEL::ShowChartAnnotations(const TChart::Annotations& annotations)
{
    Chart1->SetAnnotations(annotations);
    // The painted notes cannot take the focus: a label that paints nothing
    // lies on each note that has a meaning to tell, for Tab, tooltips and
    // screen readers.
    const bool hadFocus =
        std::any_of(chartNotes_.begin(), chartNotes_.end(), [](const QLabel* note) { return note->hasFocus(); });
    qDeleteAll(chartNotes_);
    chartNotes_.clear();
    QWidget* before = DragSwitchKey != nullptr ? DragSwitchKey : SpeedButton8;
    for (int i = 0; i < annotations.Notes.size() && i < annotations.NoteHelp.size(); ++i) {
        if (annotations.NoteHelp[i].isEmpty())
            continue;
        auto* note = new QLabel(this);
        note->setObjectName(QStringLiteral("ChartNote%1").arg(i + 1));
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
    QWidget::setTabOrder(before, Button1);
    if (hadFocus && !chartNotes_.empty())
        chartNotes_.front()->setFocus(Qt::TabFocusReason);
}

QImage TKVARNEL::ChartPicture(int scale)
{
    QImage picture(Chart1->size() * scale, QImage::Format_RGB32);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::white);
    Chart1->render(&picture);
    picture.setDevicePixelRatio(1);
    return picture;
}

void TKVARNEL::Button5Click() { close(); }

void TKVARNEL::SpeedButton1Click()
{
    // A keyboard user who started the run finds the stop key next.
    const bool focused = SpeedButton1->hasFocus();
    SpeedButton1->setEnabled(false);
    Guarded([this] {
        ModelThread = TThread::Start<TModelThread>(Lab != nullptr);
        RunInProgress = true;
        ModelThread->SetPriority(TThreadPriority::tpHighest);
        SpeedButton2->setEnabled(true);
    });
    if (focused && SpeedButton2->isEnabled())
        SpeedButton2->setFocus(Qt::TabFocusReason);
}

void TKVARNEL::SpeedButton2Click()
{
    const bool focused = SpeedButton2->hasFocus();
    SpeedButton2->setEnabled(false);
    // Where the focus went from the stop key, unless the user moves it on.
    focusAfterStop_ = focused ? focusWidget() : nullptr;
    if (RunInProgress)
        ModelThread->Terminate();
}

void TKVARNEL::ChainKeys(const std::vector<QWidget*>& first)
{
    std::vector<QWidget*> keys = first;
    keys.insert(keys.end(), {SpeedButton3, SpeedButton4, SpeedButton1, SpeedButton2, SpeedButton5, SpeedButton6,
                             SpeedButton7, SpeedButton8, Button1, Button2, Button3, Button4, Button5});
    for (std::size_t i = 1; i < keys.size(); ++i)
        QWidget::setTabOrder(keys[i - 1], keys[i]);
}

void TKVARNEL::PutFirstInTabOrder(std::initializer_list<QWidget*> keys) { ChainKeys(keys); }

void TKVARNEL::EndOfRun(const RunSummary& summary)
{
    const bool stopHadFocus = SpeedButton2->hasFocus();
    SpeedButton2->setEnabled(false);
    RunInProgress = false;
    if (ShowResultsFault)
        ShowResultsFault();
    if (HasLabKeys())
        emit RunEnded(summary);
    else
        FillResultChart(*Chart1);
    RedrawScene();
    Timer1->SetEnabled(true);
    SpeedButton1->setEnabled(true);
    RunKeysChanged(stopHadFocus);
    emit ResultsShown();
}

void TKVARNEL::RunKeysChanged(bool stopHadFocus)
{
    // The focus left the stop key when it became unavailable: the start
    // key, available again, takes it back.
    const bool back = stopHadFocus || (focusAfterStop_ != nullptr && focusWidget() == focusAfterStop_);
    focusAfterStop_ = nullptr;
    if (back && SpeedButton1->isEnabled())
        SpeedButton1->setFocus(Qt::TabFocusReason);
}

void TKVARNEL::FormClose(TCloseAction& action)
{
    if (RunInProgress) {
        ModelThread->Terminate();
        action = TCloseAction::caNone;
        return;
    }
    ReleaseSceneResources();
    ShowMessageBox(MessageKind::Information, ContactText());
    RestoreDisplayMode();
    action = TCloseAction::caFree;
}

void TKVARNEL::RedrawScene() { ComposeFrame(FrameKind::SedimentOnly, *this); }

TCanvas& TKVARNEL::Surface() { return Image1->Surface(); }

TRect TKVARNEL::ChamberRect() { return Image1->ChamberRect(); }

unsigned TKVARNEL::SurfaceReplacements() { return Image1->SurfaceReplacements(); }

void TKVARNEL::RequestRepaint() { Image1->Presented(); }

void TKVARNEL::closeEvent(QCloseEvent* event)
{
    TCloseAction action = TCloseAction::caHide;
    FormClose(action);
    if (action == TCloseAction::caNone)
        event->ignore();
    else
        event->accept();
}

bool TKVARNEL::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        ShowKeyboardCues(this);
    return QWidget::eventFilter(watched, event);
}

bool TKVARNEL::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

} // namespace kvarnel
