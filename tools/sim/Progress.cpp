// SPDX-License-Identifier: GPL-3.0-or-later
#include "Progress.h"

#include "OutputFile.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kvarnel::sim {

namespace {
constexpr auto DefaultShowAfter = std::chrono::milliseconds(1000);
constexpr auto Redraw = std::chrono::milliseconds(250);
constexpr char WipeLine[] = "\r\033[K";

void ToStderr(const QByteArray& bytes)
{
    // Progress is a courtesy: a terminal that cannot take it loses nothing.
    (void)WriteAll(STDERR_FILENO, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
// A test cannot wait a second on every machine for the line to appear, nor
// know how many runs last that long; it sets the delay through the
// environment instead.
std::chrono::milliseconds ShowAfterFromEnvironment()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("KVARNEL_SIM_PROGRESS_AFTER_MS", &ok);
    return ok && ms >= 0 ? std::chrono::milliseconds(ms) : DefaultShowAfter;
}
} // namespace

QString TimeLeftText(double seconds)
{
    const auto s = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
    if (s < 60)
        return u"about %1 s left"_s.arg(s);
    return u"about %1 min %2 s left"_s.arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

Progress::Progress(QString unit, std::uint64_t total)
    : unit_(std::move(unit)),
      total_(total),
      enabled_(isatty(STDERR_FILENO) == 1),
      showAfter_(ShowAfterFromEnvironment())
{
}

Progress::~Progress()
{
    if (shown_)
        ToStderr(QByteArray(WipeLine));
}

void Progress::Update(std::uint64_t done)
{
    if (!enabled_ || done == 0)
        return;
    const auto now = Clock::now();
    if (now - start_ < showAfter_ || now - lastDrawn_ < Redraw)
        return;
    lastDrawn_ = now;
    shown_ = true;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double left = elapsed * static_cast<double>(total_ - std::min(done, total_)) / static_cast<double>(done);
    const QString line = u"kvarnel-sim: %1/%2 %3, %4"_s.arg(done).arg(total_).arg(unit_, TimeLeftText(left));
    ToStderr(WipeLine + line.toUtf8());
}

} // namespace kvarnel::sim
