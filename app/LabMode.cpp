// SPDX-License-Identifier: GPL-3.0-or-later
#include "LabMode.h"

#include "Dialogs.h"
#include "Journal.h"
#include "MainUnit.h"
#include "ModelThread.h"
#include "Program.h"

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
    return r;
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
    // Above the picture, like the stand's other keys.
    KnobKey->show();
    for (TSpeedButton* key : LiquidKeys)
        key->show();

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
    FillResultChart(*window_.Chart1, histogram_[zone_], runSizeRange_);
    window_.Chart1->SetCaption(ZoneCaption(zone_));
}

void TLabMode::RunEnded(const RunSummary& summary)
{
    std::copy(&SizeHistogram[0][0], &SizeHistogram[0][0] + (ZoneCount + 1) * SizeClasses, &histogram_[0][0]);
    runSizeRange_ = SizeRange;
    haveRun_ = true;
    ChooseZone(1);
    if (journalPath_.empty())
        return;
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const std::string failure =
        AppendToJournal(journalPath_, RecordOfRun(when.toStdString(), summary.Passes, summary.Stopped));
    if (failure.empty())
        return;
    // After the end-of-run step, so that the results are on the screen and
    // the worker is not kept waiting behind the box.
    // The path on its own line, whatever characters it holds.
    QString path;
    for (const QChar c : QFile::decodeName(QByteArray::fromStdString(journalPath_)))
        path += c.unicode() < 0x20 || c.unicode() == 0x7f
                    ? QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QChar(u'0'))
                    : QString(c);
    const QString text = QStringLiteral("Не удалось записать опыт в журнал\r") + path + QStringLiteral("\r") +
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
