// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Progress of a long job on stderr, when stderr is a terminal: one line,
// redrawn in place, that appears once the job has taken about a second and
// is wiped when it ends, so that only the job's own output stays.
// KVARNEL_SIM_PROGRESS_AFTER_MS sets that delay (for tests).
#include <QString>

#include <chrono>
#include <cstdint>

namespace kvarnel::sim {

class Progress {
public:
    /// `unit` names what is counted, in the plural ("runs").
    Progress(QString unit, std::uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Update(std::uint64_t done);

private:
    using Clock = std::chrono::steady_clock;
    QString unit_;
    std::uint64_t total_;
    bool enabled_;
    std::chrono::milliseconds showAfter_;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDrawn_{};
};

/// "about 1 min 05 s left" and the like, for the seconds still to go.
QString TimeLeftText(double seconds);

} // namespace kvarnel::sim
