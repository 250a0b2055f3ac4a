// Eight bytes of a JSON text at a time, for the quick reply reader: a tree
// reply is megabytes of short strings and numbers, and testing them byte by
// byte costs several instructions a byte. Each word is eight bytes read in
// the text's order (the first byte lowest), and each test gives a mask with
// the top bit set in every byte it matched: the lowest such byte is exact
// (higher ones may be set by a borrow from below it).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace brevane::kit::json_words {

static_assert(std::endian::native == std::endian::little,
              "words are read with their first byte lowest");

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t Load(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The bytes below n (n at most 128).
constexpr std::uint64_t Below(std::uint64_t word, std::uint8_t n) {
  return (word - kOnes * n) & ~word & kHighBits;
}

// The bytes equal to c.
constexpr std::uint64_t Equal(std::uint64_t word, std::uint8_t c) {
  return Below(word ^ (kOnes * c), 1);
}

// The bytes a string's text cannot run over without a second look: the
// quote, the backslash, control characters and every byte above ASCII.
constexpr std::uint64_t StringStops(std::uint64_t word) {
  return Equal(word, '"') | Equal(word, '\\') | Below(word, 0x20) |
         (word & kHighBits);
}

// The bytes that are no ASCII digit. Less '0', a digit is 0 to 9 and
// adding 0x76 leaves its top bit clear; a borrow or a carry goes up from a
// byte that is no digit, so the lowest match is exact.
constexpr std::uint64_t NonDigits(std::uint64_t word) {
  const std::uint64_t values = word - kOnes * '0';
  return ((values + kOnes * 0x76) | values) & kHighBits;
}

// The index of the lowest matched byte of a mask that is not zero.
constexpr int FirstByte(std::uint64_t mask) {
  return std::countr_zero(mask) / 8;
}

// The value of the first n digits of a word (n from 1 to 8).
[[gnu::always_inline]] constexpr std::uint64_t DigitsValue(std::uint64_t word,
                                                           int n) {
  // The digits move to the top; the bytes shifted in read as leading
  // zeros.
  std::uint64_t v = (word & (kOnes * 0x0F)) << (8 * (8 - n));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  return (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
}

// 10 to the power n (n from 0 to 8).
inline constexpr std::uint64_t kPowersOfTen[] = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000};

// The first n bytes of a word, the rest zero (none for n of 0 or less,
// all from 8): a key compares as whole words.
constexpr std::uint64_t Prefix(std::uint64_t word, int n) {
  if (n <= 0) return 0;
  return n >= 8 ? word : word & ((std::uint64_t{1} << (8 * n)) - 1);
}

}  // namespace brevane::kit::json_words
