// SPDX-License-Identifier: GPL-3.0-or-later
#include "Journal.h"

#include "SettlingLaw.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvarnel {

namespace {

/// The journal's words in either language: a journal is read by whoever
/// runs the class, in the language the stand speaks.
struct Words {
    const char* Columns[16];
    const char* Caught;
    const char* Mass;
    const char* ClassPrefix; ///< before a size class's diameter
    const char* ClassSuffix; ///< after it
    const char* Flows[2];    ///< the stand's stream, the ideal chamber
    const char* Drags[2];    ///< the stand's law, the standard curve
};

// The Russian names of the flow and the drag law are the stand's own, kept
// with the settings; so are the zones' and the liquids' names in both
// languages.
const Words Russian{{"Дата и время", "Жидкость", "ρ жидкости, кг/м³", "μ, Па·с", "ρ частиц, кг/м³", "f, Гц", "Q, л/ч",
                     "Наибольший диаметр, мм", "Проходов", "Остановлен (1 — да)", FlowModelCaption, DragLawCaption,
                     "Частиц, шт.", "В полёте, шт.", "Проходов при опорожнении", "Частиц нулевого диаметра, шт."},
                    "частиц, шт.",
                    "масса, мг",
                    "d ",
                    " мкм, шт.",
                    {FlowModelNames(FlowModel::Stand).russianName, FlowModelNames(FlowModel::Ideal).russianName},
                    {DragLawNames(DragLaw::Stand).russianName, DragLawNames(DragLaw::Standard).russianName}};
const Words English{{"Date and time", "Liquid", "Liquid ρ, kg/m³", "μ, Pa·s", "Particle ρ, kg/m³", "f, Hz", "Q, l/h",
                     "Largest diameter, mm", "Passes", "Stopped (1: yes)", "Flow", "Drag", "Particles, count",
                     "In flight, count", "Draining passes", "Zero-diameter particles, count"},
                    "particles, count",
                    "mass, mg",
                    "d ",
                    " µm, count",
                    {"stand", "ideal"},
                    {"stand", "standard"}};

const Words& WordsOf(bool english) { return english ? English : Russian; }

/// A zone's or a liquid's name in the journal's language.
template <class Names> const char* NameIn(const Names& names, bool english)
{
    return english ? names.englishName : names.russianName;
}

/// A text field, always quoted, with its quotes doubled.
std::string Text(std::string_view text)
{
    std::string field = "\"";
    for (char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    field += '"';
    return field;
}

template <class T> std::string Number(T value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Fixed(double value, int decimals)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string Reason(int error) { return std::strerror(error); }

} // namespace

JournalRecord RecordOfRun(std::string when, unsigned passes, bool stopped, unsigned made)
{
    JournalRecord r;
    r.When = std::move(when);
    r.Settings = CurrentSettings();
    r.Passes = passes;
    r.Stopped = stopped;
    r.Made = made;
    r.ClassCount = std::min<unsigned>(SizeRange > 0 ? SizeRange - 1u : 0u, JournalClasses);
    r.ZeroDiameterMade = SizeMade[0];
    unsigned caught = 0;
    for (int zone = 1; zone <= ZoneCount; ++zone) {
        JournalZone& z = r.Zones[zone - 1];
        z.MassMg = CaughtMassMg(zone);
        for (int size = 0; size < SizeSlots; ++size)
            z.Caught += SizeCaught[zone][size];
        caught += z.Caught;
        for (unsigned c = 0; c < JournalClasses; ++c)
            z.Classes[c] = SizeCaught[zone][c + 1];
    }
    r.InFlight = made > caught ? made - caught : 0;
    return r;
}

std::string JournalHeader(bool english)
{
    const Words& words = WordsOf(english);
    std::string line;
    for (const char* column : words.Columns) {
        if (!line.empty())
            line += ',';
        line += Text(column);
    }
    for (int zone = 1; zone <= ZoneCount; ++zone) {
        const std::string name = NameIn(ZoneNames(zone), english);
        line += ',' + Text(name + ": " + words.Caught) + ',' + Text(name + ": " + words.Mass);
        for (unsigned c = 0; c < JournalClasses; ++c)
            line += ',' + Text(name + ": " + words.ClassPrefix + Number((c + 1) * DiameterMicrometresPerSizePixel) +
                               words.ClassSuffix);
    }
    return line + "\r\n";
}

std::string JournalRow(const JournalRecord& r)
{
    const StandSettings& s = r.Settings;
    const LiquidData& liquid = LiquidInfo(s.liquid);
    std::string line = Text(r.When) + ',' + Text(NameIn(liquid, r.English)) + ',' + Number(liquid.density) + ',' +
                       Number(liquid.viscosity) + ',' + Number(s.particleDensity) + ',' + Number(s.pumpFrequency) +
                       ',' + Number(FlowReadingLitresPerHour(s.pumpFrequency)) + ',' +
                       Fixed(MaxDiameterMm(s.sizeRange), 2) + ',' + Number(r.Passes) + ',' + (r.Stopped ? "1" : "0") +
                       ',' + Text(WordsOf(r.English).Flows[s.flow == FlowModel::Ideal ? 1 : 0]) + ',' +
                       Text(WordsOf(r.English).Drags[s.drag == DragLaw::Standard ? 1 : 0]) + ',' + Number(r.Made) +
                       ',' + Number(r.InFlight) + ',' + Number(r.DrainPasses) + ',' + Number(r.ZeroDiameterMade);
    for (const JournalZone& z : r.Zones) {
        line += ',' + Number(z.Caught) + ',' + Fixed(z.MassMg, 3);
        for (unsigned c = 0; c < JournalClasses; ++c) {
            line += ',';
            if (c < r.ClassCount)
                line += Number(z.Classes[c]);
        }
    }
    return line + "\r\n";
}

std::string CheckJournalHeader(const std::string& path, bool english)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? std::string() : Reason(errno);
    const std::string header = JournalHeader(english);
    std::string start(header.size(), '\0');
    std::size_t got = 0;
    while (got < start.size()) {
        const ssize_t n = ::read(fd, start.data() + got, start.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got == 0 || start == header)
        return {};
    return english ? "its columns are not those this version writes in English; name a new file"
                   : "its columns are not those this version writes in Russian; name a new file";
}

std::string AppendToJournal(const std::string& path, const JournalRecord& record)
{
    // Not blocking: a named pipe with no reader would otherwise hang the
    // window until someone reads it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0)
        return Reason(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return Reason(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return "not a regular file";
    }
    const std::string text = (st.st_size == 0 ? JournalHeader(record.English) : std::string()) + JournalRow(record);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // Half a row would spoil the table for the spreadsheet.
            if (done > 0)
                static_cast<void>(::ftruncate(fd, st.st_size) == 0);
            ::close(fd);
            return Reason(error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return Reason(errno);
    return {};
}

} // namespace kvarnel
