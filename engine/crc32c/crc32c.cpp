#include "crc32c/crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <nmmintrin.h>
#endif

namespace brevane::crc32c {
namespace {

constexpr std::uint32_t kPoly = 0x82F63B78u;

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    for (int s = 1; s < 8; ++s) {
      t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
  }
  return t;
}

constexpr Tables kTables = MakeTables();

// Polynomials modulo the CRC polynomial, in the reflected bit order of the
// register: bit 31 is x^0.
std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (int i = 31; i >= 0; --i) {
    product ^= b & (0u - ((a >> i) & 1));
    b = (b >> 1) ^ (kPoly & (0u - (b & 1)));
  }
  return product;
}

// x^(2^k) modulo the polynomial, for k = 0 to 63.
std::array<std::uint32_t, 64> MakePowers() {
  std::array<std::uint32_t, 64> t{};
  std::uint32_t p = 1u << 30;  // x^1
  for (auto& v : t) {
    v = p;
    p = MultiplyModP(p, p);
  }
  return t;
}

// x^(8 n) modulo the polynomial: what appending n bytes multiplies the
// register by.
std::uint32_t ShiftFor(std::uint64_t n) {
  static const std::array<std::uint32_t, 64> powers = MakePowers();
  std::uint32_t shift = 1u << 31;  // x^0
  for (unsigned k = 3; k < 64 && (n >> (k - 3)) != 0; ++k) {
    if ((n >> (k - 3)) & 1) shift = MultiplyModP(powers[k], shift);
  }
  return shift;
}

std::uint32_t RawTable(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
  while (n >= 8) {
    std::uint32_t lo;
    std::uint32_t hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= c;
    c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^
        kTables[5][(lo >> 16) & 0xFF] ^ kTables[4][lo >> 24] ^
        kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
        kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) c = (c >> 8) ^ kTables[0][(c ^ *p++) & 0xFF];
  return c;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint32_t RawHardware(
    std::uint32_t c, const std::uint8_t* p, std::size_t n) {
  std::uint64_t c64 = c;
  // The instruction takes three cycles but a new one can start every
  // cycle: three independent stripes keep it busy, and are joined by
  // shifting the first two by the length of what follows them.
  constexpr std::size_t kStripe = 4096;
  static const std::uint32_t shift1 = ShiftFor(kStripe);
  static const std::uint32_t shift2 = ShiftFor(2 * kStripe);
  while (n >= 3 * kStripe) {
    std::uint64_t a = c64;
    std::uint64_t b = 0;
    std::uint64_t d = 0;
    for (std::size_t i = 0; i < kStripe; i += 8) {
      std::uint64_t va;
      std::uint64_t vb;
      std::uint64_t vd;
      std::memcpy(&va, p + i, 8);
      std::memcpy(&vb, p + kStripe + i, 8);
      std::memcpy(&vd, p + 2 * kStripe + i, 8);
      a = _mm_crc32_u64(a, va);
      b = _mm_crc32_u64(b, vb);
      d = _mm_crc32_u64(d, vd);
    }
    c64 = MultiplyModP(shift2, static_cast<std::uint32_t>(a)) ^
          MultiplyModP(shift1, static_cast<std::uint32_t>(b)) ^
          static_cast<std::uint32_t>(d);
    p += 3 * kStripe;
    n -= 3 * kStripe;
  }
  while (n >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    c64 = _mm_crc32_u64(c64, v);
    p += 8;
    n -= 8;
  }
  c = static_cast<std::uint32_t>(c64);
  while (n--) c = _mm_crc32_u8(c, *p++);
  return c;
}

bool DetectSse42() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx & bit_SSE4_2) != 0;
}
#endif

using RawFn = std::uint32_t (*)(std::uint32_t, const std::uint8_t*,
                                std::size_t);

RawFn Choose() {
#if defined(__x86_64__)
  if (DetectSse42()) return RawHardware;
#endif
  return RawTable;
}

}  // namespace

std::uint32_t Combine(std::uint32_t crc_a, std::uint32_t crc_b,
                      std::uint64_t len_b) {
  // Appending len_b bytes multiplies the register of a by x^(8 len_b);
  // the presets and final complements cancel out in the sum.
  return MultiplyModP(ShiftFor(len_b), crc_a) ^ crc_b;
}

bool HardwareAvailable() {
#if defined(__x86_64__)
  static const bool available = DetectSse42();
  return available;
#else
  return false;
#endif
}

std::uint32_t ExtendTable(std::uint32_t crc, const void* data, std::size_t n) {
  return ~RawTable(~crc, static_cast<const std::uint8_t*>(data), n);
}

std::uint32_t ExtendHardware(std::uint32_t crc, const void* data,
                             std::size_t n) {
#if defined(__x86_64__)
  if (HardwareAvailable()) {
    return ~RawHardware(~crc, static_cast<const std::uint8_t*>(data), n);
  }
#endif
  return ExtendTable(crc, data, n);
}

std::uint32_t Extend(std::uint32_t crc, const void* data, std::size_t n) {
  static const RawFn raw = Choose();
  return ~raw(~crc, static_cast<const std::uint8_t*>(data), n);
}

}  // namespace brevane::crc32c
