// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one window, the start-up before it exists, and the run's
// start, stop and end on the window's thread.
#include "ChamberScene.h"
#include "Controls.h"
#include "Display.h"
#include "ResultChart.h"
#include "StandPicture.h"
#include "stand/StandParts.h"

#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QLabel;
class QPushButton;
QT_END_NAMESPACE

namespace Ui {
class TKVARNEL;
}

namespace kvarnel {

class TModelThread;
class TLabMode;
struct RunSummary;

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
    TImage* Image1;                       ///< the stand picture; a click shows the contact box
    platform::TSpeedButton* SpeedButton1; ///< start key: starts a run
    platform::TSpeedButton* SpeedButton2; ///< stop key: asks the run to stop
    platform::TSpeedButton* SpeedButton3; ///< pump frequency up: notice; lab: +5 Hz
    platform::TSpeedButton* SpeedButton4; ///< pump frequency down: notice; lab: −5 Hz
    platform::TSpeedButton* SpeedButton5; ///< particle density up: notice; lab: +50 kg/m³
    platform::TSpeedButton* SpeedButton6; ///< particle diameter up: notice; lab: +0.08 mm
    platform::TSpeedButton* SpeedButton7; ///< particle density down: notice; lab: −50 kg/m³
    platform::TSpeedButton* SpeedButton8; ///< particle diameter down: notice; lab: −0.08 mm
    QLabel* StaticText1;                  ///< the banner along the top of the stand
    TChart* Chart1;       ///< result chart on the monitor, hopper I's size classes; lab: the chosen zone's
    QPushButton* Button1; ///< "Зона I" button: no action; lab: charts hopper I
    QPushButton* Button2; ///< "Зона II" button: notice; lab: charts hopper II
    QPushButton* Button3; ///< "Зона III" button: notice; lab: charts hopper III
    QPushButton* Button4; ///< outlet zone button: no action; lab: charts the outlet
    QPushButton* Button5; ///< exit button: closes the window
    QLabel* StaticText2;  ///< flow meter reading, greyed; lab: follows the pump
    // What the painted displays show, for screen readers: each paints
    // nothing and lies on its display.
    QLabel* LiquidReading;    ///< the selector's liquid with its density and viscosity
    QLabel* FrequencyReading; ///< the pump's frequency
    QLabel* DensityReading;   ///< the particles' density
    QLabel* DiameterReading;  ///< the particles' largest diameter
    platform::TTimer* Timer1; ///< one-shot redraw of the chamber
    /// The laboratory mode, when the program was started in it; else null.
    TLabMode* Lab = nullptr;

    void FormCreate();
    void FormActivate();
    void FormClose(TCloseAction& action);
    void Timer1Timer();
    void Button1Click();
    void Button5Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    /// The demonstration's notice, or in the laboratory the key's own work.
    void SpeedButton3Click(QObject* sender = nullptr);

    /// Composes the chamber without particles and presents it.
    void RedrawScene();
    /// The end-of-run step, on the window's thread while the worker waits:
    /// the stop key off, the run over, the chart filled, the chamber redrawn
    /// with the final sediment, the timer armed, the start key back.
    void EndOfRun(const RunSummary& summary);

    /// Tells screen readers what the displays and the flow meter show.
    void DescribeReadings(const artgen::StandReadings& readings, const QString& flow);
    /// Puts these keys before the stand's own for Tab.
    void PutFirstInTabOrder(std::initializer_list<QWidget*> keys);
    /// The end-of-run step's keys are set; the stop key had the focus before.
    void RunKeysChanged(bool stopHadFocus);

    // FrameTarget
    platform::TCanvas& Surface() override;
    void RequestRepaint() override;

signals:
    /// The end-of-run step has finished; for tests and tools.
    void ResultsShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DescribeControls();
    void ChainKeys(const std::vector<QWidget*>& first);

    std::unique_ptr<Ui::TKVARNEL> ui_;
    QPointer<QWidget> focusAfterStop_;
};

/// The main window, filled before its creation handler runs.
extern TKVARNEL* KVARNEL;

} // namespace kvarnel
