// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A single aligned field read by one thread while another writes it.
// Each access is one relaxed atomic load or store: the value is always
// written whole, no ordering with other data is implied, and on x86 the
// cost is that of a plain move.
#include <atomic>

namespace kvarnel {

template <class T> class Shared {
public:
    constexpr Shared(T v = T{}) noexcept : value_(v) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    operator T() const noexcept { return value_.load(std::memory_order_relaxed); }
    Shared& operator=(T v) noexcept
    {
        value_.store(v, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value_;
};

} // namespace kvarnel
