// The digits that open a JSON number, read sixteen bytes at once: a tree
// reply holds over a hundred thousand numbers, most of eight to ten digits
// (sizes in bytes, file ids, times), and reading them as two words cost
// two rounds of tests and of multiplications where one round of vector
// instructions does. Without SSE2 the two words stay.
#pragma once

#include <bit>
#include <cstdint>

#include "app/client/json_words.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace brevane::kit::json_digits {

struct DigitRun {
  int size = 0;             // 16 when all sixteen bytes are digits
  std::uint64_t value = 0;  // of the digits; 0 for a size of 0 or 16
};

// The digits at the start of the sixteen bytes at p, by two words.
[[gnu::always_inline]] inline DigitRun LeadingDigitsByWords(const char* p) {
  const std::uint64_t low = json_words::Load(p);
  const std::uint64_t lowStops = json_words::NonDigits(low);
  if (lowStops != 0) {
    const int size = json_words::FirstByte(lowStops);
    return {size, size == 0 ? 0 : json_words::DigitsValue(low, size)};
  }
  const std::uint64_t high = json_words::Load(p + 8);
  const std::uint64_t highStops = json_words::NonDigits(high);
  if (highStops == 0) return {16, 0};
  const int more = json_words::FirstByte(highStops);
  std::uint64_t value = json_words::DigitsValue(low, 8);
  if (more > 0) {
    value = value * json_words::kPowersOfTen[more] +
            json_words::DigitsValue(high, more);
  }
  return {8 + more, value};
}

#if defined(__SSE2__) && defined(__x86_64__)

namespace detail {

// The inverse of 5 to the power k modulo 2 to the 64: a multiple of 5^k
// times it gives the quotient exactly.
consteval std::uint64_t InverseOfFivePower(int k) {
  std::uint64_t a = 1;
  for (int i = 0; i < k; ++i) a *= 5;
  // Newton's step doubles the good low bits: 3 (a times itself is 1
  // modulo 8 for any odd a) to 96.
  std::uint64_t x = a;
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;
  return x;
}

inline constexpr std::uint64_t kInverseOfFivePowers[] = {
    InverseOfFivePower(0),  InverseOfFivePower(1),  InverseOfFivePower(2),
    InverseOfFivePower(3),  InverseOfFivePower(4),  InverseOfFivePower(5),
    InverseOfFivePower(6),  InverseOfFivePower(7),  InverseOfFivePower(8),
    InverseOfFivePower(9),  InverseOfFivePower(10), InverseOfFivePower(11),
    InverseOfFivePower(12), InverseOfFivePower(13), InverseOfFivePower(14),
    InverseOfFivePower(15)};

}  // namespace detail

// The digits at the start of the sixteen bytes at p, by one vector.
[[gnu::always_inline]] inline DigitRun LeadingDigitsByVector(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i digits = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  // Less '0', a digit is 0 to 9 as a signed byte; every other byte is
  // negative or above 9.
  const __m128i stops =
      _mm_or_si128(_mm_cmpgt_epi8(digits, _mm_set1_epi8(9)),
                   _mm_cmplt_epi8(digits, _mm_setzero_si128()));
  const int size = std::countr_zero(
      static_cast<unsigned>(_mm_movemask_epi8(stops)) | 0x10000u);
  if (size == 0 || size == 16) return {size, 0};
  // The digits alone, the bytes after them zero: the sixteen places then
  // read as the value times 10 to the power of the places left over.
  const __m128i places =
      _mm_set_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m128i kept = _mm_and_si128(
      digits, _mm_cmplt_epi8(places, _mm_set1_epi8(static_cast<char>(size))));
  // Pairs, fours and eights of places, the first of each the higher.
  const __m128i zero = _mm_setzero_si128();
  const __m128i tens = _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10);
  const __m128i pairs =
      _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(kept, zero), tens),
                      _mm_madd_epi16(_mm_unpackhi_epi8(kept, zero), tens));
  const __m128i hundreds = _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100);
  const __m128i fours = _mm_madd_epi16(pairs, hundreds);
  const __m128i tenThousands =
      _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000);
  const __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), tenThousands);
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  const std::uint64_t scaled = (both & 0xFFFFFFFF) * 100'000'000 + (both >> 32);
  // Divided by 10^k exactly: by 2^k as a shift, by 5^k as a product.
  const int k = 16 - size;
  return {size, (scaled >> k) * detail::kInverseOfFivePowers[k]};
}

// The digits at the start of the sixteen bytes at p.
[[gnu::always_inline]] inline DigitRun LeadingDigits(const char* p) {
  return LeadingDigitsByVector(p);
}

#else

[[gnu::always_inline]] inline DigitRun LeadingDigits(const char* p) {
  return LeadingDigitsByWords(p);
}

#endif

}  // namespace brevane::kit::json_digits
