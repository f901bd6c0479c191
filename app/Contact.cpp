// SPDX-License-Identifier: GPL-3.0-or-later
#include "Contact.h"

#include "Printable.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvarnel {

namespace {

/// A few dozen keys fit many times over; anything larger is not ours.
constexpr qsizetype MaxSettingsBytes = 64 * 1024;
/// Characters of a contact line: about three lines of the box.
constexpr qsizetype MaxContactLineLength = 200;

struct SiteValue {
    QString Text;
    QString File; ///< the settings file that holds it
};

struct SiteSettings {
    bool Read = false;
    /// "Section/Key" to the value that counts.
    QHash<QString, SiteValue> Values;
};

SiteSettings& Site()
{
    static SiteSettings site;
    return site;
}

std::string Shown(const QString& path) { return Printable(QFile::encodeName(path).toStdString()); }

/// The bytes of the settings file at `path`; nothing when there is no such
/// file, or when it cannot be taken, and then `why` says why.
std::optional<QByteArray> ReadSettingsFile(const QString& path, std::string& why)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            why = std::strerror(errno);
        return std::nullopt;
    }
    // A FIFO would block the open and a device may do anything when opened,
    // so only a regular file is opened; without blocking, in case it was
    // replaced in between.
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return std::nullopt;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    QByteArray bytes(MaxSettingsBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else {
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                why = std::strerror(errno);
            if (n <= 0)
                break;
            got += n;
        }
        if (why.empty() && got > MaxSettingsBytes)
            why = "larger than 64 KiB";
    }
    ::close(fd);
    if (!why.empty())
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

/// A value in double quotes, as Qt writes one with a comma in it, loses them
/// and its backslash escapes.
QString Unquoted(QStringView value)
{
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
        return value.toString();
    QString text;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == u'\\' && i + 2 < value.size())
            ++i;
        text += value[i];
    }
    return text;
}

/// The keys of an INI file as "Section/Key"; the last of a key given twice
/// counts. Lines that are neither a [Section] nor a key=value, and comments
/// (; or #), are passed over.
QHash<QString, QString> ParseSettings(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QHash<QString, QString> values;
    QString section;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            section = line.sliced(1, line.size() - (line.endsWith(u']') ? 2 : 1)).trimmed().toString();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = line.first(equals).trimmed().toString();
        const bool general = section.isEmpty() || section == u"General";
        values.insert(general ? key : section + u'/' + key, Unquoted(line.sliced(equals + 1).trimmed()));
    }
    return values;
}

const SiteValue* Find(const QString& key)
{
    if (!Site().Read)
        ReadSiteSettings();
    const auto found = Site().Values.constFind(key);
    return found == Site().Values.cend() ? nullptr : &found.value();
}

/// One line as the box shows it: controls and line breaks are spaces (one
/// for a run of them), characters that show nothing or a box are dropped,
/// and a long line is cut with an ellipsis.
QString ShownLine(const QString& value)
{
    std::u32string shown;
    for (const char32_t code : value.toUcs4()) {
        switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            shown += U' ';
            break;
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
            break;
        default:
            shown += code;
        }
    }
    QString line = QString::fromStdU32String(shown).simplified();
    if (const std::u32string kept = line.toStdU32String();
        kept.size() > static_cast<std::size_t>(MaxContactLineLength)) {
        line = QString::fromStdU32String(kept.substr(0, MaxContactLineLength - 1)).trimmed() + QChar(0x2026);
    }
    return line;
}

void Refused(const SiteValue& value, const QString& key, const std::string& why)
{
    std::fprintf(stderr, "kvarnel: %s: %s ignored: %s\n", Shown(value.File).c_str(), qUtf8Printable(key), why.c_str());
}

} // namespace

QStringList SiteSettingsFiles()
{
    QStringList files;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << folder + QStringLiteral("/Kvarnel/kvarnel.conf");
    files.removeDuplicates();
    return files;
}

void ReadSiteSettings()
{
    SiteSettings site;
    site.Read = true;
    for (const QString& path : SiteSettingsFiles()) {
        std::string why;
        const std::optional<QByteArray> bytes = ReadSettingsFile(path, why);
        if (!why.empty())
            std::fprintf(stderr, "kvarnel: %s ignored: %s\n", Shown(path).c_str(), why.c_str());
        if (!bytes)
            continue;
        const QHash<QString, QString> values = ParseSettings(*bytes);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!site.Values.contains(it.key()))
                site.Values.insert(it.key(), SiteValue{it.value(), path});
        }
    }
    Site() = std::move(site);
}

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
    QStringList text;
    for (const Line& line : lines) {
        const SiteValue* value = Find(QString::fromLatin1(line.Key));
        const QString shown = value != nullptr ? ShownLine(value->Text) : QString();
        text << (shown.isEmpty() ? QCoreApplication::translate("Contact", line.Placeholder) : shown);
    }
    return text;
}

QString ContactText() { return (QStringList{ContactHeading()} + ContactLines()).join(QLatin1Char('\r')); }

StandSettings LabStartSettings()
{
    StandSettings s = StartSettings();
    const QString liquidKey = QStringLiteral("Laboratory/Liquid");
    if (const SiteValue* value = Find(liquidKey)) {
        const QString key = value->Text.trimmed().toLower();
        if (const LiquidData* liquid = FindLiquid(key.toStdString()))
            SelectLiquid(s, liquid->id);
        else
            Refused(*value, liquidKey, "water, oil or glycerin");
    }
    // Each number over what the lines above gave; one the stand cannot take
    // is left out.
    auto number = [&s](const char* name, bool whole, void (*set)(StandSettings&, double)) {
        const QString key = QString::fromLatin1(name);
        const SiteValue* value = Find(key);
        if (value == nullptr)
            return;
        bool ok = false;
        const double read = value->Text.trimmed().toDouble(&ok);
        if (!ok || std::abs(read) > 1e6 || (whole && read != std::trunc(read))) {
            Refused(*value, key, whole ? "not a whole number" : "not a number");
            return;
        }
        StandSettings t = s;
        set(t, read);
        if (const std::string why = CheckSettings(t); !why.empty()) {
            Refused(*value, key, why);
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
