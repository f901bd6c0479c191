// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which sanitizer a test is built under, for the few tests that such a
// build cannot run as it stands.

namespace kvarnel::test {

// GCC and clang say so differently.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool UnderThreadSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool UnderThreadSanitizer = __has_feature(thread_sanitizer);
#else
inline constexpr bool UnderThreadSanitizer = false;
#endif

} // namespace kvarnel::test
