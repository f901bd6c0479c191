// SPDX-License-Identifier: GPL-3.0-or-later
#include "Journal.h"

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

const char* const ZoneNames[ZoneCount] = {"Бункер I", "Бункер II", "Бункер III", "Выход"};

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
    r.ClassCount = std::min(SizeClassCount(), JournalClasses);
    unsigned caught = 0;
    for (int zone = 1; zone <= ZoneCount; ++zone) {
        JournalZone& z = r.Zones[zone - 1];
        z.MassMg = CaughtMassMg(zone);
        for (int c = 0; c < SizeClasses; ++c)
            z.Caught += SizeHistogram[zone][c];
        caught += z.Caught;
        for (unsigned c = 0; c < JournalClasses; ++c)
            z.Classes[c] = SizeHistogram[zone][c];
    }
    r.InFlight = made > caught ? made - caught : 0;
    return r;
}

std::string JournalHeader()
{
    std::string line = Text("Дата и время") + ',' + Text("Жидкость") + ',' + Text("ρ жидкости, кг/м³") + ',' +
                       Text("μ, Па·с") + ',' + Text("ρ частиц, кг/м³") + ',' + Text("f, Гц") + ',' + Text("Q, л/ч") +
                       ',' + Text("Наибольший диаметр, мм") + ',' + Text("Проходов") + ',' +
                       Text("Остановлен (1 — да)") + ',' + Text(FlowModelCaption) + ',' + Text(DragLawCaption) + ',' +
                       Text("Частиц, шт.") + ',' + Text("В полёте, шт.");
    for (const char* zone : ZoneNames) {
        const std::string name = zone;
        line += ',' + Text(name + ": частиц, шт.") + ',' + Text(name + ": масса, мг");
        for (unsigned c = 0; c < JournalClasses; ++c)
            line += ',' + Text(name + ": d " + SizeClassMicrometres(c) + " мкм, шт.");
    }
    return line + "\r\n";
}

std::string JournalRow(const JournalRecord& r)
{
    const StandSettings& s = r.Settings;
    const LiquidData& liquid = LiquidInfo(s.liquid);
    std::string line = Text(r.When) + ',' + Text(liquid.russianName) + ',' + Number(liquid.density) + ',' +
                       Number(liquid.viscosity) + ',' + Number(s.particleDensity) + ',' + Number(s.pumpFrequency) +
                       ',' + Number(FlowReadingLitresPerHour(s.pumpFrequency)) + ',' +
                       Fixed(MaxDiameterMm(s.sizeRange), 2) + ',' + Number(r.Passes) + ',' + (r.Stopped ? "1" : "0") +
                       ',' + Text(FlowModelNames(s.flow).russianName) + ',' + Text(DragLawNames(s.drag).russianName) +
                       ',' + Number(r.Made) + ',' + Number(r.InFlight);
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
    const std::string text = (st.st_size == 0 ? JournalHeader() : std::string()) + JournalRow(record);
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
