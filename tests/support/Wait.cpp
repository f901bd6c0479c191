// SPDX-License-Identifier: GPL-3.0-or-later
#include "Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kvarnel::testing {

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void DispatchEventsFor(int ms)
{
    WaitFor([] { return false; }, ms);
}

} // namespace kvarnel::testing
