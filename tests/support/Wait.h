// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>

namespace kvarnel::testing {

/// Dispatches events until `done` holds or `ms` pass; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int ms = 5000);

/// Dispatches events for `ms`, for checks that something does not happen.
void DispatchEventsFor(int ms);

} // namespace kvarnel::testing
