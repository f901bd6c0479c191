// SPDX-License-Identifier: GPL-3.0-or-later
#include "Wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>

namespace kvarnel::testing {

bool WaitFor(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(std::max(ms, 0)); // a negative one would mean forever
    // Sleeps in the event loop rather than spinning it: tests and builds run
    // beside one another on few cores. A condition that another thread makes
    // true posts no event, so a short tick wakes the loop to look again.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

void DispatchEventsFor(int ms)
{
    WaitFor([] { return false; }, ms);
}

} // namespace kvarnel::testing
