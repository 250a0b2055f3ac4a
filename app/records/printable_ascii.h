// Whether a text is printable ASCII (0x20 to 0x7E): such a name shows as
// its bytes and goes into ids as it is. Every node of every reply is
// asked, so the bytes are tested eight at a time, in the header: the
// call cost a good part of testing a name of one or two words.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace brevane::kit {
namespace printable_ascii {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The high bit of every byte of w below 0x20 or above 0x7E (and of no
// other): the usual tests for a byte below n (n at most 0x80) and above n
// (n below 0x80), which borrow or carry into no other byte's answer.
inline std::uint64_t unprintable(std::uint64_t w) noexcept {
  const std::uint64_t below = (w - kOnes * 0x20) & ~w;
  const std::uint64_t above = (w + kOnes * (0x7F - 0x7E)) | w;
  return (below | above) & kHighs;
}

}  // namespace printable_ascii

[[gnu::always_inline]] inline bool PrintableASCII(
    std::string_view bytes) noexcept {
  using printable_ascii::kOnes;
  using printable_ascii::unprintable;
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  auto load = [](const char* at, std::size_t size) {
    std::uint64_t w = 0;
    std::memcpy(&w, at, size);
    return w;
  };
  if (n >= 8 && n <= 16) {
    // The first word and the last, overlapping: most names are this long,
    // and two words need no loop.
    return (unprintable(load(p, 8)) | unprintable(load(p + n - 8, 8))) == 0;
  }
  if (n > 16) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      if (unprintable(load(p + i, 8)) != 0) return false;
    }
    // The last word again, overlapping the one before it.
    return i == n || unprintable(load(p + n - 8, 8)) == 0;
  }
  if (n >= 4) {
    // The first four bytes and the last four, overlapping.
    return unprintable(load(p, 4) | load(p + n - 4, 4) << 32) == 0;
  }
  if (n == 0) return true;
  // Bytes 0, n / 2 and n - 1 are every byte; the rest is spaces.
  const std::uint64_t w = (kOnes * ' ' & ~std::uint64_t{0xFFFFFF}) |
                          load(p, 1) | load(p + n / 2, 1) << 8 |
                          load(p + n - 1, 1) << 16;
  return unprintable(w) == 0;
}

}  // namespace brevane::kit
