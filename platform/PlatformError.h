// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <stdexcept>

namespace kvarnel::platform {

/// Raised by the platform's services; `what()` is the text for the error box.
class EPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kvarnel::platform
