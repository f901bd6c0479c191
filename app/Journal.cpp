// SPDX-License-Identifier: GPL-3.0-or-later
#include "Journal.h"

#include "SettlingLaw.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <type_traits>
#include <version>

#include <fcntl.h>
#include <sys/file.h>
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

#if defined(__cpp_lib_to_chars)
constexpr bool FloatingToChars = true;
#else
constexpr bool FloatingToChars = false;
#endif

template <class T> std::string Number(T value)
{
    char buffer[32];
    if constexpr (std::is_floating_point_v<T> && !FloatingToChars) {
        // A standard library without floating-point to_chars (emscripten's,
        // which makes the browser's rows): the fewest significant digits
        // that read back as the value, which for the journal's values (a
        // viscosity) is what to_chars writes.
        for (int precision = 1; precision <= 17; ++precision) {
            std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
            if (static_cast<T>(std::strtod(buffer, nullptr)) == value)
                break;
        }
        return buffer;
    } else {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    }
}

std::string Fixed(double value, int decimals)
{
    char buffer[32];
#if defined(__cpp_lib_to_chars)
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
#else
    // printf rounds the exact binary value as to_chars does.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
#endif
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

int OpenJournal(const std::string& path, bool& created)
{
    // Not blocking: a named pipe with no reader would otherwise hang the
    // window until someone reads it.
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags | O_EXCL, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::open(path.c_str(), flags, 0666);
    return fd;
}

namespace {

/// Whether the open journal, as `journal` found it, ends in a line break;
/// one that cannot be read is taken to.
bool EndsInLineBreak(const std::string& path, const struct stat& journal)
{
    if (journal.st_size == 0)
        return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return true;
    struct stat st {};
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_dev == journal.st_dev && st.st_ino == journal.st_ino &&
        ::pread(fd, &last, 1, journal.st_size - 1) != 1)
        last = '\n';
    ::close(fd);
    return last == '\n';
}

/// Waits for the exclusive lock on the open journal until `deadline`,
/// without ever blocking. False with errno set when it is not had.
bool Lock(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

/// Whether `path` still names the open file: a stand that held the lock may
/// have removed a journal it made, or the user may have moved it away.
bool StillNamed(const std::string& path, const struct stat& open)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == open.st_dev && st.st_ino == open.st_ino;
}

} // namespace

std::string AppendToJournal(const std::string& path, const JournalRecord& record)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(JournalLockWaitMs);
    for (;;) {
        bool created = false;
        const int fd = OpenJournal(path, created);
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
        if (!Lock(fd, deadline)) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return "another program has kept it locked for " + Number(JournalLockWaitMs / 1000) + " s";
            return Reason(error);
        }
        // Under the lock the file is this stand's alone: its size now is
        // where this row begins.
        if (!StillNamed(path, st) || ::fstat(fd, &st) != 0) {
            ::close(fd);
            if (std::chrono::steady_clock::now() >= deadline)
                return "it was replaced again and again while waiting for it";
            continue;
        }
        std::string text = st.st_size == 0             ? JournalHeader(record.English)
                           : EndsInLineBreak(path, st) ? std::string()
                                                       : std::string("\r\n");
        text += JournalRow(record);
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : EIO;
                // Half a row would spoil the table for the spreadsheet; a
                // journal this append made and could not begin is not left
                // empty.
                if (done > 0)
                    static_cast<void>(::ftruncate(fd, st.st_size) == 0);
                if (created && st.st_size == 0)
                    ::unlink(path.c_str());
                ::close(fd);
                return Reason(error);
            }
            done += static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0)
            return Reason(errno);
        return {};
    }
}

} // namespace kvarnel
