// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace kvarnel::platform {

using namespace Qt::StringLiterals;

namespace {

constexpr std::array<TypefaceFiles, 4> Typefaces{{
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
     "DejaVu Sans", "fonts-dejavu-core"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
     "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", "Liberation Sans", "fonts-liberation2"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
     "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf", "Liberation Serif", "fonts-liberation2"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
     "DejaVu Sans Mono", "fonts-dejavu-core"},
}};

quint16 Read16(const QByteArray& data, qsizetype at)
{
    return static_cast<quint16>((static_cast<quint8>(data[at]) << 8) | static_cast<quint8>(data[at + 1]));
}

quint32 Read32(const QByteArray& data, qsizetype at)
{
    return (static_cast<quint32>(Read16(data, at)) << 16) | Read16(data, at + 2);
}

void Append16(QByteArray& data, quint16 value)
{
    data.append(static_cast<char>(value >> 8));
    data.append(static_cast<char>(value & 0xFF));
}

void Write32(QByteArray& data, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

void PadToFour(QByteArray& data) { data.append((4 - data.size() % 4) % 4, '\0'); }

/// The sfnt font `font` with its family names (name IDs 1, 16 and 21)
/// replaced by `family`. The new name table is appended and every other
/// table stays as it was, so the glyphs and their hinting are the file's.
/// Empty when `font` is not a single sfnt font with a format 0 name table.
QByteArray WithFamilyName(const QByteArray& font, const QString& family)
{
    constexpr qsizetype DirectoryStart = 12, TableRecord = 16, NameRecord = 12, NameHeader = 6;
    if (font.size() < DirectoryStart)
        return {};
    const quint32 version = Read32(font, 0);
    if (version != 0x00010000 && version != 0x4F54544F && version != 0x74727565) // 1.0, 'OTTO', 'true'
        return {};
    const qsizetype tables = Read16(font, 4);
    if (DirectoryStart + tables * TableRecord > font.size())
        return {};
    qsizetype record = -1;
    for (qsizetype i = 0; i < tables && record < 0; ++i)
        if (font.mid(DirectoryStart + i * TableRecord, 4) == "name")
            record = DirectoryStart + i * TableRecord;
    if (record < 0)
        return {};
    const quint32 offset = Read32(font, record + 8), length = Read32(font, record + 12);
    if (offset > font.size() || length > font.size() - offset || length < NameHeader)
        return {};
    const QByteArray names = font.mid(offset, length);
    const qsizetype count = Read16(names, 2), storage = Read16(names, 4);
    if (Read16(names, 0) != 0 || NameHeader + count * NameRecord > names.size() || storage > names.size())
        return {};

    struct Name {
        quint16 Platform, Encoding, Language, Id, Length, Offset;
    };
    std::vector<Name> kept;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype at = NameHeader + i * NameRecord;
        const Name n{Read16(names, at),     Read16(names, at + 2), Read16(names, at + 4),
                     Read16(names, at + 6), Read16(names, at + 8), Read16(names, at + 10)};
        if (n.Id != 1 && n.Id != 16 && n.Id != 21)
            kept.push_back(n);
    }
    // The old strings stay where they were, so the kept records still point at theirs.
    QByteArray strings = names.mid(storage);
    QByteArray encoded; // UTF-16BE, as the Windows platform's names are
    for (const QChar c : family)
        Append16(encoded, c.unicode());
    if (strings.size() + encoded.size() > 0xFFFF)
        return {};
    kept.push_back({3, 1, 0x409, 1, static_cast<quint16>(encoded.size()), static_cast<quint16>(strings.size())});
    strings += encoded;
    std::sort(kept.begin(), kept.end(), [](const Name& a, const Name& b) {
        return std::tie(a.Platform, a.Encoding, a.Language, a.Id) < std::tie(b.Platform, b.Encoding, b.Language, b.Id);
    });

    QByteArray table;
    Append16(table, 0);
    Append16(table, static_cast<quint16>(kept.size()));
    Append16(table, static_cast<quint16>(NameHeader + kept.size() * NameRecord));
    for (const Name& n : kept)
        for (const quint16 v : {n.Platform, n.Encoding, n.Language, n.Id, n.Length, n.Offset})
            Append16(table, v);
    table += strings;
    const qsizetype tableLength = table.size();
    PadToFour(table);
    quint32 checksum = 0;
    for (qsizetype at = 0; at < table.size(); at += 4)
        checksum += Read32(table, at);

    QByteArray renamed = font;
    PadToFour(renamed);
    Write32(renamed, record + 4, checksum);
    Write32(renamed, record + 8, static_cast<quint32>(renamed.size()));
    Write32(renamed, record + 12, static_cast<quint32>(tableLength));
    renamed += table;
    return renamed;
}

// Qt 6.4 files the fonts fontconfig lists by family, foundry and style name.
// Of two files that agree on all three (fonts-liberation 1.07 and
// fonts-liberation2 do), the one listed last takes the place, and fontconfig
// lists in the order of its hash table; of two foundries, the first listed
// wins. An application font under the same family name only joins that
// contest, so the files are added under family names of their own.
/// The family name the typeface's files are added under.
QString OwnFamily(Typeface face) { return u"Kvarnel "_s + QLatin1StringView(FilesOf(face).Family); }

struct Loading {
    std::optional<QString> Problem; // empty once the files are in the font database
    bool Told = false;
};

/// Adds the typeface's files to the font database under its own family name
/// on the first call; says which file could not be added, else nothing.
QString Load(Typeface face, bool tell)
{
    static std::mutex mutex;
    static std::array<Loading, Typefaces.size()> loading;
    const std::lock_guard lock(mutex);
    Loading& state = loading[static_cast<std::size_t>(face)];
    const TypefaceFiles files = FilesOf(face);
    if (!state.Problem) {
        state.Problem = QString();
        for (const char* path : {files.Regular, files.Bold}) {
            if (!AddFontFileAs(QString::fromUtf8(path), OwnFamily(face))) {
                state.Problem = u"cannot load the font file %1 (package %2)"_s.arg(QString::fromUtf8(path),
                                                                                   QLatin1StringView(files.Package));
                break;
            }
        }
    }
    if (tell && !state.Problem->isEmpty() && !state.Told) {
        std::fprintf(stderr, "kvarnel: %s; the installed \"%s\" is used\n", qUtf8Printable(*state.Problem),
                     files.Family);
        state.Told = true;
    }
    return *state.Problem;
}

} // namespace

TypefaceFiles FilesOf(Typeface face) { return Typefaces.at(static_cast<std::size_t>(face)); }

QFont TypefaceFont(Typeface face, int pixels, bool bold)
{
    const QString family = QLatin1StringView(FilesOf(face).Family);
    QFont f;
    // The family name stays second: it draws a character the files lack, as it would without them.
    f.setFamilies(Load(face, true).isEmpty() ? QStringList{OwnFamily(face), family} : QStringList{family});
    f.setPixelSize(pixels);
    if (bold)
        f.setBold(true);
    return f;
}

QFont WindowTextFont()
{
    // The designed face, MS Sans Serif, is not free. Liberation Sans is as
    // narrow: the push buttons were sized for its captions ("На выходе" in 61
    // pixels), and the usual stand-in sans face is a tenth wider than they are.
    return TypefaceFont(Typeface::SansCondensed, 11);
}

QFont BoxTextFont() { return TypefaceFont(Typeface::Sans, 12); }

QString LoadTypefaces()
{
    for (std::size_t face = 0; face < Typefaces.size(); ++face)
        if (const QString problem = Load(static_cast<Typeface>(face), false); !problem.isEmpty())
            return problem;
    return {};
}

bool AddFontFileAs(const QString& path, const QString& family)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray renamed = WithFamilyName(file.readAll(), family);
    if (renamed.isEmpty())
        return false;
    const int id = QFontDatabase::addApplicationFontFromData(renamed);
    if (id < 0)
        return false;
    if (QFontDatabase::applicationFontFamilies(id) != QStringList{family}) {
        QFontDatabase::removeApplicationFont(id);
        return false;
    }
    return true;
}

} // namespace kvarnel::platform
