// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one window, the start-up before it exists, and the run's
// start, stop and end on the window's thread.
#include "ChamberScene.h"
#include "Controls.h"
#include "Display.h"
#include "ModelThread.h"
#include "ResultChart.h"
#include "Settings.h"
#include "StandPicture.h"
#include "stand/StandParts.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QButtonGroup;
class QLabel;
class QPushButton;
QT_END_NAMESPACE

namespace Ui {
class TKVARNEL;
}

namespace kvarnel {

class TModelThread;
class TLabMode;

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
    /// The settings that a pair of the stand's keys steps up and down.
    enum class TSetting { PumpFrequency, ParticleDensity, Diameter };
    Q_ENUM(TSetting)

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
    // The laboratory's own keys, made by AddLabKeys; null without it.
    platform::TSpeedButton* KnobKey = nullptr;                     ///< turns the selector's knob to the next liquid
    std::array<platform::TSpeedButton*, LiquidCount> LiquidKeys{}; ///< each selects its liquid
    platform::TSpeedButton* FlowSwitchKey = nullptr;               ///< the stand's stream or the ideal chamber
    platform::TSpeedButton* DragSwitchKey = nullptr;               ///< the stand's drag law or the standard curve
    /// The laboratory mode, when the program was started in it; else null.
    /// The window only holds it: the lab hears the window through its
    /// signals and shows through the methods below.
    TLabMode* Lab = nullptr;

    void FormCreate();
    void FormActivate();
    void FormClose(TCloseAction& action);
    void Timer1Timer();
    void Button1Click();
    void Button5Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    /// The demonstration's notice, or in the laboratory the key's signal.
    void SpeedButton3Click(QObject* sender = nullptr);

    /// Composes the chamber without particles and presents it.
    void RedrawScene();
    /// The end-of-run step, on the window's thread while the worker waits:
    /// the stop key off, the run over, the chart filled, the chamber redrawn
    /// with the final sediment, the timer armed, the start key back.
    void EndOfRun(const RunSummary& summary);

    /// Makes the laboratory's keys (the selector's knob and liquid names,
    /// the switches), the zone buttons a group with hopper I's pressed, and
    /// Ctrl+S and Ctrl+P; from then on the setting keys and zone buttons
    /// emit their signals instead of the demonstration's notice. Once.
    void AddLabKeys();
    bool HasLabKeys() const { return zoneButtons_ != nullptr; }

    // What the laboratory shows through the window.
    /// The stand picture with the displays as the settings paint them.
    void ShowStandPicture(const QImage& picture);
    /// The flow meter's reading.
    void ShowFlowReading(const QString& text);
    /// Tells screen readers what the displays and the flow meter show.
    void DescribeReadings(const artgen::StandReadings& readings, const QString& flow);
    /// Presses zone 1..4's button (laboratory only).
    void PressZoneButton(int zone);
    /// The laboratory's chart: a zone's counts by diameter from a run of
    /// this size range, with the caption and the texts around the bars;
    /// each note that has a meaning given can be reached by Tab and tells
    /// it in a tooltip and to screen readers.
    void ShowDiameterChart(const std::uint32_t (&bySize)[SizeSlots], std::uint8_t sizeRange, const QString& caption,
                           const TChart::Annotations& annotations);
    /// Replaces the texts around the chart, its bars kept.
    void ShowChartAnnotations(const TChart::Annotations& annotations);
    /// The chart as it is shown, drawn `scale` times its size.
    QImage ChartPicture(int scale);
    /// Puts these keys before the stand's own for Tab.
    void PutFirstInTabOrder(std::initializer_list<QWidget*> keys);
    /// The end-of-run step's keys are set; the stop key had the focus before.
    void RunKeysChanged(bool stopHadFocus);

    // FrameTarget
    platform::TCanvas& Surface() override;
    platform::TRect ChamberRect() override;
    unsigned SurfaceReplacements() override;
    void RequestRepaint() override;

signals:
    /// The end-of-run step has finished; for tests and tools.
    void ResultsShown();
    /// The run has fed its last particle and goes on until the chamber is
    /// empty (laboratory only).
    void ChamberDraining();

    // What the laboratory hears; emitted only after AddLabKeys.
    /// A setting key: up (+1) or down (−1).
    void SettingKeyPressed(kvarnel::TKVARNEL::TSetting setting, int direction);
    /// A zone button, 1..4.
    void ZoneButtonPressed(int zone);
    /// The selector's knob.
    void KnobKeyPressed();
    /// A liquid's name on the selector, its position 0..2.
    void LiquidKeyPressed(int liquid);
    void FlowSwitchKeyPressed();
    void DragSwitchKeyPressed();
    /// Ctrl+S and Ctrl+P.
    void SaveChartAsked();
    void PrintChartAsked();
    /// Within the end-of-run step, in place of the demonstration's chart of
    /// hopper I, while the worker waits.
    void RunEnded(const kvarnel::RunSummary& summary);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DescribeControls();
    void ChainKeys(const std::vector<QWidget*>& first);

    std::unique_ptr<Ui::TKVARNEL> ui_;
    QPointer<QWidget> focusAfterStop_;
    QButtonGroup* zoneButtons_ = nullptr;
    std::vector<QLabel*> chartNotes_; ///< on the chart's notes that have a meaning to tell
};

/// The main window, filled before its creation handler runs.
extern TKVARNEL* KVARNEL;

/// The demonstration's notice for a setting key or zone button.
QString NoticeText();
/// The banner along the top of the stand.
QString BannerText();

} // namespace kvarnel
