#pragma once
// The program's one window, the start-up before it exists, and the run's
// start, stop and end on the window's thread.
#include "Controls.h"
#include "Display.h"
#include "ResultChart.h"
#include "Scene.h"
#include "StandPicture.h"

#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
class QLabel;
class QPushButton;
QT_END_NAMESPACE

namespace Ui {
class TKVARNEL;
}

namespace kvarnel {

class TModelThread;

/// Display mode asked for at start-up (800 x 600, width and height only).
extern platform::DEVMODEA WorkMode;
/// Width and height the screen had at start-up.
extern platform::DEVMODEA SavedMode;

/// Records the screen size, switches to 800 x 600, sets the model
/// parameters and raises the process priority.
void InitMainUnit();
/// Puts the display back to the size recorded at start-up.
void RestoreDisplayMode();
/// Frees the scene pictures and their lock; the window's thread only, with
/// no run in progress.
void ReleaseSceneResources();
/// Set before start-up when the display mode must never change: the stand
/// is then shown scaled to the screen instead.
extern bool KeepDisplay;

/// Set by the start key once the worker exists, cleared only by the
/// end-of-run step. Window's thread only.
extern bool RunInProgress;
/// The worker of the current run; followed only while RunInProgress is set.
extern TModelThread* ModelThread;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TKVARNEL : public QWidget, public FrameTarget {
    Q_OBJECT
public:
    explicit TKVARNEL(QWidget* parent = nullptr);
    ~TKVARNEL() override;

    // Components, named as in the window description.
    TImage* Image1;
    platform::TSpeedButton* SpeedButton1;
    platform::TSpeedButton* SpeedButton2;
    platform::TSpeedButton* SpeedButton3;
    platform::TSpeedButton* SpeedButton4;
    platform::TSpeedButton* SpeedButton5;
    platform::TSpeedButton* SpeedButton6;
    platform::TSpeedButton* SpeedButton7;
    platform::TSpeedButton* SpeedButton8;
    QLabel* StaticText1;
    TChart* Chart1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QLabel* StaticText2;
    platform::TTimer* Timer1;

    void FormCreate();
    void FormActivate();
    void FormClose(TCloseAction& action);
    void Timer1Timer();
    void Button1Click();
    void Button5Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();

    /// Composes the chamber without particles and presents it.
    void RedrawScene();

    // FrameTarget
    platform::TCanvas& Surface() override;
    void RequestRepaint() override;

signals:
    /// The end-of-run step has finished; for tests and tools.
    void ResultsShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class TModelThread;
    std::unique_ptr<Ui::TKVARNEL> ui_;
};

/// The main window, filled before its creation handler runs.
extern TKVARNEL* KVARNEL;

} // namespace kvarnel
