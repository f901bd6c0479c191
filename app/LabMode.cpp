// SPDX-License-Identifier: GPL-3.0-or-later
#include "LabMode.h"

#include "Dialogs.h"
#include "IdealChamber.h"
#include "Journal.h"
#include "MainUnit.h"
#include "ModelThread.h"
#include "Program.h"
#include "SettlingLaw.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace kvarnel {

using namespace platform;

const QString LabNotice = QStringLiteral("Настройки меняются только между опытами");

namespace {

// What the monitor writes around the chart in the laboratory.
const QString FlowAndCutNote = QStringLiteral("u = %1 м/с · d гр = %2");
const QString NoCutSize = QStringLiteral("нет");
const QString Micrometres = QStringLiteral("%1 мкм");
const QString FinishedShareNote = QStringLiteral("Доля среди осевших: %1");
const QString NothingFinished = QStringLiteral("Доля среди осевших: ни одна не осела");
const QString ValueAxisTitle = QStringLiteral("Частиц, шт.");
const QString ClassAxisTitle = QStringLiteral("Диаметр частиц, мкм");
const QString InFlightFooter = QStringLiteral("В полёте остались %1 из %2 частиц");

/// A decimal with a comma, as the stand and Russian texts write it.
QString Decimal(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

/// A decimal with a comma, as the stand's displays write it.
QString WithComma(const std::string& number)
{
    QString text = QString::fromLatin1(number.data(), static_cast<qsizetype>(number.size()));
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

std::string Shortest(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Absolute(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.string();
}

} // namespace

artgen::StandReadings ReadingsFor(const StandSettings& s)
{
    const LiquidData& liquid = LiquidInfo(s.liquid);
    artgen::StandReadings r;
    r.LiquidPosition = static_cast<int>(s.liquid);
    r.LiquidDensity = QString::number(liquid.density);
    r.LiquidViscosity = WithComma(Shortest(liquid.viscosity));
    r.Frequency = QString::number(s.pumpFrequency) + QStringLiteral(",0");
    r.ParticleDensity = QString::number(s.particleDensity);
    const long hundredths = std::lround(MaxDiameterMm(s.sizeRange) * 100);
    r.Diameter = QStringLiteral("%1,%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    r.FlowShare = static_cast<double>(s.pumpFrequency) / MaxPumpFrequency;
    r.Switches = true;
    const auto choice = [](const char* caption, const ChoiceNames& left, const ChoiceNames& right, bool rightChosen) {
        return artgen::LabSwitch{QString::fromUtf8(caption), QString::fromUtf8(left.russianName),
                                 QString::fromUtf8(right.russianName), rightChosen};
    };
    r.FlowSwitch = choice(FlowModelCaption, FlowModelNames(FlowModel::Stand), FlowModelNames(FlowModel::Ideal),
                          s.flow == FlowModel::Ideal);
    r.DragSwitch = choice(DragLawCaption, DragLawNames(DragLaw::Stand), DragLawNames(DragLaw::Standard),
                          s.drag == DragLaw::Standard);
    return r;
}

TChart::Annotations LabAnnotations(const LabRunFacts& facts,
                                   const std::uint16_t (&histogram)[ZoneCount + 1][SizeClasses], int zone)
{
    unsigned finished = 0, inZone = 0;
    for (int k = 1; k <= ZoneCount; ++k)
        for (int c = 0; c < SizeClasses; ++c) {
            finished += histogram[k][c];
            if (k == zone)
                inZone += histogram[k][c];
        }
    TChart::Annotations a;
    a.Notes << FlowAndCutNote.arg(Decimal(facts.FlowSpeedMps, 3),
                                  facts.CutUm ? Micrometres.arg(*facts.CutUm) : NoCutSize);
    a.Notes << (finished == 0 ? NothingFinished
                              : FinishedShareNote.arg(Decimal(100.0 * inZone / finished, 1) + QStringLiteral(" %")));
    a.ValueTitle = ValueAxisTitle;
    a.CategoryTitle = ClassAxisTitle;
    if (facts.InFlight > 0)
        a.Footer = InFlightFooter.arg(facts.InFlight).arg(facts.Made);
    return a;
}

QString FlowReadingText(int pumpFrequencyHz)
{
    return QStringLiteral("     ") + QString::number(FlowReadingLitresPerHour(pumpFrequencyHz));
}

QString ZoneCaption(int zone)
{
    switch (zone) {
    case 1:
        return QStringLiteral("Бункер I");
    case 2:
        return QStringLiteral("Бункер II");
    case 3:
        return QStringLiteral("Бункер III");
    default:
        return QStringLiteral("Выход");
    }
}

TLabMode::TLabMode(TKVARNEL& window, const std::string& journalPath)
    : QObject(&window),
      window_(window),
      journalPath_(Absolute(journalPath)),
      stand_(QImage(QStringLiteral(":/stand.png")).convertToFormat(QImage::Format_RGB32)),
      zoneButtons_(new QButtonGroup(this))
{
    KnobKey = new TSpeedButton(&window);
    KnobKey->setObjectName(QStringLiteral("KnobKey"));
    KnobKey->setGeometry(artgen::KnobKey());
    connect(KnobKey, &QAbstractButton::clicked, this, [this] {
        ChangeSettings([](StandSettings& s) {
            SelectLiquid(s, static_cast<Liquid>((static_cast<int>(s.liquid) + 1) % LiquidCount));
            return true;
        });
    });
    for (int i = 0; i < LiquidCount; ++i) {
        LiquidKeys[i] = new TSpeedButton(&window);
        LiquidKeys[i]->setObjectName(QStringLiteral("LiquidKey%1").arg(i));
        LiquidKeys[i]->setGeometry(artgen::LiquidNameKey(i));
        connect(LiquidKeys[i], &QAbstractButton::clicked, this, [this, i] {
            ChangeSettings([i](StandSettings& s) {
                if (s.liquid == static_cast<Liquid>(i))
                    return false;
                SelectLiquid(s, static_cast<Liquid>(i));
                return true;
            });
        });
    }
    FlowSwitchKey = new TSpeedButton(&window);
    FlowSwitchKey->setObjectName(QStringLiteral("FlowSwitchKey"));
    FlowSwitchKey->setGeometry(artgen::FlowSwitchKey);
    connect(FlowSwitchKey, &QAbstractButton::clicked, this, [this] {
        ChangeSettings([](StandSettings& s) {
            ToggleFlowModel(s);
            return true;
        });
    });
    DragSwitchKey = new TSpeedButton(&window);
    DragSwitchKey->setObjectName(QStringLiteral("DragSwitchKey"));
    DragSwitchKey->setGeometry(artgen::DragSwitchKey);
    connect(DragSwitchKey, &QAbstractButton::clicked, this, [this] {
        ChangeSettings([](StandSettings& s) {
            ToggleDragLaw(s);
            return true;
        });
    });
    // Above the picture, like the stand's other keys.
    KnobKey->show();
    for (TSpeedButton* key : LiquidKeys)
        key->show();
    FlowSwitchKey->show();
    DragSwitchKey->show();

    QPushButton* zones[] = {window.Button1, window.Button2, window.Button3, window.Button4};
    for (int zone = 1; zone <= ZoneCount; ++zone) {
        zones[zone - 1]->setCheckable(true);
        zoneButtons_->addButton(zones[zone - 1], zone);
    }
    zoneButtons_->setExclusive(true);
    window.Button1->setChecked(true);
    // Zones II and III reach the lab through the window's notice handler.
    connect(window.Button1, &QAbstractButton::clicked, this, [this] { ChooseZone(1); });
    connect(window.Button4, &QAbstractButton::clicked, this, [this] { ChooseZone(4); });

    ApplySettings(CurrentSettings());
    ShowSettings();
}

bool TLabMode::SettingKeyClick(QObject* sender)
{
    if (sender == window_.Button2 || sender == window_.Button3) {
        ChooseZone(sender == window_.Button2 ? 2 : 3);
        return true;
    }
    struct Key {
        QObject* Button;
        bool (*Step)(StandSettings&, int);
        int Direction;
    };
    const Key keys[] = {
        {window_.SpeedButton3, StepPumpFrequency, +1},   {window_.SpeedButton4, StepPumpFrequency, -1},
        {window_.SpeedButton5, StepParticleDensity, +1}, {window_.SpeedButton7, StepParticleDensity, -1},
        {window_.SpeedButton6, StepSizeRange, +1},       {window_.SpeedButton8, StepSizeRange, -1},
    };
    for (const Key& key : keys) {
        if (sender != key.Button)
            continue;
        ChangeSettings([&key](StandSettings& s) { return key.Step(s, key.Direction); });
        return true;
    }
    return false;
}

void TLabMode::ChangeSettings(const std::function<bool(StandSettings&)>& change)
{
    // The worker reads the parameters in every step.
    if (RunInProgress) {
        ShowMessageBox(MessageKind::Warning, LabNotice);
        return;
    }
    StandSettings s = CurrentSettings();
    if (!change(s) || s == CurrentSettings())
        return;
    ApplySettings(s);
    ShowSettings();
}

void TLabMode::ShowSettings()
{
    const StandSettings& s = CurrentSettings();
    QImage picture = stand_.copy();
    artgen::PaintReadings(picture, ReadingsFor(s));
    window_.Image1->SetPicture(picture);
    window_.StaticText2->setText(FlowReadingText(s.pumpFrequency));
}

void TLabMode::ChooseZone(int zone)
{
    zone_ = std::clamp(zone, 1, ZoneCount);
    zoneButtons_->button(zone_)->setChecked(true);
    if (!haveRun_)
        return;
    FillResultChart(*window_.Chart1, histogram_[zone_], runSizeRange_, true);
    window_.Chart1->SetCaption(ZoneCaption(zone_));
    window_.Chart1->SetAnnotations(LabAnnotations(facts_, histogram_, zone_));
}

void TLabMode::RunEnded(const RunSummary& summary)
{
    std::copy(&SizeHistogram[0][0], &SizeHistogram[0][0] + (ZoneCount + 1) * SizeClasses, &histogram_[0][0]);
    runSizeRange_ = SizeRange;
    haveRun_ = true;
    facts_.FlowSpeedMps = static_cast<double>(RunFlowSpeed(NominalFlowSpeedAt(CurrentSettings().pumpFrequency))) /
                          PixelsPerStepPerMetrePerSecond;
    const std::optional<unsigned> cut = IdealCutSize();
    facts_.CutUm = cut ? std::optional<double>(*cut * DiameterMicrometresPerSizePixel) : std::nullopt;
    facts_.Made = summary.Made;
    unsigned caught = 0;
    for (int k = 1; k <= ZoneCount; ++k)
        for (int c = 0; c < SizeClasses; ++c)
            caught += histogram_[k][c];
    facts_.InFlight = summary.Made > caught ? summary.Made - caught : 0;
    ChooseZone(1);
    if (journalPath_.empty())
        return;
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const std::string failure =
        AppendToJournal(journalPath_, RecordOfRun(when.toStdString(), summary.Passes, summary.Stopped, summary.Made));
    if (failure.empty())
        return;
    // After the end-of-run step, so that the results are on the screen and
    // the worker is not kept waiting behind the box.
    const QString text = QStringLiteral("Не удалось записать опыт в журнал\r") +
                         QFile::decodeName(QByteArray::fromStdString(journalPath_)) + QStringLiteral("\r") +
                         QString::fromLocal8Bit(failure.c_str());
    QTimer::singleShot(0, this, [text] {
        // A program asked to end by a signal shows no more boxes.
        if (EndingSignal() == 0)
            ShowMessageBox(MessageKind::Error, text);
    });
}

void StartLabMode(TKVARNEL& window, const std::string& journalPath)
{
    if (window.Lab == nullptr)
        window.Lab = new TLabMode(window, journalPath);
}

} // namespace kvarnel
