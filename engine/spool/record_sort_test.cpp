#include "spool/record_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace brevane::spool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Records whose first 4 bytes hold a big-endian key made by the pattern;
// the rest of each record is random, so swaps must move whole records.
Bytes Make(std::size_t count, std::size_t size, int pattern) {
  std::mt19937 rng(static_cast<unsigned>(pattern * 977 + size));
  Bytes out(count * size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t key = 0;
    switch (pattern) {
      case 0:
        key = static_cast<std::uint32_t>(i);
        break;  // sorted
      case 1:
        key = static_cast<std::uint32_t>(count - i);
        break;  // reverse
      case 2:
        key = 7;
        break;  // all equal
      case 3:
        key = static_cast<std::uint32_t>(std::min(i, count - i));
        break;
      case 4:
        key = static_cast<std::uint32_t>(rng() % 3);
        break;
      default:
        key = static_cast<std::uint32_t>(rng());
        break;
    }
    for (int b = 0; b < 4; ++b) {
      out[i * size + b] = static_cast<std::uint8_t>(key >> (24 - 8 * b));
    }
  }
  return out;
}

TEST(SortRecords, EveryPatternAndSize) {
  for (std::size_t size : {4, 5, 8, 16, 24, 32, 65, 130}) {
    for (int pattern = 0; pattern < 6; ++pattern) {
      for (std::size_t count : {0, 1, 2, 17, 1000}) {
        Bytes data = Make(count, size, pattern);
        Compare by_key = [](const std::uint8_t* a, const std::uint8_t* b) {
          return std::memcmp(a, b, 4);
        };
        std::vector<Bytes> want;
        for (std::size_t i = 0; i < count; ++i) {
          want.emplace_back(data.begin() + i * size,
                            data.begin() + (i + 1) * size);
        }
        SortRecords(data.data(), count, size, by_key);
        std::vector<Bytes> got;
        for (std::size_t i = 0; i < count; ++i) {
          got.emplace_back(data.begin() + i * size,
                           data.begin() + (i + 1) * size);
        }
        SCOPED_TRACE(::testing::Message()
                     << size << "/" << pattern << "/" << count);
        ASSERT_TRUE(std::is_sorted(
            got.begin(), got.end(), [](const Bytes& a, const Bytes& b) {
              return std::memcmp(a.data(), b.data(), 4) < 0;
            }));
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want);  // the same whole records
      }
    }
  }
}

// Byte-wise order takes the radix path: whole records must come out in
// lexicographic order, whatever the shape of their leading bytes.
TEST(SortRecords, BytewiseOrderMatchesLexicographic) {
  for (std::size_t size : {4, 5, 8, 16, 24, 32, 65}) {
    for (int pattern = 0; pattern < 6; ++pattern) {
      for (std::size_t count : {255, 256, 5000, 70000}) {
        Bytes data = Make(count, size, pattern);
        if (pattern == 2) {
          // Equal records too, not just equal keys.
          for (std::size_t i = 0; i < count; i += 2) {
            std::memcpy(&data[i * size], &data[0], size);
          }
        }
        // The reference order: record numbers sorted by memcmp, which
        // compares unsigned bytes as lexicographic order does (a vector per
        // record made this test a minute long in the sanitized build).
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) {
                    return std::memcmp(&data[a * size], &data[b * size],
                                       size) < 0;
                  });
        Bytes flat;
        flat.reserve(data.size());
        for (std::size_t i : order) {
          flat.insert(flat.end(), data.begin() + i * size,
                      data.begin() + (i + 1) * size);
        }
        SortRecords(data.data(), count, size, CompareBytes(size));
        ASSERT_EQ(data, flat) << size << "/" << pattern << "/" << count;
      }
    }
  }
}

}  // namespace
}  // namespace brevane::spool
