// SHA-256, a fixed 64-bit text hash for seeds, and the secure random source (OpenSSL libcrypto).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// Lower-case hexadecimal SHA-256 of the bytes of text.
std::string sha256_hex(std::string_view text);
// FNV-1a 64-bit: stable across runs and builds, used to derive seeds from public state.
std::uint64_t text_hash(std::string_view text);
// 64 bits from the operating system's secure source; falls back to the clock only if that fails.
std::uint64_t secure_random_u64();

}  // namespace qm
