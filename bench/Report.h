// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bench's figures and the statistics and clocks they are made from.
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace kvarnel::bench {

using Clock = std::chrono::steady_clock;

/// Prints every figure as one line "name value unit" as it comes, or, in
/// JSON mode, all of them as one object at the end.
class Report {
public:
    void Add(const std::string& name, double value, const std::string& unit);
    void SetJson(bool json) { json_ = json; }
    void Finish() const;

private:
    struct Figure {
        std::string name;
        double value;
        std::string unit;
    };
    std::vector<Figure> figures_;
    bool json_ = false;
};

/// Nearest-rank percentile of an unsorted sample; NaN when it is empty.
double Percentile(std::vector<double> v, double p);
double Median(const std::vector<double>& v);
double Max(const std::vector<double>& v);
double Min(const std::vector<double>& v);

double MicrosSince(Clock::time_point t0);
double ToNs(const timespec& t);
/// CPU time of the calling thread, µs.
double ThreadCpuMicros();
/// CPU seconds of the whole process, user and system.
double CpuSeconds();
/// CPU seconds of the calling thread alone.
double ThreadCpuSeconds();
double PeakRssMb();

} // namespace kvarnel::bench
