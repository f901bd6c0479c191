// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fingerprint of every particle's position, so that two builds of the model
// (the desktop's, the simulator's, the WebAssembly module's) can be shown to
// make the same run pass by pass without writing out the whole list.
#include <cstdint>
#include <string>

namespace kvarnel {

/// FNV-1a, 64 bits, over the particle list head to tail. Each particle
/// contributes 14 bytes, every field little-endian and of fixed width, in
/// this order:
///   X (2 bytes), Y (2 bytes), the bits of XPos (4 bytes, IEEE 754 single),
///   the bits of YPos (4 bytes), Size (2 bytes).
/// So the byte order does not depend on the host, and a position that moves
/// by one unit in the last place changes the digest. The empty list gives the
/// offset basis, 0xcbf29ce484222325.
std::uint64_t ParticleListDigest();

/// The digest as 16 lowercase hexadecimal digits, leading zeros kept.
std::string DigestHex(std::uint64_t digest);

} // namespace kvarnel
