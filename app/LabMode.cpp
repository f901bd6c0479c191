// SPDX-License-Identifier: GPL-3.0-or-later
#include "LabMode.h"

#include "ChartGeometry.h"
#include "Contact.h"
#include "Dialogs.h"
#include "IdealChamber.h"
#include "Journal.h"
#include "Language.h"
#include "MainUnit.h"
#include "ModelThread.h"
#include "Program.h"
#include "SettlingLaw.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace kvarnel {

using namespace platform;

// Shown by ChangeSettings whenever a key tries to change a setting during a run.
QString LabNotice() { return QCoreApplication::translate("Lab", "Настройки меняются только между опытами"); }

namespace {

// What the monitor writes around the chart in the laboratory, translated
// where it is written.
const char* const FlowNote = QT_TRANSLATE_NOOP("Lab", "u = %1 м/с");
const char* const FlowHelp = QT_TRANSLATE_NOOP("Lab", "Скорость потока жидкости в камере во время опыта");
const char* const IdealCutNote = QT_TRANSLATE_NOOP("Lab", "d гр идеальной камеры: %1");
const char* const IdealCutHelp = QT_TRANSLATE_NOOP(
    "Lab", "Граничный диаметр идеальной отстойной камеры при этих настройках: частицы такого и "
           "большего диаметра оседают в бункере I целиком. Рассчитан по формуле с точностью до 1 мкм");
const char* const RunCutNote = QT_TRANSLATE_NOOP("Lab", "d 50 % этого опыта в бункере I: %1");
const char* const RunCutHelp =
    QT_TRANSLATE_NOOP("Lab", "Диаметр, частицы которого этот опыт уловил в бункере I ровно наполовину; найден "
                             "между соседними диаметрами");
// NoCutSize stands in when the ideal cut diameter has no value; NotReached when this run's cut has
// none.
const char* const NoCutSize = QT_TRANSLATE_NOOP("Lab", "нет");
const char* const NotReached = QT_TRANSLATE_NOOP("Lab", "не достигнут");
const char* const Micrometres = QT_TRANSLATE_NOOP("Lab", "%1 мкм");
const char* const ShareNote = QT_TRANSLATE_NOOP("Lab", "%1: %2 частиц, %3 их массы");
const char* const NothingCounted = QT_TRANSLATE_NOOP("Lab", "%1: частиц нет");
const char* const ShareHelp =
    QT_TRANSLATE_NOOP("Lab", "Доля всех учтённых частиц опыта (ненулевого диаметра, уловленных в бункерах или "
                             "вышедших из камеры), попавших в эту зону: по числу и по массе");
const char* const ValueAxisTitle = QT_TRANSLATE_NOOP("Lab", "Частиц, шт.");
const char* const ClassAxisTitle = QT_TRANSLATE_NOOP("Lab", "Диаметр частиц, мкм");
const char* const InFlightFooter = QT_TRANSLATE_NOOP("Lab", "В полёте остались %1 из %2 частиц");
const char* const StoppedFooter = QT_TRANSLATE_NOOP("Lab", "Опыт остановлен: в полёте остались %1 из %2");
const char* const Draining = QT_TRANSLATE_NOOP("Lab", "Подача окончена: камера опорожняется");

// The switches' and the zones' names, kept by the model in Russian, for the
// translation's list of texts.
[[maybe_unused]] const char* const ModelTexts[] = {
    QT_TRANSLATE_NOOP("Lab", "Поток"),       QT_TRANSLATE_NOOP("Lab", "Сопротивление"),
    QT_TRANSLATE_NOOP("Lab", "стенд"),       QT_TRANSLATE_NOOP("Lab", "идеальный"),
    QT_TRANSLATE_NOOP("Lab", "стандартное"), QT_TRANSLATE_NOOP("Lab", "Бункер I"),
    QT_TRANSLATE_NOOP("Lab", "Бункер II"),   QT_TRANSLATE_NOOP("Lab", "Бункер III"),
    QT_TRANSLATE_NOOP("Lab", "Выход")};

// Uses the same "Lab" context in which the texts above were marked, so their translations are
// found.
QString Tr(const char* text) { return QCoreApplication::translate("Lab", text); }

/// A decimal with the language's mark: a comma in Russian, as the stand
/// writes it, a point in English.
QString Decimal(double value, int decimals)
{
    // The 'f' format always writes a point: 12.34 with one decimal gives "12.3", which becomes
    // "12,3" in Russian.
    QString text = QString::number(value, 'f', decimals);
    if (CurrentLanguage() != Language::English)
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

/// A decimal with a comma, as the stand's displays write it.
QString WithComma(const std::string& number)
{
    // Always a comma, whatever the language, because it copies the stand's displays. Latin-1
    // suffices since to_chars writes only ASCII.
    QString text = QString::fromLatin1(number.data(), static_cast<qsizetype>(number.size()));
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// For a float, to_chars writes the fewest digits that read back as the same float: 0.001f gives
// "0.001", not the digits of its exact binary value.
std::string Shortest(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// An empty path stays empty, which is how RunEnded knows there is no journal. A path that cannot
// be made absolute is kept as given. An absolute path keeps naming the same file even if the
// working directory changes later.
std::string Absolute(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.string();
}

} // namespace

// Builds the strings painted on the stand's displays, with commas as the stand writes them. The
// frequency is whole and gets ",0": 35 Hz shows "35,0". FlowShare is divided as a double, so it
// does not round down to 0.
artgen::StandReadings ReadingsFor(const StandSettings& s)
{
    const LiquidData& liquid = LiquidInfo(s.liquid);
    artgen::StandReadings r;
    r.LiquidPosition = static_cast<int>(s.liquid);
    r.LiquidDensity = QString::number(liquid.density);
    r.LiquidViscosity = WithComma(Shortest(liquid.viscosity));
    r.Frequency = QString::number(s.pumpFrequency) + QStringLiteral(",0");
    r.ParticleDensity = QString::number(s.particleDensity);
    // Working in whole hundredths avoids binary error: 0.08 mm gives 8, shown as "0,08" because
    // the remainder is padded to two digits.
    const long hundredths = std::lround(MaxDiameterMm(s.sizeRange) * 100);
    r.Diameter = QStringLiteral("%1,%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    r.FlowShare = static_cast<double>(s.pumpFrequency) / MaxPumpFrequency;
    r.Switches = true;
    // rightChosen marks the right-hand side (ideal flow, standard drag) as set. Both sides' names
    // are translated from their Russian sources.
    const auto choice = [](const char* caption, const ChoiceNames& left, const ChoiceNames& right, bool rightChosen) {
        // The model keeps the Russian names; they are the texts' sources.
        return artgen::LabSwitch{Tr(caption), Tr(left.russianName), Tr(right.russianName), rightChosen};
    };
    r.FlowSwitch = choice(FlowModelCaption, FlowModelNames(FlowModel::Stand), FlowModelNames(FlowModel::Ideal),
                          s.flow == FlowModel::Ideal);
    r.DragSwitch = choice(DragLawCaption, DragLawNames(DragLaw::Stand), DragLawNames(DragLaw::Standard),
                          s.drag == DragLaw::Standard);
    return r;
}

// Always four notes in a fixed order, each with its help at the same index, which is what
// ShowChartAnnotations pairs them by.
TChart::Annotations LabAnnotations(const LabRunFacts& facts, const SizeRows& caught, int zone)
{
    // With no counted particles there is no share, and the note says the zone counted nothing
    // instead of dividing by zero.
    const std::optional<ZoneShare> share = CountedShare(caught, zone);
    const auto micrometres = [](const std::optional<double>& um, const char* none) {
        // Rounded to whole micrometres: 123.6 shows as "124 мкм".
        return um ? Tr(Micrometres).arg(std::lround(*um)) : Tr(none);
    };
    const auto percent = [](double pct) { return Decimal(pct, 1) + QStringLiteral(" %"); };
    TChart::Annotations a;
    a.Notes << Tr(FlowNote).arg(Decimal(facts.FlowSpeedMps, 3));
    a.Notes << Tr(IdealCutNote).arg(micrometres(facts.IdealCutUm, NoCutSize));
    a.Notes << Tr(RunCutNote).arg(micrometres(facts.RunCutUm, NotReached));
    a.Notes << (!share ? Tr(NothingCounted).arg(ZoneCaption(zone))
                       : Tr(ShareNote).arg(ZoneCaption(zone), percent(share->NumberPct), percent(share->MassPct)));
    a.NoteHelp << Tr(FlowHelp) << Tr(IdealCutHelp) << Tr(RunCutHelp) << Tr(ShareHelp);
    a.ValueTitle = Tr(ValueAxisTitle);
    a.CategoryTitle = Tr(ClassAxisTitle);
    // A stopped run always gets a footer. A finished run gets one only when particles stayed in
    // flight; otherwise the footer is left empty.
    if (facts.Stopped)
        a.Footer = Tr(StoppedFooter).arg(facts.InFlight).arg(facts.Made);
    else if (facts.InFlight > 0)
        a.Footer = Tr(InFlightFooter).arg(facts.InFlight).arg(facts.Made);
    return a;
}

// The same texts as LabAnnotations uses, each under a fixed key and translated into the current
// language.
std::vector<std::pair<QString, QString>> LabNoteTexts()
{
    const std::pair<const char*, const char*> texts[] = {
        {"labNoteFlow", FlowNote},
        {"labNoteFlowHelp", FlowHelp},
        {"labNoteIdealCut", IdealCutNote},
        {"labNoteIdealCutHelp", IdealCutHelp},
        {"labNoteRunCut", RunCutNote},
        {"labNoteRunCutHelp", RunCutHelp},
        {"labNoCutSize", NoCutSize},
        {"labNotReached", NotReached},
        {"labMicrometres", Micrometres},
        {"labNoteShare", ShareNote},
        {"labNothingCounted", NothingCounted},
        {"labNoteShareHelp", ShareHelp},
        {"labValueAxis", ValueAxisTitle},
        {"labClassAxis", ClassAxisTitle},
        {"labInFlightFooter", InFlightFooter},
        {"labStoppedFooter", StoppedFooter},
    };
    std::vector<std::pair<QString, QString>> named;
    for (const auto& [name, text] : texts)
        named.emplace_back(QString::fromLatin1(name), Tr(text));
    return named;
}

QString DrainingNotice() { return Tr(Draining); }

// The number follows five spaces, so it stands where the display puts it.
QString FlowReadingText(int pumpFrequencyHz)
{
    return QStringLiteral("     ") + QString::number(FlowReadingLitresPerHour(pumpFrequencyHz));
}

// The model keeps the zone's name in Russian, and ModelTexts lists it for translation.
QString ZoneCaption(int zone) { return QCoreApplication::translate("Lab", ZoneNames(zone).russianName); }

// The window becomes the parent, so it owns and deletes the mode. The stand picture is converted
// to RGB32 once, so each copy in ShowSettings starts from the same clean image.
TLabMode::TLabMode(TKVARNEL& window, const std::string& journalPath)
    : QObject(&window),
      window_(window),
      journalPath_(Absolute(journalPath)),
      stand_(QImage(StandPictureResource()).convertToFormat(QImage::Format_RGB32))
{
    window.AddLabKeys();
    // Turns the knob to the next liquid, wrapping from the last back to the first.
    connect(&window, &TKVARNEL::KnobKeyPressed, this, [this] {
        ChangeSettings([](StandSettings& s) {
            SelectLiquid(s, static_cast<Liquid>((static_cast<int>(s.liquid) + 1) % LiquidCount));
            return true;
        });
    });
    connect(&window, &TKVARNEL::LiquidKeyPressed, this, [this](int i) {
        ChangeSettings([i](StandSettings& s) {
            // Pressing the liquid already chosen returns false, so nothing is applied or
            // repainted.
            if (s.liquid == static_cast<Liquid>(i))
                return false;
            SelectLiquid(s, static_cast<Liquid>(i));
            return true;
        });
    });
    connect(&window, &TKVARNEL::FlowSwitchKeyPressed, this, [this] {
        ChangeSettings([](StandSettings& s) {
            ToggleFlowModel(s);
            return true;
        });
    });
    connect(&window, &TKVARNEL::DragSwitchKeyPressed, this, [this] {
        ChangeSettings([](StandSettings& s) {
            ToggleDragLaw(s);
            return true;
        });
    });
    connect(&window, &TKVARNEL::SettingKeyPressed, this, &TLabMode::StepSetting);
    connect(&window, &TKVARNEL::ZoneButtonPressed, this, &TLabMode::ChooseZone);
    connect(&window, &TKVARNEL::SaveChartAsked, this, &TLabMode::SaveChart);
    connect(&window, &TKVARNEL::PrintChartAsked, this, &TLabMode::PrintChart);
    // Inside the end-of-run step, while the worker waits for it.
    connect(&window, &TKVARNEL::RunEnded, this, &TLabMode::RunEnded, Qt::DirectConnection);
    connect(&window, &TKVARNEL::ChamberDraining, this, [this] {
        // Queued by the worker: a run that has already ended keeps its results.
        if (!RunInProgress)
            return;
        // A footer-only annotation clears the notes and their labels while the chamber drains.
        TChart::Annotations a;
        a.Footer = DrainingNotice();
        window_.ShowChartAnnotations(a);
    });

    // The start settings are applied before the first ShowSettings, so the first picture already
    // shows them.
    ApplySettings(LabStartSettings());
    ShowSettings();
}

// Any setting other than particle density or diameter steps the pump frequency. The step's result
// tells ChangeSettings whether anything changed.
void TLabMode::StepSetting(TKVARNEL::TSetting setting, int direction)
{
    bool (*step)(StandSettings&, int) = StepPumpFrequency;
    if (setting == TKVARNEL::TSetting::ParticleDensity)
        step = StepParticleDensity;
    else if (setting == TKVARNEL::TSetting::Diameter)
        step = StepSizeRange;
    ChangeSettings([step, direction](StandSettings& s) { return step(s, direction); });
}

// The change works on a copy. It is applied and redrawn only when it reports a change and the copy
// really differs from the current settings, so repeated presses at a limit redraw nothing.
void TLabMode::ChangeSettings(const std::function<bool(StandSettings&)>& change)
{
    // The worker reads the parameters in every step.
    if (RunInProgress) {
        ShowMessageBox(MessageKind::Warning, LabNotice());
        return;
    }
    StandSettings s = CurrentSettings();
    if (!change(s) || s == CurrentSettings())
        return;
    ApplySettings(s);
    ShowSettings();
}

// Readings are painted on a copy of the clean picture, so the previous values never show through.
// The same flow text goes to the display and to its description.
void TLabMode::ShowSettings()
{
    const StandSettings& s = CurrentSettings();
    QImage picture = stand_.copy();
    artgen::PaintReadings(picture, ReadingsFor(s));
    window_.ShowStandPicture(picture);
    const QString flow = FlowReadingText(s.pumpFrequency);
    window_.ShowFlowReading(flow);
    window_.DescribeReadings(ReadingsFor(s), flow);
}

// Out-of-range zones are clamped, so 0 becomes 1. Before the first run only the button moves,
// since there is no chart to show.
void TLabMode::ChooseZone(int zone)
{
    zone_ = std::clamp(zone, 1, ZoneCount);
    window_.PressZoneButton(zone_);
    if (!haveRun_)
        return;
    window_.ShowDiameterChart(caught_[zone_], runSizeRange_, ZoneCaption(zone_),
                              LabAnnotations(facts_, caught_, zone_));
}

// Runs inside the end-of-run step, so it copies the whole counter table (rows 0 up to ZoneCount)
// at once. Zones can then be charted later without touching the worker's live counters.
void TLabMode::RunEnded(const RunSummary& summary)
{
    std::copy(&SizeCaught[0][0], &SizeCaught[0][0] + (ZoneCount + 1) * SizeSlots, &caught_[0][0]);
    runSizeRange_ = SizeRange;
    haveRun_ = true;
    // The run's flow speed, in model pixels per step, is divided by PixelsPerStepPerMetrePerSecond
    // to give metres per second.
    facts_.FlowSpeedMps = static_cast<double>(RunFlowSpeed(NominalFlowSpeedAt(CurrentSettings().pumpFrequency))) /
                          PixelsPerStepPerMetrePerSecond;
    facts_.IdealCutUm = IdealCutDiameterUm();
    // Sums over every zone, hoppers and outlet, per size. This is the denominator for hopper I's
    // 50 % cut, and the caught total for the in-flight count.
    std::uint32_t counted[SizeSlots] = {};
    unsigned caught = 0;
    for (int k = 1; k <= ZoneCount; ++k)
        for (int size = 0; size < SizeSlots; ++size) {
            counted[size] += caught_[k][size];
            caught += caught_[k][size];
        }
    facts_.RunCutUm = RunCutDiameterUm(caught_[1], counted);
    facts_.Made = summary.Made;
    // Those made but caught in no zone: 1000 made and 940 caught leave 60 in flight. More caught
    // than made gives 0, not a wrapped unsigned value.
    facts_.InFlight = summary.Made > caught ? summary.Made - caught : 0;
    facts_.Stopped = summary.Stopped;
    runSettings_ = CurrentSettings();
    runEnd_ = QDateTime::currentDateTime();
    runPasses_ = summary.Passes;
    runStopped_ = summary.Stopped;
    // Every run ends showing hopper I's chart.
    ChooseZone(1);
    // With no journal path, the run's results stay on the screen only.
    if (journalPath_.empty())
        return;
    const QString when = runEnd_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    JournalRecord record = RecordOfRun(when.toStdString(), summary.Passes, summary.Stopped, summary.Made);
    record.DrainPasses = summary.DrainPasses;
    record.English = CurrentLanguage() == Language::English;
    // An empty result means the row was written.
    const std::string failure = AppendToJournal(journalPath_, record);
    if (failure.empty())
        return;
    // After the end-of-run step, so that the results are on the screen and
    // the worker is not kept waiting behind the box.
    // The path on its own line, whatever characters it holds.
    QString path;
    // Control characters become \xNN, so a newline in the name shows as "\x0a" and cannot split
    // the box's lines.
    for (const QChar c : QFile::decodeName(QByteArray::fromStdString(journalPath_)))
        path += c.unicode() < 0x20 || c.unicode() == 0x7f
                    ? QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QChar(u'0'))
                    : QString(c);
    // The box's lines are separated by "\r". The reason comes from strerror in the locale's
    // encoding, hence the local 8-bit decoding.
    const QString text = QCoreApplication::translate("Lab", "Не удалось записать опыт в журнал") +
                         QStringLiteral("\r") + path + QStringLiteral("\r") + QString::fromLocal8Bit(failure.c_str());
    QTimer::singleShot(0, this, [text] {
        // A program asked to end by a signal shows no more boxes.
        if (EndingSignal() == 0)
            ShowMessageBox(MessageKind::Error, text);
    });
}

// Only the first call creates the mode; later calls keep the existing one and its journal path.
void StartLabMode(TKVARNEL& window, const std::string& journalPath)
{
    if (window.Lab == nullptr)
        window.Lab = new TLabMode(window, journalPath);
}

} // namespace kvarnel
