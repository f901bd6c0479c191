#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace kvarnel::testing {

/// Dispatches events until `done` holds or `ms` pass; returns `done()`.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace kvarnel::testing
