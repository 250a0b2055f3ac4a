// CRC-32C (Castagnoli): reflected polynomial 0x82F63B78, register preset to
// all ones, result complemented. The SSE4.2 crc32 instruction is used when
// the processor has it (chosen once, at first use); otherwise a
// slicing-by-8 table. Both give the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace brevane::crc32c {

// Extends a finished CRC (start with 0) by more bytes.
std::uint32_t Extend(std::uint32_t crc, const void* data, std::size_t n);

inline std::uint32_t Value(const void* data, std::size_t n) {
  return Extend(0, data, n);
}
inline std::uint32_t Value(std::string_view s) {
  return Extend(0, s.data(), s.size());
}
inline std::uint32_t Value(std::span<const std::uint8_t> s) {
  return Extend(0, s.data(), s.size());
}

// The CRC of a followed by b, from the CRC of a, the CRC of b and the
// length of b: lets separate pieces be checksummed on separate threads.
std::uint32_t Combine(std::uint32_t crc_a, std::uint32_t crc_b,
                      std::uint64_t len_b);

// The two implementations, exposed so tests and benchmarks can compare them.
std::uint32_t ExtendTable(std::uint32_t crc, const void* data, std::size_t n);
// Falls back to the table when the processor lacks SSE4.2.
std::uint32_t ExtendHardware(std::uint32_t crc, const void* data,
                             std::size_t n);
bool HardwareAvailable();

// A running checksum for writers that produce their bytes piecewise.
class Running {
 public:
  void Update(const void* data, std::size_t n) { crc_ = Extend(crc_, data, n); }
  std::uint32_t value() const { return crc_; }

 private:
  std::uint32_t crc_ = 0;
};

}  // namespace brevane::crc32c
