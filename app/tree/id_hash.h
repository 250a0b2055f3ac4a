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

// A fast hash of short texts, sixteen bytes to a product: two words are
// folded together at once, and the last sixteen bytes (or fewer) are read
// as two words that may overlap, so a text of up to 16 bytes takes no
// loop and two products, and one of 17 to 32 bytes three. Most ids are
// that long; taking them eight bytes a product with the tail pieced
// together byte by byte cost twice as much.
[[gnu::always_inline]] inline std::uint64_t hashId(
    std::string_view id) noexcept {
  using id_hash::fold;
  using id_hash::kMul;
  auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
  };
  auto half = [](const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, 4);
    return std::uint64_t{w};
  };
  auto byte = [](const char* at) {
    return std::uint64_t{static_cast<unsigned char>(*at)};
  };
  const char* p = id.data();
  const std::size_t n = id.size();
  std::uint64_t seed = id_hash::kSeed ^ n;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n > 16) {
    std::size_t left = n;
    do {
      seed = fold(word(p) ^ kMul, word(p + 8) ^ seed);
      p += 16;
      left -= 16;
    } while (left > 16);
    a = word(p + left - 16);
    b = word(p + left - 8);
  } else if (n >= 8) {
    a = word(p);
    b = word(p + n - 8);
  } else if (n >= 4) {
    a = half(p);
    b = half(p + n - 4);
  } else if (n > 0) {
    // Bytes 0, n / 2 and n - 1 are every byte of a text this short.
    a = byte(p) << 16 | byte(p + n / 2) << 8 | byte(p + n - 1);
  }
  return fold(kMul ^ n, fold(a ^ kMul, b ^ seed));
}

}  // namespace brevane::kit
