// SPDX-License-Identifier: GPL-3.0-or-later
#include "Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>

namespace kvarnel::bench {

namespace {
// Non-finite values print as "null" so that the JSON stays valid; %.4g keeps four significant
// digits, and when it falls back to an exponent, as 12345.6 becomes 1.235e+04, the value is
// printed again as "12345.6".
std::string Format(double v)
{
    if (!std::isfinite(v))
        return "null";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    // %.4g may print 1.235e+04; keep plain decimals for sizes we report.
    if (std::strchr(buf, 'e') != nullptr)
        std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }
} // namespace

// Every figure is kept; in plain mode it is also printed and flushed at once, so lines appear
// while long runs go on.
void Report::Add(const std::string& name, double value, const std::string& unit)
{
    figures_.push_back({name, value, unit});
    if (!json_) {
        std::printf("%s %s %s\n", name.c_str(), Format(value).c_str(), unit.c_str());
        std::fflush(stdout);
    }
}

// Prints nothing in plain mode. In JSON mode a comma comes before every entry but the first; names
// and units are written as they are, without escaping.
void Report::Finish() const
{
    if (!json_)
        return;
    std::printf("{");
    for (std::size_t i = 0; i < figures_.size(); ++i)
        std::printf("%s\n  \"%s\": {\"value\": %s, \"unit\": \"%s\"}", i ? "," : "", figures_[i].name.c_str(),
                    Format(figures_[i].value).c_str(), figures_[i].unit.c_str());
    std::printf("\n}\n");
}

// Sorts its own copy. The rank is ceil(p/100 × n), used as a 1-based index and clamped: n = 200
// and p = 99 give rank 198, index 197; p = 0 gives rank 0, which is read as index 0.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}
// For an even count this is the lower middle value: for n = 4 the rank is 2, the second smallest.
double Median(const std::vector<double>& v) { return Percentile(v, 50); }
double Max(const std::vector<double>& v) { return v.empty() ? std::nan("") : *std::max_element(v.begin(), v.end()); }
double Min(const std::vector<double>& v) { return v.empty() ? std::nan("") : *std::min_element(v.begin(), v.end()); }

double MicrosSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double ToNs(const timespec& t) { return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec); }

double ThreadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

double ThreadCpuSeconds()
{
    rusage u{};
    // RUSAGE_THREAD counts only the calling thread; it is Linux-specific.
    getrusage(RUSAGE_THREAD, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

// ru_maxrss is the peak resident size so far, not the current one.
double PeakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0; // kilobytes on Linux
}

} // namespace kvarnel::bench
