// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mutex, wait and pause services in the shape the rendering and the run
// rely on. A mutex handle is opaque; the null handle is a valid argument
// that makes every call fail at once.
#include <cstdint>

namespace kvarnel::platform {

struct MutexObject;
using HANDLE = MutexObject*;

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0x00000000u;
inline constexpr std::uint32_t WAIT_ABANDONED = 0x00000080u;
inline constexpr std::uint32_t WAIT_TIMEOUT = 0x00000102u;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFFu;

/// An unnamed mutex; its owner may take it again (it is recursive).
/// Only (nullptr, false, nullptr) is supported; returns nullptr on failure.
HANDLE CreateMutexA(void* securityAttributes, bool initialOwner, const char* name);

/// WAIT_OBJECT_0 when the caller now owns it; WAIT_ABANDONED when the
/// previous owner thread ended without releasing it (the caller owns it and
/// it stays usable); WAIT_TIMEOUT; WAIT_FAILED for the null handle.
std::uint32_t WaitForSingleObject(HANDLE h, std::uint32_t milliseconds);

/// False when the caller does not own it or h is null.
bool ReleaseMutex(HANDLE h);

/// Destroys the mutex; false for the null handle.
bool CloseHandle(HANDLE h);

/// Suspends the calling thread for at least `milliseconds`.
void Sleep(std::uint32_t milliseconds);

/// Lowers the calling thread's timer slack to the minimum, so that short
/// pauses overshoot as little as the kernel allows.
void MinimiseTimerSlack();

} // namespace kvarnel::platform
