// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The laboratory mode: the stand's setting keys and liquid selector change
// the model's settings between runs, the displays show them, the zone
// buttons choose which zone's size classes the chart shows, and every run
// may go into a lab journal.
#include "MainUnit.h"
#include "ModelState.h"
#include "ResultChart.h"
#include "Settings.h"
#include "stand/Layout.h"
#include "stand/StandParts.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvarnel {

/// Shown instead of a change while a run is in progress.
QString LabNotice();

/// What the selector and the displays show for the settings.
artgen::StandReadings ReadingsFor(const StandSettings& settings);
/// The flow meter's reading: five blanks, then the litres per hour.
QString FlowReadingText(int pumpFrequencyHz);
/// The chart's caption for zone 1..4: "Бункер I" … "Выход".
QString ZoneCaption(int zone);

/// What the laboratory knows of the last run beside its counters.
struct LabRunFacts {
    double FlowSpeedMps = 0;          ///< u, the flow speed in the chamber, m/s
    std::optional<double> IdealCutUm; ///< the ideal chamber's cut size by its formula, µm
    std::optional<double> RunCutUm;   ///< the run's own 50 % cut size of hopper I, µm
    unsigned Made = 0;                ///< particles made
    unsigned InFlight = 0;            ///< of them, still in flight at the end
    bool Stopped = false;             ///< the stop key ended the run
};

/// Caught particles per zone and Size of a run, as the model counts them.
using SizeRows = std::uint32_t[ZoneCount + 1][SizeSlots];

/// The texts around the chart for zone 1..4 of a run: u, the ideal
/// chamber's and the run's cut sizes, the zone's share of the counted
/// particles by number and by mass, the axes' titles, and under it whether
/// the run was stopped and how many particles were still in flight. Each
/// note has its meaning for a tooltip.
TChart::Annotations LabAnnotations(const LabRunFacts& facts, const SizeRows& caught, int zone);

/// The texts LabAnnotations writes, by name, as templates (%1, …) in the
/// current language: for the web page's monitor, which fills them in as
/// LabAnnotations does.
std::vector<std::pair<QString, QString>> LabNoteTexts();

/// The monitor's word while the chamber drains after the last particle.
QString DrainingNotice();

class TLabMode : public QObject {
    Q_OBJECT
public:
    /// Has the window add the laboratory's keys and listens to its signals;
    /// shows through the window's own methods. A non-empty `journalPath`
    /// gets a row at the end of every run.
    TLabMode(TKVARNEL& window, const std::string& journalPath);

    /// A setting key's step up (+1) or down (−1), between runs.
    void StepSetting(TKVARNEL::TSetting setting, int direction);
    /// The end-of-run step's part: keeps the run's counters, charts hopper I
    /// and writes the journal's row. The model is quiet.
    void RunEnded(const RunSummary& summary);
    /// Charts zone 1..4 of the last run and presses its button.
    void ChooseZone(int zone);
    int ChartedZone() const { return zone_; }
    /// The chart as a page to keep: a title, the chart, and a caption with
    /// the run's settings and time. Null before the first run.
    QImage ChartPage();
    /// The page's caption: the zone, the liquid, the particles, the pump,
    /// the flow and the drag law, and when the run ended or was stopped.
    QStringList ChartCaption() const;
    /// The page's title and the caption's lines before their values are
    /// filled in, in the stand's language, the end time's QDateTime format
    /// and the flow's and the drag law's names (stand first): what
    /// ChartPage writes, for others who make the same page.
    struct CaptionFormats {
        QString Title, Zone, Liquid, Particles, Pump, Laws, Ended, Stopped, When;
        QString FlowCaption, Flows[2], DragCaption, Drags[2];
    };
    static CaptionFormats ChartCaptionFormats();
    /// Asks where to save the chart's page as a PNG, and saves it (Ctrl+S).
    void SaveChart();
    /// Prints the chart's page through the print dialog (Ctrl+P).
    void PrintChart();
    const std::string& JournalPath() const { return journalPath_; }

private:
    void ChangeSettings(const std::function<bool(StandSettings&)>& change);
    /// Puts the keyboard back on the stand once a dialog has closed.
    void GiveTheKeyboardBack();
    void ShowSettings();

    TKVARNEL& window_;
    std::string journalPath_;
    QImage stand_;
    int zone_ = 1;
    bool haveRun_ = false;
    /// The last run's settings, end and passes, for the chart's caption.
    StandSettings runSettings_;
    QDateTime runEnd_;
    unsigned runPasses_ = 0;
    bool runStopped_ = false;
    SizeRows caught_ = {};
    std::uint8_t runSizeRange_ = 0;
    LabRunFacts facts_;
};

/// Saves a picture as a PNG through a file beside `path` that replaces it
/// only when whole. Empty on success, else why it failed; the file that
/// was there is then left as it was.
QString SavePicture(const QImage& picture, const QString& path);

/// Turns the window into the laboratory; once, right after it is created.
void StartLabMode(TKVARNEL& window, const std::string& journalPath);

} // namespace kvarnel
