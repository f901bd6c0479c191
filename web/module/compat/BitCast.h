// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// emscripten 3.1.6's C++ library predates std::bit_cast, which the model's
// tests use to compare floats to the bit. Its compiler has the builtin the
// standard function is made of, so the tests get it from here, included
// ahead of every test source, only where the library lacks it.
#include <version>

#if !defined(__cpp_lib_bit_cast)
#include <type_traits>

namespace std {
template <class To, class From> constexpr To bit_cast(const From& from) noexcept
{
    static_assert(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>);
    return __builtin_bit_cast(To, from);
}
} // namespace std
#endif
