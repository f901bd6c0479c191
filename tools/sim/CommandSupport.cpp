// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandSupport.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {
// The default pass length is PassPauseMs, and the upper bound is utc::MsPerDay, so a single pass
// never moves the simulated time of day by more than the clock wraps at.
constexpr std::uint64_t DefaultPassMs = PassPauseMs;
constexpr std::uint64_t MaxPassMs = static_cast<std::uint64_t>(utc::MsPerDay);
} // namespace

QString ZoneInText(int zone)
{
    QString name = QString::fromUtf8(ZoneNames(zone).englishName);
    // Only the first character is lowered, so a name like "Hopper I" reads "hopper I" and the
    // numeral stays upper case.
    name[0] = name[0].toLower();
    return name;
}

// The initializer lists four names, so a ZoneCount below four does not compile and a larger one
// leaves the rest empty.
const QString ZoneShort[ZoneCount] = {u"I"_s, u"II"_s, u"III"_s, u"outlet"_s};

const QCommandLineOption& JsonOption()
{
    static const QCommandLineOption option(u"json"_s, u"Write JSON instead of a table."_s);
    return option;
}

const QCommandLineOption& StartOption()
{
    static const QCommandLineOption option(
        u"start"_s,
        u"UTC time of day HH:MM:SS.mmm of the run's opening pair (default: the current UTC time). The particle "
        u"added at the end of pass i is made at start + i × pass-ms, wrapping at 24:00."_s,
        u"HH:MM:SS.mmm"_s);
    return option;
}

const QCommandLineOption& PassMsOption()
{
    static const QCommandLineOption option(
        u"pass-ms"_s, u"Simulated milliseconds per pass, 0..%1 (default %2)."_s.arg(MaxPassMs).arg(DefaultPassMs),
        u"N"_s);
    return option;
}

const QCommandLineOption& DrainOption()
{
    static const QCommandLineOption option(
        u"drain"_s,
        u"After the last particle is fed, go on with the same passes but without feeding until every particle has "
        u"been caught or has left by the outlet, as a laboratory run does: nothing is left in flight. The drain "
        u"makes at most as many passes as the run fed, which no setting reaches."_s);
    return option;
}

std::uint64_t NumberOption(const QCommandLineParser& p, const QCommandLineOption& option, std::uint64_t low,
                           std::uint64_t high, std::uint64_t fallback)
{
    if (!p.isSet(option))
        return fallback;
    const QString text = p.value(option);
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(u"[0-9]+"_s));
    // The anchored digit pattern rejects signs, blanks and empty text before toULongLong sees
    // them, so "-1" and " 5" both fail here.
    bool ok = digits.match(text).hasMatch();
    // toULongLong clears ok when the digits overflow 64 bits. For example, "--runs 0" parses but
    // fails the low bound of 1.
    const std::uint64_t n = ok ? text.toULongLong(&ok) : 0;
    if (!ok || n < low || n > high)
        throw BadInput{u"invalid value '%1' for --%2: expected a whole number from %3 to %4"_s
                           .arg(text, option.names().constLast())
                           .arg(low)
                           .arg(high)};
    return n;
}

std::uint64_t RequiredNumber(const QCommandLineParser& p, const QCommandLineOption& option, std::uint64_t low,
                             std::uint64_t high)
{
    if (!p.isSet(option))
        throw BadInput{u"missing option --%1"_s.arg(option.names().constLast())};
    // The fallback of 0 is never returned, because the option is known to be set here.
    return NumberOption(p, option, low, high, 0);
}

std::int64_t StartOf(const QCommandLineParser& p)
{
    // Without --start the result depends on the wall clock, so two runs give different particles.
    if (!p.isSet(StartOption()))
        return utc::MsOfDay(RealUtcTimeOfDay());
    const QString text = p.value(StartOption());
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(u"([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{3})"_s));
    const auto m = form.match(text);
    if (m.hasMatch()) {
        const TimeOfDay t{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
        // Each field has exactly two or three digits, so any millisecond value from 000 to 999 is
        // valid. Only the hour, minute and second need range checks, and 24:00:00.000 is refused.
        if (t.Hour < 24 && t.Minute < 60 && t.Second < 60)
            return utc::MsOfDay(t);
    }
    throw BadInput{
        u"invalid time '%1' for --start: expected HH:MM:SS.mmm from 00:00:00.000 to 23:59:59.999"_s.arg(text)};
}

std::uint64_t PassMsOf(const QCommandLineParser& p)
{
    return NumberOption(p, PassMsOption(), 0, MaxPassMs, DefaultPassMs);
}

QString FormatTime(std::int64_t msOfDay)
{
    const TimeOfDay t = utc::TimeOfDayFromMs(msOfDay);
    // Each field is zero-padded to a fixed width, so hour 1, minute 2, second 3, millisecond 4
    // prints as "01:02:03.004".
    return u"%1:%2:%3.%4"_s.arg(t.Hour, 2, 10, QChar(u'0'))
        .arg(t.Minute, 2, 10, QChar(u'0'))
        .arg(t.Second, 2, 10, QChar(u'0'))
        .arg(t.Millisecond, 3, 10, QChar(u'0'));
}

// Widening 0.1f directly gives 0.100000001490116…, but passing it through 9-digit text gives
// 0.100000001, which rounds to the same float and prints shorter.
double FloatForJson(float f) { return QString::number(static_cast<double>(f), 'g', 9).toDouble(); }

QString JsonText(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + u'\n';
}

QString Wrap(const QString& text, qsizetype width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            // The non-empty check stops an empty line being pushed before a word wider than
            // `width`. Such a word sits alone on an over-long line and is never split.
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines << line;
                line.clear();
            }
            // With width 10, "aaa bbb ccc" builds "aaa bbb" (7 characters), then breaks because
            // 7+1+3 is 11. Runs of spaces collapse because empty parts are skipped.
            line += (line.isEmpty() ? QString() : u" "_s) + word;
        }
        // An empty paragraph still adds an empty line, so blank lines survive.
        lines << line;
    }
    return lines.join(u'\n');
}

QString TableLine(const QList<Column>& columns, const QStringList& cells)
{
    QString line;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i)
            line += u"  "_s;
        const Column& c = columns[i];
        // `cells` must hold at least one entry per column. Justification pads but never truncates,
        // so an over-wide cell shifts the later columns.
        line += c.Left ? cells[i].leftJustified(c.Width) : cells[i].rightJustified(c.Width);
    }
    // Trimming removes the padding of a left-justified or empty last cell. Widths 3 (right) and 5
    // (left) with cells "7" and "ab" give "  7  ab".
    while (line.endsWith(u' '))
        line.chop(1);
    return line + u'\n';
}

QString TableHeader(const QList<Column>& columns)
{
    QStringList headers;
    for (const auto& c : columns)
        headers << c.Header;
    // Headers go through the same padding, so they line up with the rows.
    return TableLine(columns, headers);
}

} // namespace kvarnel::sim
