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

// Builds the program's one window and runs a model run's life on the window's thread. The
// constructor takes the widgets from the generated form, lays invisible screen-reader labels over
// the painted displays, fixes the Tab order and connects every key. FormCreate then loads the
// scene pictures. The start key launches the worker and sets RunInProgress and ModelThread, which
// the stop key and closing the window read. EndOfRun clears them again, shows results and re-arms
// the keys. KVARNEL lets other code reach the window.
bool RunInProgress = false;
TModelThread* ModelThread = nullptr;
TKVARNEL* KVARNEL = nullptr;

namespace {

/// A text for screen readers only: it paints nothing and lets clicks
/// through to the picture, which it lies on.
QLabel* Reading(QWidget* window, const QRect& place, const char* name)
{
    // The label is owned by the window through its parent. Letting mouse events through keeps
    // clicks reaching Image1 underneath, and NoFocus keeps it out of the Tab chain.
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
    // Only std::exception is caught; anything else still leaves the handler.
    try {
        fn();
    } catch (const std::exception& e) {
        ShowMessageBox(MessageKind::Error, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

TKVARNEL::TKVARNEL(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TKVARNEL>())
{
    // Set first, so code run by the constructor, FormCreate included, can already find the window.
    KVARNEL = this;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setFont(WindowTextFont());
    QPalette pal = palette();
    // The window's background takes the button colour.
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

    // The picture follows the current language, so UseLanguage must already have run.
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
    // Starts with default-constructed readings and whatever flow text the form designed.
    DescribeReadings(artgen::StandReadings{}, StaticText2->text());
    DescribeControls();

    // The keyboard: every key in the stand's reading order; Space and Enter
    // press the focused one. Focus cues show once a key has been pressed.
    for (QPushButton* b : {Button1, Button2, Button3, Button4, Button5})
        PressOnEnter(b);
    ChainKeys({});
    // Application-wide, so a key press in any child of this window can switch on the focus cues;
    // the destructor removes the filter.
    qApp->installEventFilter(this);

    Timer1 = new TTimer(this);
    Timer1->SetInterval(10);
    // Timer1Timer switches the timer off before redrawing, so each SetEnabled(true) yields a
    // single redraw about 10 ms later.
    Timer1->OnTimer = [this] { Timer1Timer(); };

    connect(Image1, &TImage::clicked, this, [this] { Button1Click(); });
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QAbstractButton::clicked, this, [this] { SpeedButton2Click(); });
    // The six setting keys and zone buttons II and III share one handler, which is told which key
    // was pressed.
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
    // Cleared only if it still points here, so a later window's pointer is kept.
    if (KVARNEL == this)
        KVARNEL = nullptr;
}

void TKVARNEL::FormCreate()
{
    // A picture that cannot be read is reported once; the window still
    // opens, nothing is composed and the stop key stays unavailable.
    Guarded([] {
        const QString picture = FindDataFile(QString::fromLatin1(ScenePictureFile));
        // Each bitmap stays in a unique_ptr until both loads have succeeded, so a throw from the
        // second load frees the first and leaves the globals untouched.
        std::unique_ptr<TBitmap> background = std::make_unique<TBitmap>();
        LoadScenePicture(*background, picture);
        std::unique_ptr<TBitmap> buffer = std::make_unique<TBitmap>();
        LoadScenePicture(*buffer, picture);
        SceneBackground = background.release();
        SceneBuffer = buffer.release();
        ForgetLastFrame();
        // The lock is created last, so a non-null SceneLock means both pictures exist; the timer
        // below depends on that.
        SceneLock = CreateMutexA(nullptr, false, nullptr);
    });
    if (SceneLock != nullptr)
        Timer1->SetEnabled(true);
    // The stop key stays unavailable until a run has started.
    SpeedButton2->setEnabled(false);
}

void TKVARNEL::FormActivate() { Timer1->SetEnabled(true); }

void TKVARNEL::Timer1Timer()
{
    Timer1->SetEnabled(false);
    RedrawScene();
}

void TKVARNEL::Button1Click() { ShowMessageBox(MessageKind::Information, ContactText()); }

void TKVARNEL::SpeedButton3Click(QObject* sender)
{
    // Without the lab's keys, every sender ends at the notice below. With them, zone buttons map
    // to 2 and 3, and setting keys go through the table; for example, SpeedButton7 emits
    // ParticleDensity with −1.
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
    // Also reached in the laboratory when the sender matches no key, for example the default null.
    ShowMessageBox(MessageKind::Warning, NoticeText());
}

void TKVARNEL::SpeedButton1Click()
{
    // A keyboard user who started the run finds the stop key next.
    const bool focused = SpeedButton1->hasFocus();
    // Disabled before the worker starts, so a second click cannot start another run.
    SpeedButton1->setEnabled(false);
    Guarded([this] {
        // The worker is told whether the laboratory is active.
        ModelThread = TThread::Start<TModelThread>(Lab != nullptr);
        RunInProgress = true;
        ModelThread->SetPriority(TThreadPriority::tpHighest);
        SpeedButton2->setEnabled(true);
    });
    // The stop key is enabled only when the guarded block ran to its end, so focus moves there
    // only after a successful start.
    if (focused && SpeedButton2->isEnabled())
        SpeedButton2->setFocus(Qt::TabFocusReason);
}

void TKVARNEL::SpeedButton2Click()
{
    const bool focused = SpeedButton2->hasFocus();
    SpeedButton2->setEnabled(false);
    // Where the focus went from the stop key, unless the user moves it on.
    focusAfterStop_ = focused ? focusWidget() : nullptr;
    // Terminate only asks the worker to stop; the keys are restored later by EndOfRun.
    if (RunInProgress)
        ModelThread->Terminate();
}

void TKVARNEL::ChainKeys(const std::vector<QWidget*>& first)
{
    std::vector<QWidget*> keys = first;
    // Each key is linked to the next one; any keys passed in come before the stand's own.
    keys.insert(keys.end(), {SpeedButton3, SpeedButton4, SpeedButton1, SpeedButton2, SpeedButton5, SpeedButton6,
                             SpeedButton7, SpeedButton8, Button1, Button2, Button3, Button4, Button5});
    for (std::size_t i = 1; i < keys.size(); ++i)
        QWidget::setTabOrder(keys[i - 1], keys[i]);
}

void TKVARNEL::PutFirstInTabOrder(std::initializer_list<QWidget*> keys) { ChainKeys(keys); }

void TKVARNEL::EndOfRun(const RunSummary& summary)
{
    // Read before the key is disabled, because disabling moves the focus away.
    const bool stopHadFocus = SpeedButton2->hasFocus();
    SpeedButton2->setEnabled(false);
    RunInProgress = false;
    if (ShowResultsFault)
        ShowResultsFault();
    // The laboratory receives the summary through its signal and draws its own chart instead of
    // hopper I's.
    if (HasLabKeys())
        emit RunEnded(summary);
    else
        FillResultChart(*Chart1);
    RedrawScene();
    Timer1->SetEnabled(true);
    SpeedButton1->setEnabled(true);
    // Called after the start key is enabled again, so the focus can land on it.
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
    // Closing during a run only asks the worker to stop and refuses the close; the user must close
    // again once the run has ended.
    if (RunInProgress) {
        ModelThread->Terminate();
        action = TCloseAction::caNone;
        return;
    }
    // The scene resources are freed here, before the contact box and the display restore, because
    // no run holds them now.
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
    // Any action except caNone accepts the close.
    TCloseAction action = TCloseAction::caHide;
    FormClose(action);
    if (action == TCloseAction::caNone)
        event->ignore();
    else
        event->accept();
}

bool TKVARNEL::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses aimed at widgets inside this window switch on the cues.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        ShowKeyboardCues(this);
    // The filter never consumes the event.
    return QWidget::eventFilter(watched, event);
}

bool TKVARNEL::event(QEvent* event)
{
    // Each activation arms one redraw of the chamber.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

} // namespace kvarnel
