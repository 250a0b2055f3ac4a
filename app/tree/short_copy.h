// A copy of a few bytes without a call: the ids, names and handles the
// tree is built of are mostly 32 bytes or shorter, and a call of memcpy
// for each piece cost more than the copy itself. Such a copy loads the
// first and the last bytes in words that overlap in the middle, so any
// length up to 16 is two loads and two stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brevane::kit {
namespace short_copy {

// The word of type Word at from + at, stored at to + at.
template <class Word>
void move(char* to, const char* from, std::size_t at) noexcept {
  Word word;
  std::memcpy(&word, from + at, sizeof word);
  std::memcpy(to + at, &word, sizeof word);
}

}  // namespace short_copy

// Copies n bytes, n at most 16, from `from` to `to`; the two may not
// overlap.
inline void copyUpTo16(char* to, const char* from, std::size_t n) noexcept {
  using short_copy::move;
  if (n >= 8) {
    move<std::uint64_t>(to, from, 0);
    move<std::uint64_t>(to, from, n - 8);
  } else if (n >= 4) {
    move<std::uint32_t>(to, from, 0);
    move<std::uint32_t>(to, from, n - 4);
  } else if (n >= 2) {
    move<std::uint16_t>(to, from, 0);
    move<std::uint16_t>(to, from, n - 2);
  } else if (n == 1) {
    *to = *from;
  }
}

// Copies n bytes from `from` to `to`; the two may not overlap. Longer
// texts up to 32 bytes take four words; longer ones memcpy, whose call
// then costs little beside the copy.
inline void copyShort(char* to, const char* from, std::size_t n) noexcept {
  using short_copy::move;
  if (n <= 16) {
    copyUpTo16(to, from, n);
  } else if (n <= 32) {
    move<std::uint64_t>(to, from, 0);
    move<std::uint64_t>(to, from, 8);
    move<std::uint64_t>(to, from, n - 16);
    move<std::uint64_t>(to, from, n - 8);
  } else {
    std::memcpy(to, from, n);
  }
}

}  // namespace brevane::kit
