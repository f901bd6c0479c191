// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainUnit.h"

#include "Contact.h"
#include "DataFile.h"
#include "Dialogs.h"
#include "LabMode.h"
#include "ModelThread.h"
#include "Priority.h"
#include "ui_MainUnit.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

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
const QString NoticeText = QStringLiteral("Данная настройка недоступна \r в демонстрационном режиме");
const QString BannerText = QStringLiteral("Осаждение твёрдых частиц в горизонтальной отстойной камере");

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

QFont PixelFont(const QStringList& families, int pixels)
{
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixels);
    f.setStyleHint(QFont::AnyStyle);
    return f;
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
    WorkMode.dmPelsWidth = 800;
    WorkMode.dmPelsHeight = 600;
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
    // Where the designed face is missing, one as narrow as it: the push
    // buttons were sized for its captions ("На выходе" in 61 pixels), and
    // the usual stand-in sans face is a tenth wider than they are.
    setFont(PixelFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")}, 11));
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

    Image1->SetPicture(QImage(QStringLiteral(":/stand.png")));
    Image1->SetPresentationRect(
        QRect(ChamberWindow.Left, ChamberWindow.Top, ChamberWindow.Width(), ChamberWindow.Height()));
    StaticText1->setFont(PixelFont({QStringLiteral("Times New Roman")}, 19));
    StaticText1->setText(BannerText);
    StaticText1->adjustSize();
    StaticText2->setFocusPolicy(Qt::NoFocus);
    StaticText2->setAttribute(Qt::WA_TransparentForMouseEvents);
    StaticText2->setTextInteractionFlags(Qt::NoTextInteraction);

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

void TKVARNEL::Button1Click() { ShowMessageBox(MessageKind::Information, ContactText()); }

void TKVARNEL::SpeedButton3Click(QObject* sender)
{
    if (Lab != nullptr && Lab->SettingKeyClick(sender))
        return;
    ShowMessageBox(MessageKind::Warning, NoticeText);
}

void TKVARNEL::Button5Click() { close(); }

void TKVARNEL::SpeedButton1Click()
{
    SpeedButton1->setEnabled(false);
    Guarded([this] {
        ModelThread = TThread::Start<TModelThread>();
        RunInProgress = true;
        ModelThread->SetPriority(TThreadPriority::tpHighest);
        SpeedButton2->setEnabled(true);
    });
}

void TKVARNEL::SpeedButton2Click()
{
    SpeedButton2->setEnabled(false);
    if (RunInProgress)
        ModelThread->Terminate();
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

bool TKVARNEL::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

} // namespace kvarnel
