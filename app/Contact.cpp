// SPDX-License-Identifier: GPL-3.0-or-later
#include "Contact.h"

#include <QCoreApplication>
#include <QSettings>

#include <cmath>
#include <cstdio>

namespace kvarnel {

namespace {

/// The user's file over the administrator's: Qt's user scope falls back to
/// the system scope, key by key.
QSettings SiteFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kvarnel"),
                     QStringLiteral("kvarnel"));
}

void Refused(const QSettings& file, const QString& key, const std::string& why)
{
    std::fprintf(stderr, "kvarnel: %s: %s ignored: %s\n", qUtf8Printable(file.fileName()), qUtf8Printable(key),
                 why.c_str());
}

} // namespace

QString ContactHeading() { return QCoreApplication::translate("Contact", "По вопросам приобретения обращаться:"); }

QStringList ContactLines()
{
    struct Line {
        const char* Key;
        const char* Placeholder;
    };
    const Line lines[] = {
        {"Contact/Address", QT_TRANSLATE_NOOP("Contact", "000000, г. Город, ул. Примерная, д. 1")},
        {"Contact/Department", QT_TRANSLATE_NOOP("Contact", "Кафедра процессов и аппаратов")},
        {"Contact/Persons", QT_TRANSLATE_NOOP("Contact", "Ответственный за лабораторный практикум")},
        {"Contact/Email", QT_TRANSLATE_NOOP("Contact", "E-mail: lab@example.org")},
    };
    const QSettings file = SiteFile();
    QStringList text;
    for (const Line& line : lines) {
        // An unquoted line with commas reads as a list: its parts as written.
        const QVariant read = file.value(QString::fromLatin1(line.Key));
        QString value =
            read.typeId() == QMetaType::QStringList ? read.toStringList().join(QStringLiteral(", ")) : read.toString();
        // One line each: the box separates lines itself.
        value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        text << (value.trimmed().isEmpty() ? QCoreApplication::translate("Contact", line.Placeholder) : value);
    }
    return text;
}

QString ContactText() { return (QStringList{ContactHeading()} + ContactLines()).join(QLatin1Char('\r')); }

StandSettings LabStartSettings()
{
    const QSettings file = SiteFile();
    StandSettings s = StartSettings();
    const QString liquidKey = QStringLiteral("Laboratory/Liquid");
    if (file.contains(liquidKey)) {
        const QString key = file.value(liquidKey).toString().trimmed().toLower();
        if (const LiquidData* liquid = FindLiquid(key.toStdString()))
            SelectLiquid(s, liquid->id);
        else
            Refused(file, liquidKey, "water, oil or glycerin");
    }
    // Each number over what the lines above gave; one the stand cannot take
    // is left out.
    auto number = [&file, &s](const char* name, bool whole, void (*set)(StandSettings&, double)) {
        const QString key = QString::fromLatin1(name);
        if (!file.contains(key))
            return;
        bool ok = false;
        const double value = file.value(key).toString().trimmed().toDouble(&ok);
        if (!ok || std::abs(value) > 1e6 || (whole && value != std::trunc(value))) {
            Refused(file, key, whole ? "not a whole number" : "not a number");
            return;
        }
        StandSettings t = s;
        set(t, value);
        if (const std::string why = CheckSettings(t); !why.empty()) {
            Refused(file, key, why);
            return;
        }
        s = t;
    };
    number("Laboratory/Frequency", true, [](StandSettings& t, double v) { t.pumpFrequency = static_cast<int>(v); });
    number("Laboratory/ParticleDensity", true,
           [](StandSettings& t, double v) { t.particleDensity = static_cast<std::int32_t>(v); });
    number("Laboratory/MaxDiameter", false,
           [](StandSettings& t, double v) { t.sizeRange = SizeRangeForDiameterMm(v); });
    return s;
}

} // namespace kvarnel
