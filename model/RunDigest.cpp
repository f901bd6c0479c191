// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunDigest.h"

#include "ModelState.h"

#include <cstring>

namespace kvarnel {

namespace {

// The standard 64-bit FNV-1a offset basis and prime. With no particles the loop never runs, so the
// digest is the basis itself.
constexpr std::uint64_t FnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t FnvPrime = 0x100000001b3ull;

// std::bit_cast is missing from emscripten's C++ library, which compiles
// this too.
std::uint32_t Bits(float f)
{
    std::uint32_t bits = 0;
    static_assert(sizeof bits == sizeof f);
    // Copies the float's representation, so any change in its bits changes the digest, including
    // the sign of zero.
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

class Fnv1a64 {
public:
    /// Feeds `bytes` bytes of `value`, least significant first.
    void Feed(std::uint32_t value, int bytes)
    {
        // The shifts pick bytes by value, not by memory layout, so the order is least significant
        // first on every host. Each byte is xored in before the multiply, which is FNV-1a's order.
        for (int i = 0; i < bytes; ++i) {
            hash_ ^= (value >> (8 * i)) & 0xffu;
            hash_ *= FnvPrime;
        }
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = FnvOffsetBasis;
};

} // namespace

std::uint64_t ParticleListDigest()
{
    Fnv1a64 h;
    for (const Particle* p = ParticleHead; p != nullptr; p = p->Next) {
        h.Feed(p->X, 2);
        h.Feed(p->Y, 2);
        h.Feed(Bits(p->XPos), 4);
        h.Feed(Bits(p->YPos), 4);
        h.Feed(p->Size, 2);
    }
    return h.Value();
}

std::string DigestHex(std::uint64_t digest)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex(16, '0');
    // Fills from the right with the low nibble each time, so 0x1f gives fourteen zeros and then
    // "1f".
    for (int i = 15; i >= 0; --i) {
        hex[static_cast<std::size_t>(i)] = Digits[digest & 0xfu];
        digest >>= 4;
    }
    return hex;
}

} // namespace kvarnel
