// The hash of the displayed tree's ids (and of any short text), made in
// the header: the id index hashes each id it adds or looks up, and the
// call cost a good part of hashing an id of two or three words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brevane::kit {
namespace id_hash {

// The two halves of a 128-bit product folded together: every input bit
// reaches every output bit.
inline std::uint64_t fold(std::uint64_t x, std::uint64_t y) noexcept {
  __extension__ typedef unsigned __int128 Wide;
  const Wide m = static_cast<Wide>(x) * y;
  return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
}

inline constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15ull;
inline constexpr std::uint64_t kMul = 0xA0761D6478BD642Full;

}  // namespace id_hash

// A fast hash of short texts, eight bytes at a time.
[[gnu::always_inline]] inline std::uint64_t hashId(
    std::string_view id) noexcept {
  using id_hash::fold;
  using id_hash::kMul;
  std::uint64_t h = id_hash::kSeed ^ id.size();
  const char* p = id.data();
  std::size_t n = id.size();
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = fold(h ^ w, kMul);
    p += 8;
    n -= 8;
  }
  // The last bytes, zero-padded, in pieces of fixed size: a copy of a
  // length only known at run time was a call of its own.
  std::uint64_t w = 0;
  std::size_t at = 0;
  if (n & 4) {
    std::uint32_t four;
    std::memcpy(&four, p, 4);
    w = four;
    at = 4;
  }
  if (n & 2) {
    std::uint16_t two;
    std::memcpy(&two, p + at, 2);
    w |= std::uint64_t{two} << (8 * at);
    at += 2;
  }
  if (n & 1) {
    w |= std::uint64_t{static_cast<unsigned char>(p[at])} << (8 * at);
  }
  return fold(h ^ w, kMul ^ (n + 1));
}

}  // namespace brevane::kit
