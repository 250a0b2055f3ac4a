// The settings that decide which files of a folder become its large-file
// rows. The scanner fills them from its options; zero values stand for
// the defaults so that a forgotten field never divides by zero.
#pragma once

#include <cstdint>

namespace brevane::large {

inline constexpr std::uint64_t kDefaultLargeFileFloor = 1 << 20;
inline constexpr std::uint32_t kDefaultLargeDivisor = 1000;
inline constexpr std::uint8_t kDefaultFileCoveragePct = 90;

struct Settings {
  // Files below this many allocated bytes never become rows.
  std::uint64_t LargeFileFloor = kDefaultLargeFileFloor;
  // A row must hold at least 1/LargeDivisor of the reference size.
  std::uint32_t LargeDivisor = kDefaultLargeDivisor;
  // Rows are chosen until they cover this share of the direct file bytes.
  std::uint8_t FileCoveragePct = kDefaultFileCoveragePct;

  // The settings with 0 (and a coverage above 100) replaced by defaults.
  Settings withDefaults() const {
    Settings s = *this;
    if (s.LargeFileFloor == 0) s.LargeFileFloor = kDefaultLargeFileFloor;
    if (s.LargeDivisor == 0) s.LargeDivisor = kDefaultLargeDivisor;
    if (s.FileCoveragePct == 0 || s.FileCoveragePct > 100) {
      s.FileCoveragePct = kDefaultFileCoveragePct;
    }
    return s;
  }
};

}  // namespace brevane::large
